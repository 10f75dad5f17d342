// Card creation from recorder streams: header bytes, fragment records, the XML
// document written, and its failure handling.
#include "Common/CodePage.h"
#include "card/CardRecording.h"
#include "card/CreateCardPack.h"
#include "Common/CrcUnit.h"
#include "FullDisk.h"
#include "RecorderImage.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "card/XmlCardFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

// Patient and exam lines in "key=value" form, twelve of them. Some go to fixed header fields, some
// to the XML patient element. There is no emergency contact here on purpose of the XML test, which
// expects that element to be written empty.
QStringList PatientInfo()
{
    return {QStringLiteral("Режим_исследования=24"), QStringLiteral("Дата_начала=13-12-26"),
            QStringLiteral("Метка_файла=VORN"), QStringLiteral("Время_начала=09:45"),
            QStringLiteral("Имя=Пётр Ёлкин №7"), QStringLiteral("Возраст_лет=54"),
            QStringLiteral("Пол=Мужской"), QStringLiteral("Рост_см=178"), QStringLiteral("Вес_кг=81"),
            QStringLiteral("Адрес=Москва, ул. Щёлковская"), QStringLiteral("Вид_лечения=1"),
            QStringLiteral("Телефон=+7 495 000-00-00")};
}

// Reads the bytes as unsigned: through a signed char, 0xF1 would compare as -15 and not as 241.
// The pointer is good just as long as the array lives unchanged, so keep the array in a named
// variable.
const uint8_t *U(const QByteArray &a) { return reinterpret_cast<const uint8_t *>(a.constData()); }

// Replaces the heart rate and ST streams even when the arguments are left empty, so a test's
// fallback RR and complexes come from what it passes here and not from the content builder.
TRecorderStreams StreamsWithFrn(const std::vector<RecorderImage::TFragmentPage> &pages, QByteArray hrn = {},
                                QByteArray stn = {})
{
    RecorderImage::TRecorderContent c;
    c.Fragments = pages;
    TRecorderStreams s = c.Streams();
    s[TRecorderStreams::HRN] = hrn;
    s[TRecorderStreams::STN] = stn;
    return s;
}

// Builds one recorder page. The samples run 0, 7, 14 and so on modulo 256; as 7 is odd the pattern
// repeats after 256 samples at the earliest, so samples copied with a small shift do not compare
// equal. pageRr counts 5 ms steps: 176 is 0.88 s.
RecorderImage::TFragmentPage Page(int hour, int minute, uint8_t code, int pageRr)
{
    RecorderImage::TFragmentPage p;
    p.Hour = hour;
    p.Minute = minute;
    p.ClassCode = code;
    p.PageRr = pageRr;
    for (size_t i = 0; i < p.Samples.size(); ++i)
        p.Samples[i] = static_cast<uint8_t>(i * 7);
    return p;
}

// A card's name in a scratch folder with an earlier exam's recording and
// voice notes beside it.
struct TRecordingBeside
{
    // Writes the recording and the notes but not the card; a test that needs an earlier card
    // writes it itself. Check Written before relying on the two files, as a constructor cannot use
    // ASSERT to stop the test.
    explicit TRecordingBeside(const QString &name)
        : Dir(TestPaths::ScratchDir())
        , Card(Dir + QLatin1Char('/') + name + QStringLiteral(".vorn"))
        , Raw(Dir + QLatin1Char('/') + name + QStringLiteral(".raw"))
        , Wav(Dir + QLatin1Char('/') + name + QStringLiteral(".wav"))
        , Written(RecorderImage::WriteFile(Raw, "earlier recording") && RecorderImage::WriteFile(Wav, "earlier notes"))
    {
    }
    // Members are initialised in the order declared here, whatever the initialiser list says. Dir
    // must stay first, since the three paths are built from it, and Written last, since its
    // initialiser writes to Raw and Wav.
    QString Dir, Card, Raw, Wav;
    bool Written;
};

// Reads the RR of fragment record i, low byte first. Records of 1260 bytes follow the 12780-byte
// header, so record 1 starts at 14040 and its RR lies at 15185 and 15186. Nothing checks the range
// here: assert the stream's size before calling.
int FragRr(const QByteArray &main, int i)
{
    // The multiplication is 1260 * i from the end of the header, so i counts records from 0 in
    // page order.
    const uint8_t *f = U(main) + 12780 + 1260 * i;
    return f[1145] | (f[1146] << 8);
}

} // namespace

// Each minute's rate becomes a mean RR in hundredths of a second, 6000 / rate rounded to nearest
// and held to one byte: 70 gives 85.7, stored as 86. A rate of 0 stays 0 and does not divide. The
// duration counts one minute for each rate byte, up to 1440.
TEST(CreateCardPack, HeartRateBecomesMeanRrAndDuration)
{
    struct Case { QByteArray hrn; std::vector<int> expected; const char *duration; };
    QByteArray low;
    // Rates 1 to 23 give RR values too large for a byte: even 6000 / 23 is 260. They must stop at
    // 255 and not wrap round to 4.
    for (int v = 1; v <= 23; ++v)
        low.append(static_cast<char>(v));
    // The second case holds the bytes 24, 70, 80 and 0. Its last minute has no rate but still
    // counts, hence four minutes.
    const std::vector<Case> cases = {
        {QByteArray(), {}, "00:00:00"},
        {QByteArray("\x18\x46\x50\x00", 4), {250, 86, 75, 0}, "00:04:00"},
        {low, std::vector<int>(23, 255), "00:23:00"},
        {QByteArray(90, 60), std::vector<int>(90, 100), "01:30:00"},
        {QByteArray(1440, 75), std::vector<int>(1440, 80), "1d 00:00:00"},
        {QByteArray(2000, 75), std::vector<int>(1440, 80), "1d 00:00:00"}, // only a day is used
    };
    for (const Case &c : cases) {
        TCreateCardPack pack;
        TRecorderStreams s;
        s[TRecorderStreams::HRN] = c.hrn;
        QStringList info;
        const QByteArray main = pack.BuildMainStream(s, 1, info);
        // Without fragment pages the main stream is the bare header. The size is asserted because
        // the checks below index straight into it.
        ASSERT_EQ(main.size(), 12780);
        for (size_t m = 0; m < c.expected.size(); ++m)
            EXPECT_EQ(U(main)[1408 + m], c.expected[m]) << "minute " << m;
        // The minute after the last one used must be 0. With a full day there is no such minute,
        // as 1408 + 1440 is 2848, where the ST levels begin; the remainder then turns the index to
        // minute 0, which holds 80.
        EXPECT_EQ(U(main)[1408 + c.expected.size() % 1440], c.expected.size() >= 1440 ? 80 : 0);
        EXPECT_EQ(pack.DurationText, QString::fromLatin1(c.duration));
    }
}

// Source kinds 1 and 2 give 20 here. Kinds 3 and 4 depend on the INF stream: a record whose text
// has "VORN" with a 4 somewhere after it gives 20, and kind 3 without such a record gives 40.
TEST(CreateCardPack, DeviceScaleBySourceAndModel)
{
    using RecorderImage::InfRecord;
    struct Case { int kind; QByteArray inf; int scale; };
    // Two records, with the model named in the second, so the scan has to step over the first by
    // its length to find it.
    const QByteArray model4 = InfRecord(1, "SN 1") + InfRecord(2, "recorder VORN v4.1");
    const std::vector<Case> cases = {
        {1, model4, 20},
        {2, model4, 20},
        {3, QByteArray(), 40},
        {3, InfRecord(1, "VORN v3"), 40},
        {3, model4, 20},
        {4, InfRecord(7, "Orlanta VORN model 4"), 20},
        {3, InfRecord(7, "xVORN4x"), 20},
        // A record claiming more bytes than remain ends the scan.
        {3, QByteArray("\x01\x40VORN4", 7), 40},
        {3, QByteArray("\x01", 1), 40},
    };
    // The scale is checked twice, as byte 1281 of the built header and as the direct result of
    // DeviceScaleFor, so that the two cannot drift apart.
    for (const Case &c : cases) {
        TRecorderStreams s;
        s[TRecorderStreams::INF] = c.inf;
        TCreateCardPack pack;
        QStringList info;
        const QByteArray main = pack.BuildMainStream(s, c.kind, info);
        EXPECT_EQ(U(main)[1281], c.scale) << "kind " << c.kind << " inf " << c.inf.toStdString();
        EXPECT_EQ(TCreateCardPack::DeviceScaleFor(c.kind, c.inf), c.scale);
    }
}

// A code below 0x80 counts by its low four bits, so 0x72 acts as 0x02 and 0x1F as 0x0F. Codes 0x80
// to 0x86 have meanings of their own, and the higher ones tried here set no flag.
TEST(CreateCardPack, ClassCodesSetOneFlag)
{
    // flagByte tells which of the three flag bytes gets the mask; -1 matches none of them, so the
    // loop then expects zeros throughout.
    struct Case { uint8_t code; int flagByte; uint8_t mask; };
    const std::vector<Case> cases = {
        {0x00, 0, 0x40}, {0x01, 0, 0x20}, {0x02, 0, 0x10}, {0x03, 0, 0x08}, {0x04, 0, 0x04},
        {0x05, 1, 0x40}, {0x06, 1, 0x20}, {0x07, 1, 0x10}, {0x08, 1, 0x08}, {0x09, 1, 0x04},
        {0x0A, 1, 0x02}, {0x0B, 1, 0x01}, {0x0C, 2, 0x02}, {0x0D, 2, 0x20}, {0x0E, 2, 0x10},
        {0x0F, 2, 0x80}, {0x1F, 2, 0x80}, {0x72, 0, 0x10}, // upper bits below 0x80 are ignored
        {0x80, 2, 0x40}, {0x81, 2, 0x04}, {0x83, 2, 0x04}, {0x82, 2, 0x08}, {0x84, 2, 0x08},
        {0x85, 2, 0x20}, {0x86, 2, 0x10}, {0x87, -1, 0}, {0x90, -1, 0}, {0xFF, -1, 0},
    };
    for (const Case &c : cases) {
        // The record starts out filled with 0xAB, so the test sees both that unused flags are
        // cleared and that bytes outside the flags are left alone.
        std::array<uint8_t, 1260> f;
        f.fill(0xAB);
        TCreateCardPack::SetFragmentClassFlags(c.code, f.data());
        for (int b = 0; b < 3; ++b)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(f[static_cast<size_t>(1006 + 3 * b + k)], b == c.flagByte ? c.mask : 0)
                    << "code " << int(c.code) << " byte " << b;
        // These are the neighbours of the nine flag bytes: the last of the 1000 samples, which
        // start at 6, and the first byte of the decoded complex.
        EXPECT_EQ(f[1005], 0xAB);
        EXPECT_EQ(f[1015], 0xAB);
    }
}

// The block is decoded in place: coefficients for two leads go in, 64 sample pairs around a middle
// of 128 come out, lead 1 at even and lead 2 at odd indexes. Each coefficient adds its value to
// one half of its span and takes it from the other.
TEST(CreateCardPack, ComplexBlockDecodesToSamplePairs)
{
    // 130 bytes is the room a fragment record has for its complex, from 1015 up to the RR at 1145.
    // The sample pairs fill 128 of them.
    std::array<uint8_t, 130> d{};
    // Zero coefficients: flat line on both leads.
    TCreateCardPack::DecodeComplexBlock(d.data(), 64);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(d[static_cast<size_t>(i)], 128);

    // Coefficient 1 of lead 1 splits the complex into two halves; the ST
    // bytes (0, 1) are not coefficients.
    d.fill(0);
    // The first two bytes are the ST levels of the leads. They are set far from 0 so that a
    // decoder taking them for coefficients would shift the curve visibly. The fill just before is
    // needed because the first decode overwrote its own input.
    d[0] = 50;
    d[1] = 60;
    d[2] = 1;
    d[5] = 2; // coefficient 2 of lead 2: quarters +2, -2 in the first half
    TCreateCardPack::DecodeComplexBlock(d.data(), 64);
    // Lead 1 gets 128 + 1 for samples 0 to 31 and 128 - 1 for the rest. Lead 2 gets 130 for 0 to
    // 15, 126 for 16 to 31, and stays at 128 in the second half, which its coefficient does not
    // cover.
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(d[static_cast<size_t>(2 * i)], i < 32 ? 129 : 127) << i;
        const int l2 = i < 16 ? 130 : i < 32 ? 126 : 128;
        EXPECT_EQ(d[static_cast<size_t>(2 * i + 1)], l2) << i;
    }
}

// Follows four pages into four records. The page RR in 5 ms steps is halved to hundredths of a
// second; one that is too short is replaced by the mean RR of the minute before the page.
// Impossible times are filed at 00:00, and for them the fallback index would be -1, so it is held
// at 0.
TEST(CreateCardPack, FragmentPagesBecomeRecords)
{
    std::vector<RecorderImage::TFragmentPage> pages;
    pages.push_back(Page(0, 10, 0x05, 176)); // 0.88 s: not the minute's fallback
    pages.push_back(Page(0, 10, 0x02, 30));  // too short: minute 9's mean RR
    pages.push_back(Page(30, 5, 0x80, 100)); // impossible hour: filed at 00:00
    pages.push_back(Page(1, 61, 0x1F, 39));  // impossible minute: 00:00, index clamped to 0
    // Rate 70 fills the minutes the fallback must not use. Only minutes 9 and 0 differ, giving 80
    // and 100, so a fallback taken from a wrong minute would show as 86.
    QByteArray hrn(12, 70);
    hrn[9] = 75;
    hrn[0] = 60;
    // Each minute has a block of 64 bytes, so eleven blocks reach just up to minute 10. Offset 2
    // in a block is coefficient 1 of lead 1, which splits the decoded complex into 129 and 127.
    QByteArray stn(64 * 11, 0);
    stn[10 * 64 + 2] = 1; // minute 10 has a non-flat complex
    TCreateCardPack pack;
    QStringList info;
    TRecorderStreams s = StreamsWithFrn(pages, hrn, stn);
    s[TRecorderStreams::FRN].append(QByteArray(1000, 1)); // partial page ignored
    const QByteArray main = pack.BuildMainStream(s, 1, info);
    // Guards the reads below: four records must follow the header, although the stream ends in a
    // fifth, incomplete page.
    ASSERT_EQ(main.size(), 12780 + 4 * 1260);
    EXPECT_EQ(pack.FragmentCountText, QStringLiteral("4"));
    EXPECT_EQ(FragRr(main, 0), 88);
    EXPECT_EQ(FragRr(main, 1), 80);  // 6000/75
    EXPECT_EQ(FragRr(main, 2), 50);
    EXPECT_EQ(FragRr(main, 3), 100); // 6000/60, minute index clamped to 0

    // Record 0 comes from the valid page at 00:10, so its time, samples, flags and complex are
    // checked against what was put in.
    const uint8_t *f0 = U(main) + 12780;
    // A record opens with its hour three times, then its minute three times.
    EXPECT_EQ(std::vector<int>(f0, f0 + 6), (std::vector<int>{0, 0, 0, 10, 10, 10}));
    EXPECT_EQ(0, std::memcmp(f0 + 6, pages[0].Samples.data(), 1000));
    EXPECT_EQ(f0[1009], 0x40); // IAB
    EXPECT_EQ(f0[1015], 129);  // decoded complex of minute 10, lead 1 first half
    // Sample pair 40 lies in the second half of the complex, so lead 1 is at 128 - 1.
    EXPECT_EQ(f0[1015 + 2 * 40], 127);
    // The two bytes after the 64 pairs are set to the middle value too, not left at zero.
    EXPECT_EQ(f0[1143], 128);
    EXPECT_EQ(f0[1144], 128);
    // The RR ends at 1146; the rest of the record has to be zero.
    for (int i = 1147; i < 1260; ++i)
        ASSERT_EQ(f0[i], 0);
    // Record 2 comes from the button page with hour 30. Its minute 5 is dropped along with the
    // hour, so the whole time reads 00:00.
    const uint8_t *f2 = U(main) + 12780 + 2 * 1260;
    EXPECT_EQ(std::vector<int>(f2, f2 + 6), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f2[1012], 0x40);
    EXPECT_EQ(f2[1015], 128); // minute 0's block is flat

    // The button page gives an event mark at the corrected time.
    EXPECT_EQ(std::vector<int>(U(main) + 12640, U(main) + 12647), (std::vector<int>{1, 0, 0, 0, 0, 0, 0}));
    // A mark takes seven bytes: a used flag, the hour three times and the minute three times. Page
    // 2 is the one page with code 0x80, so the second mark stays unused.
    EXPECT_EQ(U(main)[12647], 0);
}

// The fragment and mark limits are separate: 700 button pages give 640 records but 20 marks.
TEST(CreateCardPack, FragmentAndMarkLimits)
{
    std::vector<RecorderImage::TFragmentPage> pages;
    // Page i is filed at minute i of the day, so a mark's minute also tells which page it came
    // from.
    for (int i = 0; i < 700; ++i)
        pages.push_back(Page(i / 60 % 24, i % 60, 0x80, 200));
    TCreateCardPack pack;
    QStringList info;
    const QByteArray main = pack.BuildMainStream(StreamsWithFrn(pages), 1, info);
    EXPECT_EQ(main.size(), 12780 + 640 * 1260);
    EXPECT_EQ(pack.FragmentCountText, QStringLiteral("640"));
    // Twenty marks at most; the 21st button page still becomes a fragment
    // carrying the button flag.
    EXPECT_EQ(U(main)[12640 + 7 * 19], 1);
    // Mark 19 starts at 12773 and its last byte is 12779, the end of the header. One more mark
    // would run into the first fragment record.
    EXPECT_EQ(U(main)[12640 + 7 * 19 + 6], 19);
    EXPECT_EQ(U(main)[12780 + 20 * 1260 + 1012], 0x40);

    // A fresh pack takes a stream of 1500 bytes: one page counts, and the bytes left over do not
    // make a second one.
    TCreateCardPack one;
    TRecorderStreams s;
    s[TRecorderStreams::FRN] = QByteArray(1500, 0);
    one.BuildMainStream(s, 1, info);
    EXPECT_EQ(one.FragmentCountText, QStringLiteral("1"));
}

// Checks the header's fixed offsets. Texts are cut to leave room for a closing zero and padded
// with zeros, so bytes after a short text are as definite as the text itself.
TEST(CreateCardPack, HeaderTextsAndFixedBytes)
{
    TCreateCardPack pack;
    TRecorderStreams s;
    // One block, for minute 0. Read as signed bytes, 0xF6 is -10 and 0x05 is 5; with 128 added
    // they become 118 for the first lead and 133 for the second.
    s[TRecorderStreams::STN] = QByteArray("\xF6\x05", 2) + QByteArray(62, 0);
    // Longer than the header's room for this stream, which is 4032 bytes from 8608 to the event
    // marks at 12640, so the surplus has to be cut off.
    s[TRecorderStreams::ARN] = QByteArray(5000, 3);
    QStringList info = PatientInfo();
    info << QStringLiteral("Лечащий_врач=") + QString(200, QChar(0x0416)); // longer than the field
    const QByteArray main = pack.BuildMainStream(s, 1, info);
    // BuildMainStream also adds lines of its own to the list it is given: thirteen go in here and
    // at least seventeen come out. Callers that reuse a list carry those lines along.
    EXPECT_GE(info.size(), 17);

    auto field = [&](int off, int len) { return main.mid(off, len); };
    // Texts sit in the OEM code page; Ё, ё and № keep their own 866 places.
    EXPECT_EQ(field(514, 128), CodePage::ToCp866(QStringLiteral("Пётр Ёлкин №7")) + QByteArray(128 - 13, 0));
    EXPECT_EQ(static_cast<uint8_t>(main[514 + 1]), 0xF1); // ё
    EXPECT_EQ(static_cast<uint8_t>(main[514 + 5]), 0xF0); // Ё
    EXPECT_EQ(static_cast<uint8_t>(main[514 + 11]), 0xFC); // №
    EXPECT_EQ(field(258, 8), QByteArray("13-12-26"));
    EXPECT_EQ(field(266, 4), QByteArray("VORN"));
    EXPECT_EQ(field(386, 5), QByteArray("09:45"));
    EXPECT_EQ(field(130, 3), QByteArray("24\0", 3));
    EXPECT_EQ(field(1026, 8), CodePage::ToCp866(QStringLiteral("Мужской")) + QByteArray(1, 0));
    // Of the 200 letters 122 fit, followed by a zero at 513. The patient's name starts at 514, so
    // an uncut text would overwrite it.
    EXPECT_EQ(field(391, 123), CodePage::ToCp866(QString(122, QChar(0x0416))) + QByteArray(1, 0));
    // Byte 1280 holds the source kind passed in, with the device scale next to it.
    EXPECT_EQ(U(main)[1280], 1);
    EXPECT_EQ(U(main)[1281], 20);
    // These two bytes stand directly before the minute RR table at 1408.
    EXPECT_EQ(U(main)[1406], 0x55);
    EXPECT_EQ(U(main)[1407], 0xAA);
    EXPECT_EQ(U(main)[0], 0);
    EXPECT_EQ(U(main)[1183], 0); // ST thresholds, points and period are left to the card
    EXPECT_EQ(U(main)[1190], 0);
    // ST levels: level + 128, two equal bytes per minute, 128 where no block.
    EXPECT_EQ(U(main)[2848], 118);
    EXPECT_EQ(U(main)[2849], 118);
    EXPECT_EQ(U(main)[5728], 133);
    EXPECT_EQ(U(main)[2850], 128);
    // The last byte of lead 2's table, at 8607, just before the ARN bytes. Minutes without a block
    // hold 128, which stands for level 0; a zero byte would read as -128.
    EXPECT_EQ(U(main)[5728 + 2879], 128);
    EXPECT_EQ(main.mid(8608, 4032), QByteArray(4032, 3));
    // No fragment pages were given, so no button press and no event mark.
    EXPECT_EQ(U(main)[12640], 0);
}

// A short extension such as ".dat" is kept, while ".archive" is taken as part of the name and gets
// ".vorn" added. A dot in a folder's name does not count as an extension.
TEST(CreateCardPack, CardFileNameExtension)
{
    struct Case { const char *in; const char *out; };
    const Case cases[] = {
        {"/x/card", "/x/card.vorn"},           {"/x/card.dat", "/x/card.dat"},
        {"/x/card.archive", "/x/card.archive.vorn"}, {"/x/card.vorn", "/x/card.vorn"},
        {"/x.dir/card", "/x.dir/card.vorn"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TCreateCardPack::CardFileNameFor(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
}

// Creates a card, then checks the result at three levels: the raw text, the order of the XML
// elements, and the streams as the program's own loader reads them back.
TEST(CreateCardPack, WritesTheXmlCard)
{
    const auto content = RecorderImage::MakeContent(30, 12, 7);
    const TRecorderStreams streams = content.Streams();
    // The name has Cyrillic letters, a blank and no extension, so CreateEcgCard has to add ".vorn"
    // and handle a path that is not plain ASCII.
    const QString base = TestPaths::ScratchDir() + QStringLiteral("/Иванов карта");
    TCreateCardPack pack;
    QStringList info = PatientInfo();
    pack.CreateEcgCard(base, streams, 1, info);
    EXPECT_EQ(pack.StepText, QStringLiteral("TCreateCardPack::CreateEcgCard::Done"));
    EXPECT_EQ(pack.CardFileName, base + QStringLiteral(".vorn"));
    EXPECT_EQ(pack.DurationText, QStringLiteral("00:30:00"));
    EXPECT_EQ(pack.FragmentCountText, QStringLiteral("12"));

    QFile f(base + QStringLiteral(".vorn"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Карта>\n  <Инфо_о_карте>\n    <Дата_создания>"));
    EXPECT_NE(static_cast<uint8_t>(text[0]), 0xEF); // no byte-order mark

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(text.constData(), static_cast<size_t>(text.size())));
    const pugi::xml_node card = doc.child("Карта");
    // Names are collected in document order and compared as whole lists, so a missing, extra or
    // moved element fails the test.
    std::vector<std::string> top, cardInfo, patient, data;
    for (pugi::xml_node n : card.children()) top.push_back(n.name());
    for (pugi::xml_node n : card.child("Инфо_о_карте").children()) cardInfo.push_back(n.name());
    for (pugi::xml_node n : card.child("Инфо_о_пациенте").children()) patient.push_back(n.name());
    const pugi::xml_node exam = card.child("Исследование_экг");
    for (pugi::xml_node n : exam.child("Данные_исследования").children()) data.push_back(n.name());
    EXPECT_EQ(top, (std::vector<std::string>{"Инфо_о_карте", "Инфо_о_пациенте", "Исследование_экг"}));
    EXPECT_EQ(cardInfo, (std::vector<std::string>{"Дата_создания", "Время_создания", "Дата_изменения", "Время_изменения",
                                                  "Программа_создавшая_карту", "Программа_изменившая_карту", "Формат_карты"}));
    // Just these eight keys reach the patient element. Other lines of the list, such as the
    // treatment kind or the exam date, must not appear in it.
    EXPECT_EQ(patient, (std::vector<std::string>{"Имя", "Возраст_лет", "Пол", "Рост_см", "Вес_кг", "Адрес", "Телефон",
                                                 "Экстренный_контакт"}));
    EXPECT_EQ(data, (std::vector<std::string>{"Файл_карты", "Файл_GRN", "Файл_RRN", "Файл_FRN", "Файл_STN", "Файл_HRN",
                                              "Файл_ARN", "Файл_SGN", "Файл_отчета", "Файл_дневника", "Файл_меток"}));
    EXPECT_STREQ(card.child("Инфо_о_карте").child_value("Программа_создавшая_карту"), "VornDesk v3.9.91.8");
    EXPECT_STREQ(card.child("Инфо_о_карте").child("Формат_карты").attribute("Версия").value(), "1.0");
    EXPECT_STREQ(card.child("Инфо_о_карте").child_value("Формат_карты"), "VornDesk");
    EXPECT_EQ(QString::fromUtf8(card.child("Инфо_о_карте").child_value("Дата_создания")),
              QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
    EXPECT_STREQ(card.child("Инфо_о_пациенте").child_value("Имя"), "Пётр Ёлкин №7");
    EXPECT_STREQ(card.child("Инфо_о_пациенте").child_value("Телефон"), "+7 495 000-00-00");
    EXPECT_STREQ(card.child("Инфо_о_пациенте").child_value("Экстренный_контакт"), "");
    EXPECT_STREQ(exam.attribute("Формат").value(), "VORN");
    EXPECT_STREQ(exam.attribute("Тип").value(), "1");
    EXPECT_STREQ(exam.attribute("Версия").value(), "2.0");

    const pugi::xml_node report = exam.child("Данные_исследования").child("Файл_отчета");
    std::vector<std::string> attrs;
    for (pugi::xml_attribute a : report.attributes()) attrs.push_back(std::string(a.name()) + "=" + a.value());
    // An empty part still carries its attributes. "Fill==" is the attribute Fill with the value
    // "=", joined by the "=" added above.
    EXPECT_EQ(attrs, (std::vector<std::string>{"Size=0", "Crc=00000000", "Encoding=Base64", "Fill=="}));

    // Streams 1..7 are stored as they came, INF is not stored.
    XmlCard::TLoadedCard loaded;
    QString error;
    ASSERT_TRUE(XmlCard::LoadFile(base + QStringLiteral(".vorn"), loaded, error)) << error.toStdString();
    // Loaded stream 0 is the main stream built by the pack, so recorder stream i is found at i +
    // 1.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(loaded.Streams[static_cast<size_t>(i + 1)], streams[i]) << "stream " << i;
    // The header and twelve records, 27900 bytes.
    EXPECT_EQ(loaded.Streams[0].size(), 12780 + 12 * 1260);
    // Indexes 8 to 10 are the report, the diary and the labels, in the element order checked
    // above; a new card has none of them.
    EXPECT_TRUE(loaded.Streams[8].isEmpty() && loaded.Streams[9].isEmpty() && loaded.Streams[10].isEmpty());
    const pugi::xml_node grn = exam.child("Данные_исследования").child("Файл_GRN");
    // The checksum is over the stream's own bytes, not its Base64 text, and is written as eight
    // upper-case hex digits with leading zeros. Size likewise counts the decoded bytes.
    EXPECT_EQ(QString::fromLatin1(grn.attribute("Crc").value()),
              QStringLiteral("%1").arg(Crc32(streams[0]), 8, 16, QLatin1Char('0')).toUpper());
    EXPECT_EQ(QByteArray(grn.attribute("Size").value()), QByteArray::number(streams[0].size()));
}

// A card that cannot be written is a failure, never a "created" card, and
// the failure names the file and its cause.
TEST(CreateCardPack, UnwritableCardRaisesWithItsCause)
{
    const QString dir = TestPaths::ScratchDir();
    // A plain file used as a folder in the card's path, so the card cannot be created there.
    const QString blocker = dir + QStringLiteral("/not-a-folder");
    ASSERT_TRUE(RecorderImage::WriteFile(blocker, "x"));
    const TRecorderStreams streams = RecorderImage::MakeContent(5, 2, 1).Streams();
    struct Case {
        const char *what;
        QString name;
        bool fullDisk;
        QString cause;
    };
    const Case cases[] = {
        {"a file where the folder should be", blocker + QStringLiteral("/card.vorn"), false,
         QStringLiteral("часть пути не является папкой")},
        {"a full disk", dir + QStringLiteral("/card.vorn"), true, QStringLiteral("недостаточно места на диске")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TCreateCardPack pack;
        QStringList info = PatientInfo();
        QString message;
        // The exception is caught inside the callable and its text kept outside, so the plain and
        // the full-disk run are judged alike. If nothing is thrown the message stays empty and the
        // comparison below fails.
        const auto create = [&] {
            try {
                pack.CreateEcgCard(c.name, streams, 1, info);
            } catch (const TCreateCardError &e) {
                message = e.Message();
            }
        };
        if (c.fullDisk)
            ASSERT_TRUE(FullDisk::Run(create));
        else
            create();
        EXPECT_EQ(message, QStringLiteral("Невозможно создать файл:\n") + c.name + QStringLiteral("\n") + c.cause);
        // StepText stays at the step that failed; it reaches "Done" only when the card is written.
        EXPECT_EQ(pack.StepText, QStringLiteral("TCreateCardPack::CreateEcgCard::15"));
        EXPECT_FALSE(QFile::exists(c.name));
    }
    // Hidden files are listed too, so a half-written temporary file left in the folder would be
    // noticed.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("not-a-folder")});
}

// A card made under the name of an earlier card whose recording lies beside
// it: the recording is kept under a name of its own. When the new card then
// cannot be written, everything stays as it was, recording included.
TEST(CreateCardPack, EarlierRecordingIsSetAsideAndPutBackWhenTheCardFails)
{
    const TRecordingBeside earlier(QStringLiteral("Иванов"));
    const QString &dir = earlier.Dir, &card = earlier.Card, &raw = earlier.Raw, &wav = earlier.Wav;
    ASSERT_TRUE(RecorderImage::WriteFile(card, "earlier card"));
    ASSERT_TRUE(earlier.Written);
    const TRecorderStreams streams = RecorderImage::MakeContent(5, 2, 1).Streams();
    // A file that cannot be opened reads as empty, which differs from each of the texts expected
    // below, so a missing file fails the comparison.
    auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto files = [&] { return QDir(dir).entryList(QDir::Files | QDir::Hidden); };
    // The listing taken before the attempt; equality afterwards shows that no set-aside name or
    // temporary file is left behind.
    const QStringList before = files();

    QStringList info = PatientInfo();
    TCreateCardPack failing;
    QString failure;
    ASSERT_TRUE(FullDisk::Run([&] {
        try {
            failing.CreateEcgCard(card, streams, 1, info);
        } catch (const TCreateCardError &e) {
            failure = e.Message();
        }
    }));
    EXPECT_EQ(failure, QStringLiteral("Невозможно создать файл:\n") + card + QStringLiteral("\nнедостаточно места на диске"));
    EXPECT_EQ(files(), before);
    EXPECT_EQ(read(card), "earlier card");
    EXPECT_EQ(read(raw), "earlier recording");
    EXPECT_EQ(read(wav), "earlier notes");

    // The same call with room on the disk. The failed attempt must have left the recording under
    // its first name, or there would be nothing to set aside now.
    TCreateCardPack pack;
    pack.CreateEcgCard(card, streams, 1, info);
    const QString keptRaw = dir + QStringLiteral("/Иванов (прежняя запись).raw");
    const QString keptWav = dir + QStringLiteral("/Иванов (прежняя запись).wav");
    // The recording comes first and its notes second. The size is asserted as both entries are
    // indexed below.
    ASSERT_EQ(pack.KeptRecording.size(), 2u);
    EXPECT_EQ(pack.KeptRecording[0].To, keptRaw);
    EXPECT_EQ(pack.KeptRecording[1].To, keptWav);
    EXPECT_FALSE(QFile::exists(raw));
    EXPECT_FALSE(QFile::exists(wav));
    EXPECT_EQ(read(keptRaw), "earlier recording");
    EXPECT_EQ(read(keptWav), "earlier notes");
    EXPECT_NE(read(card), "earlier card");
}

// A recording and its notes go back together or stay aside together: when
// another file took the name of either meanwhile, neither goes back (notes
// beside another file would be taken for that file's), and both are named
// where they lie.
TEST(CardRecording, ARecordingThatCannotGoBackStaysAsideWithItsNotes)
{
    // Takes the recording's name in one round and the notes' name in the other, as either must
    // hold back the pair.
    for (const bool rawTaken : {true, false}) {
        SCOPED_TRACE(rawTaken ? "the recording's name taken" : "the notes' name taken");
        const TRecordingBeside earlier(rawTaken ? QStringLiteral("Петров") : QStringLiteral("Сидоров"));
        const QString &dir = earlier.Dir, &card = earlier.Card, &raw = earlier.Raw, &wav = earlier.Wav;
        ASSERT_TRUE(earlier.Written);
        CardRecording::TSetAsideList moved;
        QString error;
        ASSERT_TRUE(CardRecording::SetAside(card, moved, error)) << error.toStdString();
        ASSERT_EQ(moved.size(), 2u);
        const QString taken = rawTaken ? raw : wav;
        // SetAside has freed both names by now, so this file takes one of them without overwriting
        // anything of the earlier exam.
        ASSERT_TRUE(RecorderImage::WriteFile(taken, "someone else's"));

        // PutBack returns the entries it could not move back; here that has to be both, although
        // one of the names is still free.
        const CardRecording::TSetAsideList stuck = CardRecording::PutBack(moved);
        const QString stem = QFileInfo(card).completeBaseName();
        const QString keptRaw = dir + QLatin1Char('/') + stem + QStringLiteral(" (прежняя запись).raw");
        const QString keptWav = dir + QLatin1Char('/') + stem + QStringLiteral(" (прежняя запись).wav");
        ASSERT_EQ(stuck.size(), 2u);
        EXPECT_EQ(stuck[0].To, keptRaw);
        EXPECT_EQ(stuck[1].To, keptWav);
        EXPECT_EQ(TestFiles::ReadBytes(keptRaw), QByteArray("earlier recording"));
        EXPECT_EQ(TestFiles::ReadBytes(keptWav), QByteArray("earlier notes"));
        EXPECT_EQ(TestFiles::ReadBytes(taken), QByteArray("someone else's"));
        EXPECT_FALSE(QFileInfo::exists(rawTaken ? wav : raw)) << "nothing went back beside the other file";
        EXPECT_EQ(CardRecording::KeptText(stuck),
                  QStringLiteral("Полная ЭКГ прежнего исследования сохранена под другим именем:\n") + keptRaw
                      + QStringLiteral("\n") + keptWav);
    }
}

// A card name near the folder's limit: the recording set aside gets a name
// cut before its tag, by whole letters, that the folder takes, the same for
// the recording and its notes; a name taken is kept apart by number.
TEST(CardRecording, LongCardNameSetsItsRecordingAsideUnderANameThatFits)
{
    // 231 bytes with ".vorn": two Latin letters around 112 Cyrillic ones.
    const QString name = QStringLiteral("x") + QString(112, QChar(0x0416)) + QStringLiteral("y");
    const TRecordingBeside earlier(name);
    ASSERT_TRUE(earlier.Written);
    // The byte counts hold only if file names are encoded as UTF-8, and this stops the test where
    // they are not.
    ASSERT_EQ(QFile::encodeName(QFileInfo(earlier.Card).fileName()).size(), 231);
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        // Round 1 moved both files away, so they are written anew. The first tagged names are now
        // taken, which forces the numbered tag.
        if (round == 2) {
            ASSERT_TRUE(RecorderImage::WriteFile(earlier.Raw, "earlier recording")
                        && RecorderImage::WriteFile(earlier.Wav, "earlier notes"));
        }
        CardRecording::TSetAsideList moved;
        QString error;
        ASSERT_TRUE(CardRecording::SetAside(earlier.Card, moved, error)) << error.toStdString();
        ASSERT_EQ(moved.size(), 2u);
        // The numbered tag is two bytes longer, so the name is cut further: from 221 bytes, "x"
        // and 110 letters, to 219, "x" and 109 letters.
        const QString tail = round == 1 ? QStringLiteral(" (прежняя запись)") : QStringLiteral(" (прежняя запись 2)");
        for (const auto &m : moved) {
            const QFileInfo to(m.To);
            EXPECT_LE(QFile::encodeName(to.fileName()).size(), 255) << to.fileName().toStdString();
            EXPECT_TRUE(to.completeBaseName().endsWith(tail)) << to.fileName().toStdString();
            // Cut by whole letters: what is left of the name is its start.
            EXPECT_TRUE(name.startsWith(to.completeBaseName().chopped(tail.size())));
            EXPECT_TRUE(to.exists());
        }
        // Recording and notes must share one base name, since that is what ties the notes to their
        // recording.
        EXPECT_EQ(QFileInfo(moved[0].To).completeBaseName(), QFileInfo(moved[1].To).completeBaseName());
        EXPECT_EQ(TestFiles::ReadBytes(moved[0].To), QByteArray("earlier recording"));
        EXPECT_EQ(TestFiles::ReadBytes(moved[1].To), QByteArray("earlier notes"));
    }
}

// A long name cut where a blank stands keeps one blank before its tag, not
// two ("…ЖЖ  (прежняя запись).raw").
TEST(CardRecording, ANameCutAtABlankKeepsOneBlankBeforeItsTag)
{
    // 224 bytes: the recording's aside name has room for 221 before its tag,
    // which ends the cut name at the blank.
    const QString start = QStringLiteral("x") + QString(109, QChar(0x0416));
    const TRecordingBeside earlier(start + QStringLiteral(" ЖЖ"));
    ASSERT_TRUE(earlier.Written);
    CardRecording::TSetAsideList moved;
    QString error;
    ASSERT_TRUE(CardRecording::SetAside(earlier.Card, moved, error)) << error.toStdString();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(QFileInfo(moved[0].To).fileName(), start + QStringLiteral(" (прежняя запись).raw"));
    EXPECT_EQ(QFileInfo(moved[1].To).fileName(), start + QStringLiteral(" (прежняя запись).wav"));
}
