// The ".vorn" XML card through TEcgCard: a card made from a synthetic memory
// dump loads with the recorder's values, damaged files give their exact
// message, and a save rewrites only what it owns.
#include "CardTestUtil.h"
#include "card/CreateCardPack.h"
#include "Common/CrcUnit.h"
#include "Common/DelphiTime.h"
#include "card/EcgCard.h"
#include "card/RamDump.h"
#include "ForeignXmlCard.h"
#include "RecorderImage.h"
#include "TestPaths.h"
#include "card/XmlCardFile.h"

#include <QFile>
#include <cctype>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace RecorderImage;
using CardTest::ReadAll;

namespace {

// What the dump dialog would hand over: the diary beside the dump prefills
// the patient, the rest is typed in.
TRamCardPatient Patient(const QString &ram)
{
    // PatientFromDiary reads the diary that lies beside `ram`, so that file must be on disk before
    // this call. MakeCard writes it with WriteDiary just before it asks for the patient.
    TRamCardPatient p = PatientFromDiary(LoadRamDiary(ram).Lines, QDateTime::currentDateTime());
    // The texts set here contain Щ, ё and similar letters, and the load test compares them letter
    // by letter, so changing one means changing the expected value there too.
    p.Address = QStringLiteral("Москва, ул. Щёлковская, д. 5");
    p.RegNumber = QStringLiteral("Р-17");
    p.DocName = QStringLiteral("Семёнова А.А.");
    p.Clinical = true;
    return p;
}

// Goes the whole way from recorder content to card file: streams become an image, the image a
// dump, and dump plus diary a card. Failures are reported with EXPECT, so the path is returned
// even when no card was made; the caller's ASSERT on LoadCard then stops the test. `name` sets
// both the dump and the card name, so two cards in one test need different names.
QString MakeCard(const TRecorderContent &content, const QString &name = QStringLiteral("card"))
{
    const QString dir = TestPaths::ScratchDir();
    const QString ram = dir + QLatin1Char('/') + name + QStringLiteral(".ram");
    const QByteArray image = BuildImage(content.Streams());
    EXPECT_TRUE(WriteFile(ram, DumpFromImage(image, DumpSizeFor(image))));
    EXPECT_TRUE(WriteDiary(ram, DiaryLines(TDiaryPatient())));
    const QString card = dir + QLatin1Char('/') + name + QStringLiteral(".vorn");
    QString error;
    EXPECT_TRUE(MakeCardFromRamFile(ram, card, Patient(ram), error)) << error.toStdString();
    return card;
}

// Rewrites a card through pugixml with `edit` applied.
QString Variant(const QString &card, const std::function<void(pugi::xml_document &)> &edit)
{
    // The counter gives each variant its own file within a run, so a later variant never
    // overwrites one a test is still using.
    static int n = 0;
    pugi::xml_document doc;
    const QByteArray bytes = ReadAll(card);
    // parse_full keeps the declaration and comments, which the default parse flags of pugixml
    // would drop. Without it the rewritten card would differ from the source in more than the
    // edit.
    EXPECT_TRUE(doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_full));
    edit(doc);
    const QString path = TestPaths::ScratchDir() + QStringLiteral("/variant%1.vorn").arg(++n);
    EXPECT_TRUE(WriteFile(path, XmlCard::SaveToBytes(doc)));
    return path;
}

// Finds the container of the recorder's data elements, or one element in it when `name` is given.
// A missing step yields a null node, on which pugixml calls do nothing, so a misspelt name shows
// up as a failed expectation and not as a crash. The handle is valid as long as `doc` lives.
pugi::xml_node Data(pugi::xml_document &doc, const char *name = nullptr)
{
    pugi::xml_node d = doc.child("Карта").child("Исследование_экг").child("Данные_исследования");
    return name ? d.child(name) : d;
}

// Replaces a data element's bytes with consistent Size and Crc.
void PutData(pugi::xml_node e, const QByteArray &bytes)
{
    // Used when a test wants a later check to fail, or none at all: the content changes but the
    // Size and Crc checks still pass. The element must already have both attributes, since
    // set_value on a missing attribute does nothing.
    e.text().set(bytes.toBase64().constData());
    // Size counts the decoded bytes, not the Base64 characters: 3 bytes give Size 3 although the
    // text has 4 characters.
    e.attribute("Size").set_value(QByteArray::number(bytes.size()).constData());
    // The checksum is written as eight upper-case hexadecimal digits with leading zeros, so a
    // value of 0x1A2B becomes 00001A2B.
    e.attribute("Crc").set_value(QStringLiteral("%1").arg(Crc32(bytes), 8, 16, QLatin1Char('0')).toUpper().toUtf8().constData());
}

// Decodes with Qt and not with the card reader, so a test can look at a stream without relying on
// the code it checks. A missing element gives an empty array.
QByteArray DataBytes(pugi::xml_document &doc, const char *name)
{
    return QByteArray::fromBase64(Data(doc, name).text().get());
}

} // namespace

// Expected values come from `content`, the source the dump was built from, and are worked out
// again here instead of being taken from the loader.
TEST(XmlCard, CardFromDumpLoadsWithTheRecordersValues)
{
    // 150 minutes and 60 fragments; the counts asserted further down follow from these two
    // numbers.
    const TRecorderContent content = MakeContent(150, 60, 2026);
    const QString path = MakeCard(content);
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0) << card.GetLastError().toStdString();
    EXPECT_EQ(card.GetFormatText(), QStringLiteral("vorn-1-2.0"));
    EXPECT_EQ(card.GetFileName(), path);
    // A fresh card has no ST settings of its own yet; the defaults it gets
    // are not a change the doctor made.
    EXPECT_FALSE(card.IsModified());

    // Patient texts went through the OEM header and back: ё, Ё and № survive.
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Имя")), QStringLiteral("Ёлкин Пётр Семёнович"));
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Адрес")), QStringLiteral("Москва, ул. Щёлковская, д. 5"));
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Лечащий_врач")), QStringLiteral("Семёнова А.А."));
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Номер_ист_болезни")), QStringLiteral("№ 4411"));
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Рег_номер")), QStringLiteral("Р-17"));
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Возраст_лет")), QStringLiteral("54"));
    // Sex is given as a code in the card object, while the XML holds a word; the save test shows
    // code 0 written as "Женский".
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Пол")), QStringLiteral("1"));
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Рост_см")), QStringLiteral("178"));
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Вес_кг")), QStringLiteral("81"));
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Вид_лечения")), QStringLiteral("1"));
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Режим_исследования")), QStringLiteral("24"));
    EXPECT_EQ(card.GetExamStart(), DelphiTime::FromDateTime(QDateTime(QDate(2026, 12, 13), QTime(9, 45))));
    EXPECT_EQ(card.GetDiaryText(), QString()); // the dialog does not store the diary
    EXPECT_EQ(card.GetDeviceScale(), 20);

    // RR intervals with elapsed times kept by an independent clock.
    ASSERT_EQ(card.GetRrCount(), static_cast<int>(content.Rr.size()));
    // Sum of the intervals before the current one, in milliseconds. An interval carries the time
    // at which it starts, so the sum grows only after the checks of that interval.
    long long elapsed = 0;
    std::vector<int> firstOfMinute;
    for (int i = 0; i < card.GetRrCount(); ++i) {
        const TRRInterval r = card.GetRrInterval(i);
        const TRrEntry &e = content.Rr[static_cast<size_t>(i)];
        // With 60400 ms elapsed this is minute 1, and the interval must report hour 0, minute 1
        // and millisecond 400. Millisecond counts from the start of the minute, so it runs up to
        // 59999.
        const long long minute = elapsed / 60000;
        ASSERT_EQ(r.Code, e.Code) << i;
        // Recorder entries count in steps of 5 ms: an entry of 160 must load as 800 ms.
        ASSERT_EQ(r.RR, e.Value * 5) << i;
        ASSERT_EQ(r.Hour, minute / 60) << i;
        ASSERT_EQ(r.Minute, minute % 60) << i;
        ASSERT_EQ(r.Millisecond, elapsed % 60000) << i;
        // A loop and not an if, because a long interval can span a whole minute. If minutes 0 to 3
        // are filled and interval i starts in minute 5, both 4 and 5 get i. The table ends at 1440
        // entries, the minutes of one day.
        while (static_cast<long long>(firstOfMinute.size()) <= minute && firstOfMinute.size() < 1440)
            firstOfMinute.push_back(i);
        elapsed += e.Value * 5;
    }
    // Compares only the minutes the intervals reached; what the card answers for later ones is not
    // checked here.
    for (size_t m = 0; m < firstOfMinute.size(); ++m)
        ASSERT_EQ(card.GetMinuteFirstRr(static_cast<int>(m)), firstOfMinute[m]) << "minute " << m;

    ASSERT_EQ(card.GetGrnCount(), 256);
    EXPECT_EQ(card.GetGrnRecord(0).Head[0], static_cast<uint8_t>(content.Grn[0]));
    EXPECT_EQ(card.GetGrnRecord(0).Head[1], static_cast<uint8_t>(content.Grn[1]));

    // One ST entry for each of the 150 minutes, each with two levels.
    ASSERT_EQ(card.GetStComplexCount(), 150);
    for (int m = 0; m < 150; ++m) {
        ASSERT_EQ(card.GetStComplex(m).Level[0], content.St[static_cast<size_t>(m)].Level1);
        ASSERT_EQ(card.GetStComplex(m).Level[1], content.St[static_cast<size_t>(m)].Level2);
    }

    // Fragments: samples and times from the pages, one flag from the code,
    // the RR from the page or the minute before, the times refined by the
    // pages' positions.
    ASSERT_EQ(card.GetFragmentCount(), 60);
    // Must hold for the checks below: samples, position and page RR are compared with what the
    // fragment pages hold.
    EXPECT_EQ(card.HasFragmentPages(), 1);
    int marks = 0;
    for (int i = 0; i < 60; ++i) {
        const TFragmentPage &p = content.Fragments[static_cast<size_t>(i)];
        const TFragment f = card.GetFragment(i);
        // A fragment stores its time in arrays. The checks look at different indexes, 0 for the
        // hour and 2 for the minute, so a loader that filled just the first element would be
        // noticed.
        EXPECT_EQ(f.Hour[0], p.Hour);
        EXPECT_EQ(f.Minute[2], p.Minute);
        EXPECT_EQ(0, std::memcmp(f.Samples, p.Samples.data(), 1000)) << i;
        // The fragment's RR is stored as two bytes, low byte first: bytes 0x2C and 0x01 make 300.
        const int rr = f.Rr[0] | (f.Rr[1] << 8);
        // A fragment at 01:05 is in minute 65 and takes the mean of minute 64. For 00:00 there is
        // no minute before, so the index is held at 0.
        const int minuteBefore = std::max(p.Hour * 60 + p.Minute - 1, 0);
        // A page RR of at least 40 is halved to bring it to the 10 ms unit of the minute means:
        // 160 becomes 80, that is 800 ms. Below 40 it is taken as not usable, and the mean RR of
        // the minute before stands in.
        EXPECT_EQ(rr, p.PageRr >= 40 ? p.PageRr / 2 : MeanRr10ms(content.HeartRate[static_cast<size_t>(minuteBefore)])) << i;
        const TFragmentTime t = card.GetFragmentTime(i);
        // The page position counts samples of 5 ms, so position 200 gives 1000 ms within the
        // minute.
        EXPECT_EQ(t.Millisecond, 5 * p.Position) << i;
        EXPECT_EQ(t.Flags & 1, 1);
        // One expected byte for each of the three flag arrays. A class code sets a single bit in
        // one of them and the other two must stay 0, which also catches a bit put in the wrong
        // array.
        uint8_t expected[3] = {0, 0, 0};
        switch (p.ClassCode) {
        case 0x00: expected[0] = 0x40; break; // PAUSE
        case 0x02: expected[0] = 0x10; break; // SVPB
        case 0x05: expected[1] = 0x40; break; // IAB
        case 0x09: expected[1] = 0x04; break; // VT
        case 0x0C: expected[2] = 0x02; break; // TRIG
        case 0x0D: expected[2] = 0x20; break; // TACHY
        case 0x1F: expected[2] = 0x80; break; // ST
        // Code 0x80 is also counted, because these fragments must show up as event marks as well;
        // the loop after the fragments uses the count.
        case 0x80: expected[2] = 0x40; ++marks; break;
        case 0x81: expected[2] = 0x04; break;
        case 0x82: expected[2] = 0x08; break;
        case 0x85: expected[2] = 0x20; break;
        case 0x86: expected[2] = 0x10; break;
        case 0x33: expected[0] = 0x08; break; // GSVB by the low bits
        // A code not listed here must leave all three bytes at 0.
        default: break;
        }
        // Each array is probed at a different index, 0, 1 and 2, so the flags have to be present
        // beyond the first element. The code is printed as a number because a uint8_t would come
        // out as a character.
        EXPECT_EQ(f.Flags1[0], expected[0]) << "code " << int(p.ClassCode);
        EXPECT_EQ(f.Flags2[1], expected[1]) << "code " << int(p.ClassCode);
        EXPECT_EQ(f.Flags3[2], expected[2]) << "code " << int(p.ClassCode);
    }
    // The marks fill the slots from the front without gaps: with 3 fragments of code 0x80, slots 0
    // to 2 are set and 3 to 19 are clear.
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(card.HasEventMark(k) != 0, k < marks) << k;

    // The counters lie row by row in the stream, 14 bytes for a period, so counter 3 of period 2
    // is byte 2 * 14 + 3 = 31.
    ASSERT_EQ(card.GetArithmPeriodCount(), 30);
    for (int p = 0; p < 30; ++p)
        for (int c = 0; c < 14; ++c)
            ASSERT_EQ(card.GetArithmCount(p, c), static_cast<uint8_t>(content.Arn[p * 14 + c]));

    // Recorder streams are carried unchanged.
    const TRecorderStreams s = content.Streams();
    // Compared byte for byte with the streams the dump was built from, so the way through image,
    // dump and Base64 must lose and add nothing.
    EXPECT_EQ(card.GetGrnStream(), s[TRecorderStreams::GRN]);
    EXPECT_EQ(card.GetRrnStream(), s[TRecorderStreams::RRN]);
    EXPECT_EQ(card.GetFrnStream(), s[TRecorderStreams::FRN]);
    EXPECT_EQ(card.GetStnStream(), s[TRecorderStreams::STN]);
    EXPECT_EQ(card.GetStream(TEcgCard::StreamSgn), s[TRecorderStreams::SGN]);
    EXPECT_TRUE(card.GetReportText().isEmpty());

    // Without the RR stream the heart rate comes from the header's mean RR.
    TEcgCard quick;
    // The second argument decides whether the RR stream is decoded. With false the card still
    // counts its minutes, but has no intervals.
    ASSERT_EQ(quick.LoadCard(path, false), 0);
    EXPECT_EQ(quick.GetRrCount(), 0);
    ASSERT_EQ(quick.GetMinuteCount(), 150);
    // The mean RR is in units of 10 ms and a minute has 6000 of them: a mean of 80 gives 75 beats.
    // The division drops the fraction, and the result is capped at 255, so a mean of 23 gives 255
    // and not 260.
    for (int m = 0; m < 150; ++m)
        ASSERT_EQ(quick.GetMinuteHr(m), std::min(6000 / MeanRr10ms(content.HeartRate[static_cast<size_t>(m)]), 255));
}

// Checks the exact messages and, through them, the order of the checks: root, card info, patient,
// exam, format and version, exam data, then the data elements. A reader that checks in another
// order would name a different element in the cases with two faults.
TEST(XmlCard, DamagedFilesGiveTheirMessage)
{
    // One intact card serves all cases; Variant parses it anew each time, so no damage carries
    // over to the next case.
    const QString good = MakeCard(MakeContent(10, 3, 5), QStringLiteral("good"));
    using Edit = std::function<void(pugi::xml_document &)>;
    // Builds an edit that removes one child. The path is relative to the document, with names
    // separated by slashes. The pointers are captured by value and point to string literals, so
    // they outlive this call.
    auto removeChild = [](const char *parentPath, const char *name) {
        return Edit([=](pugi::xml_document &d) {
            pugi::xml_node p = d.first_element_by_path(parentPath);
            p.remove_child(name);
        });
    };
    struct Case { const char *what; Edit edit; const char *message; };
    // Each case damages one thing, except those that prove the order of two checks. The short main
    // stream goes through PutData for that reason: Size and Crc agree with the new bytes, so its
    // length is the only thing left to refuse.
    const std::vector<Case> cases = {
        {"root is not the card",
         [](pugi::xml_document &d) { d.document_element().set_name("Card"); },
         "Файл поврежден или не является исследованием (no node \"Карта\")"},
        {"no card info", removeChild("Карта", "Инфо_о_карте"),
         "Файл поврежден или не является исследованием (no node \"CardInfoNode\")"},
        {"no patient info", removeChild("Карта", "Инфо_о_пациенте"),
         "Файл поврежден или не является исследованием (no node \"PatientInfoNode\")"},
        {"no exam", removeChild("Карта", "Исследование_экг"),
         "Файл поврежден или не является исследованием (no node \"EcgExamNode\")"},
        {"card info checked before exam",
         [](pugi::xml_document &d) {
             // Both nodes are gone, but only the card info may be named, since it is looked for
             // first.
             d.child("Карта").remove_child("Исследование_экг");
             d.child("Карта").remove_child("Инфо_о_карте");
         },
         "Файл поврежден или не является исследованием (no node \"CardInfoNode\")"},
        {"other version",
         [](pugi::xml_document &d) { d.child("Карта").child("Исследование_экг").attribute("Версия").set_value("2.1"); },
         "Данный формат карты не поддерживается (\"vorn-1-2.1\")"},
        {"no format attribute",
         [](pugi::xml_document &d) { d.child("Карта").child("Исследование_экг").remove_attribute("Формат"); },
         "Данный формат карты не поддерживается (\"-1-2.0\")"},
        {"no exam data", removeChild("Карта/Исследование_экг", "Данные_исследования"),
         "Файл поврежден или не является исследованием (no node \"ExamDataNode\")"},
        {"no STN element", removeChild("Карта/Исследование_экг/Данные_исследования", "Файл_STN"),
         "Данные исследования повреждены (no node \"Файл_STN\")"},
        {"encoding not Base64",
         [](pugi::xml_document &d) { Data(d, "Файл_RRN").attribute("Encoding").set_value("Hex"); },
         "Данные исследования повреждены (stream node \"Файл_RRN\")"},
        {"fill of two signs",
         [](pugi::xml_document &d) { Data(d, "Файл_меток").attribute("Fill").set_value("=="); },
         "Данные исследования повреждены (stream node \"Файл_меток\")"},
        {"no fill",
         [](pugi::xml_document &d) { Data(d, "Файл_GRN").remove_attribute("Fill"); },
         "Данные исследования повреждены (stream node \"Файл_GRN\")"},
        {"text is not Base64",
         [](pugi::xml_document &d) { Data(d, "Файл_HRN").text().set("@@@@"); },
         "Данные исследования повреждены (stream node \"Файл_HRN\")"},
        {"main stream shorter than a header",
         [](pugi::xml_document &d) { PutData(Data(d, "Файл_карты"), QByteArray(12779, 0)); },
         "Данные исследования повреждены (size node \"Файл_карты\")"},
        {"size not a number",
         [](pugi::xml_document &d) { Data(d, "Файл_ARN").attribute("Size").set_value("12a"); },
         "Данные исследования повреждены (node \"Файл_ARN\", attr \"Size\")"},
        {"size wrong",
         [](pugi::xml_document &d) {
             // The text stays intact and the declared size is one more than it decodes to, so Size
             // is compared with the decoded length and is not just parsed.
             Data(d, "Файл_ARN").attribute("Size").set_value(QByteArray::number(DataBytes(d, "Файл_ARN").size() + 1).constData());
         },
         "Данные исследования повреждены (node \"Файл_ARN\", attr \"Size\")"},
        {"crc not hexadecimal",
         [](pugi::xml_document &d) { Data(d, "Файл_SGN").attribute("Crc").set_value("0000XYZ0"); },
         "Данные исследования повреждены (node \"Файл_SGN\", attr \"Crc\")"},
        {"crc of nine digits",
         [](pugi::xml_document &d) { Data(d, "Файл_SGN").attribute("Crc").set_value("000000000"); },
         "Данные исследования повреждены (node \"Файл_SGN\", attr \"Crc\")"},
        {"crc wrong",
         [](pugi::xml_document &d) { Data(d, "Файл_FRN").attribute("Crc").set_value("DEADBEEF"); },
         "Данные исследования повреждены (node \"Файл_FRN\", attr \"Crc\")"},
        {"size checked before crc",
         [](pugi::xml_document &d) {
             // Both attributes are wrong; the message must name Size, which shows that the length
             // is compared before the checksum.
             Data(d, "Файл_FRN").attribute("Crc").set_value("DEADBEEF");
             Data(d, "Файл_FRN").attribute("Size").set_value("1");
         },
         "Данные исследования повреждены (node \"Файл_FRN\", attr \"Size\")"},
    };
    // DetectCardFormat answers 0 and keeps the precise reason, while LoadCard answers 1 and
    // replaces it with a general message. The precise text therefore has to be read before
    // LoadCard is called.
    for (const Case &c : cases) {
        const QString path = Variant(good, c.edit);
        TEcgCard card;
        EXPECT_EQ(card.DetectCardFormat(path), 0) << c.what;
        EXPECT_EQ(card.GetLastError(), QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(card.LoadCard(path, true), 1) << c.what;
        EXPECT_EQ(card.GetLastError(), QStringLiteral("Файл не является исследованием ЭКГ")) << c.what;
        // After a refused load the object must not pass for a loaded card.
        EXPECT_FALSE(card.IsLoaded());
    }

    // Files that are not XML cards at all.
    struct Raw { const char *what; QByteArray bytes; const char *message; };
    // Text with no tags has a message of its own. Markup that breaks off and a document without a
    // root element both count as load errors, because pugixml reports either as a failed parse.
    const Raw raws[] = {
        {"plain text", "just some text, no markup", "Файл не является измерением (no XML tags)"},
        {"markup that does not parse", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Карта><a></Карта>",
         "Файл поврежден или не является исследованием (load error)"},
        {"declaration only", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- nothing -->",
         "Файл поврежден или не является исследованием (load error)"},
    };
    for (const Raw &r : raws) {
        const QString path = TestPaths::ScratchDir() + QStringLiteral("/raw.vorn");
        ASSERT_TRUE(WriteFile(path, r.bytes));
        TEcgCard card;
        EXPECT_EQ(card.DetectCardFormat(path), 0) << r.what;
        EXPECT_EQ(card.GetLastError(), QString::fromUtf8(r.message)) << r.what;
    }
    TEcgCard card;
    // A missing file has its own message too, so it is not mistaken for a damaged one.
    EXPECT_FALSE(card.ProbeXmlCard(good + QStringLiteral(".none")));
    EXPECT_EQ(card.GetLastError(), QStringLiteral("Файл не найден"));
}

// The counterpart of the damaged files: differences in spelling that do not change the data must
// be accepted, with format 2 detected and no error text left behind.
TEST(XmlCard, TolerantReadingOfValidVariants)
{
    const QString good = MakeCard(MakeContent(10, 3, 6), QStringLiteral("tolerant"));
    using Edit = std::function<void(pugi::xml_document &)>;
    // In the short checksum case the stream is emptied: the checksum of no bytes is 0, and a
    // single "0" must be read as equal to 00000000.
    const std::vector<std::pair<const char *, Edit>> cases = {
        {"format attributes in any case",
         [](pugi::xml_document &d) {
             pugi::xml_node e = d.child("Карта").child("Исследование_экг");
             // The format name is compared without regard to case, so "VoRn" stands for "vorn".
             e.attribute("Формат").set_value("VoRn");
         }},
        {"lower-case crc",
         [](pugi::xml_document &d) {
             pugi::xml_node e = Data(d, "Файл_GRN");
             // The checksum is compared as a number, so the case of its hexadecimal digits does
             // not matter.
             e.attribute("Crc").set_value(QString::fromUtf8(e.attribute("Crc").value()).toLower().toUtf8().constData());
         }},
        {"encoding in another case",
         [](pugi::xml_document &d) { Data(d, "Файл_GRN").attribute("Encoding").set_value("BASE64"); }},
        {"Base64 wrapped over lines",
         [](pugi::xml_document &d) {
             QByteArray b64 = Data(d, "Файл_FRN").text().get();
             // Puts a line end after each 76 characters. The step is 77 because an inserted line
             // end shifts the rest by one: the breaks land at 76, 153, 230 and so on.
             for (qsizetype i = 76; i < b64.size(); i += 77)
                 b64.insert(i, '\n');
             Data(d, "Файл_FRN").text().set(b64.constData());
         }},
        {"short crc", [](pugi::xml_document &d) { PutData(Data(d, "Файл_отчета"), QByteArray()); Data(d, "Файл_отчета").attribute("Crc").set_value("0"); }},
    };
    for (const auto &c : cases) {
        const QString path = Variant(good, c.second);
        TEcgCard card;
        EXPECT_EQ(card.DetectCardFormat(path), 2) << c.first << ": " << card.GetLastError().toStdString();
        EXPECT_TRUE(card.GetLastError().isEmpty());
        EXPECT_EQ(card.LoadCard(path, true), 0) << c.first;
        // Three fragments of 1024 bytes each. For the wrapped Base64 this shows that the line ends
        // were skipped and not counted as data.
        EXPECT_EQ(card.GetFrnStream().size(), 3 * 1024);
    }
}

// A damaged start stamp in the header is refused instead of becoming today.
TEST(XmlCard, DamagedStartStampIsRefused)
{
    // The damage sits inside the main stream, below the level of the XML checks, so it comes to
    // light only when the header is read.
    const QString good = MakeCard(MakeContent(10, 3, 8), QStringLiteral("stamp"));
    struct Case { int offset; QByteArray bytes; const char *message; };
    // The date takes 8 characters at offset 258 and the time 5 at offset 386. The cases cover a
    // day that does not exist (30 February), a field of zero bytes, an hour out of range and a
    // wrong separator.
    const Case cases[] = {
        {258, "30-02-09", "Отсутствует дата начала исследования"},
        {258, QByteArray(8, '\0'), "Отсутствует дата начала исследования"},
        {386, "25:00", "Отсутствует время начала исследования"},
        {386, "09-45", "Отсутствует время начала исследования"},
    };
    for (const Case &c : cases) {
        const QString path = Variant(good, [&](pugi::xml_document &d) {
            QByteArray main = DataBytes(d, "Файл_карты");
            // The new bytes replace exactly as many old ones, so the header keeps its length and
            // the fields behind it stay in place.
            main.replace(c.offset, c.bytes.size(), c.bytes);
            PutData(Data(d, "Файл_карты"), main);
        });
        TEcgCard card;
        // PutData keeps Size and Crc in step, so detection still succeeds with 2 and the refusal
        // has to come from LoadCard.
        EXPECT_EQ(card.DetectCardFormat(path), 2);
        EXPECT_EQ(card.LoadCard(path, true), 1);
        EXPECT_EQ(card.GetLastError(), QString::fromUtf8(c.message));
        EXPECT_FALSE(card.IsLoaded());
    }
}

// Follows one card through a foreign edit, a load, changes in memory, a change of the file on disk
// and a save. It then checks separately what must be new, what must stay, and which data must come
// from memory.
TEST(XmlCard, SaveRewritesOnlyItsOwnParts)
{
    const QString original = MakeCard(MakeContent(10, 3, 9), QStringLiteral("save"));
    // Another program added a phone, a comment, an element of its own and
    // an old creation stamp.
    const QString path = Variant(original, [](pugi::xml_document &d) {
        pugi::xml_node card = d.child("Карта");
        // The patient and card info elements must already exist, because setting text on a missing
        // node does nothing. Only the element added to the root is new.
        card.child("Инфо_о_пациенте").child("Телефон").text().set("+7 900 123-45-67");
        card.child("Инфо_о_пациенте").child("Экстренный_контакт").text().set("Ёлкина Мария, жена");
        card.child("Инфо_о_карте").child("Дата_создания").text().set("01-01-2020");
        card.child("Инфо_о_карте").child("Дата_изменения").text().set("01-01-2020");
        card.child("Инфо_о_карте").child("Программа_изменившая_карту").text().set("Other 1.0");
        card.append_child("Примечание").text().set("своё");
        // The first child is the declaration, kept by parse_full, so the comment lands between it
        // and the root. The check of the saved file's first bytes expects it there.
        d.insert_child_after(pugi::node_comment, d.first_child()).set_value(" kept ");
    });
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0) << card.GetLastError().toStdString();
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Телефон")), QStringLiteral("+7 900 123-45-67"));
    card.SetReportText(QStringLiteral("Заключение: ритм синусовый, ёмкость №1"));
    card.SetLabelsText(QStringLiteral("метка"));
    card.SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Ёлкин Пётр"));
    // Set as a code; the saved file must hold the word for it, and loading that file must give the
    // code again.
    card.SetInfoValue(QStringLiteral("Пол"), QStringLiteral("0"));

    // Meanwhile the file on disk changes: the save writes from what the load
    // read, never from the file, so no element of the other version leaks in
    // (and the other version stays, the card going beside it).
    QByteArray grnAsLoaded, otherVersion;
    {
        pugi::xml_document d;
        const QByteArray b = ReadAll(path);
        ASSERT_TRUE(d.load_buffer(b.constData(), static_cast<size_t>(b.size()), pugi::parse_full));
        // Taken before the next line overwrites the element; this is what the save must write
        // later.
        grnAsLoaded = DataBytes(d, "Файл_GRN");
        // The replacement has a fitting Size and Crc, so the file on disk stays readable as a
        // card. Its foreign content alone must keep it from being used or overwritten.
        PutData(Data(d, "Файл_GRN"), QByteArray(128, 7));
        otherVersion = XmlCard::SaveToBytes(d);
        ASSERT_TRUE(WriteFile(path, otherVersion));
    }
    // An empty path means the card's own file. As that file no longer matches what was loaded, the
    // card goes to a new name, and GetFileName gives that name afterwards.
    ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
    EXPECT_FALSE(card.IsModified());
    EXPECT_EQ(ReadAll(path), otherVersion);
    const QString savedPath = card.GetFileName();
    ASSERT_NE(savedPath, path);

    pugi::xml_document d;
    const QByteArray saved = ReadAll(savedPath);
    ASSERT_TRUE(d.load_buffer(saved.constData(), static_cast<size_t>(saved.size()), pugi::parse_full));
    // Fixes the layout of the saved file: declaration, comment and root on their own lines, two
    // spaces of indent, and card info still first.
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept -->\n<Карта>\n  <Инфо_о_карте>"));
    const pugi::xml_node info = d.child("Карта").child("Инфо_о_карте");
    const QString today = QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
    // The save moves the change date and the name of the changing program, but leaves the creation
    // date as the file had it.
    EXPECT_STREQ(info.child_value("Дата_создания"), "01-01-2020");
    EXPECT_EQ(QString::fromUtf8(info.child_value("Дата_изменения")), today);
    EXPECT_STREQ(info.child_value("Программа_изменившая_карту"), "VornDesk v3.9.91.8");
    EXPECT_STREQ(info.child_value("Программа_создавшая_карту"), "VornDesk v3.9.91.8");
    const pugi::xml_node patient = d.child("Карта").child("Инфо_о_пациенте");
    EXPECT_STREQ(patient.child_value("Имя"), "Ёлкин Пётр");
    EXPECT_STREQ(patient.child_value("Пол"), "Женский");
    EXPECT_STREQ(patient.child_value("Телефон"), "+7 900 123-45-67");
    EXPECT_STREQ(patient.child_value("Экстренный_контакт"), "Ёлкина Мария, жена");
    EXPECT_STREQ(d.child("Карта").child_value("Примечание"), "своё");
    // The stream comes from the load, not from the 128 bytes that stood in the file at the time of
    // the save.
    EXPECT_EQ(DataBytes(d, "Файл_GRN"), grnAsLoaded);

    TEcgCard again;
    ASSERT_EQ(again.LoadCard(savedPath, true), 0) << again.GetLastError().toStdString();
    EXPECT_EQ(again.GetReportText(), QStringLiteral("Заключение: ритм синусовый, ёмкость №1"));
    EXPECT_EQ(again.GetLabelsText(), QStringLiteral("метка"));
    EXPECT_EQ(again.GetInfoValue(QStringLiteral("Имя")), QStringLiteral("Ёлкин Пётр"));
    EXPECT_EQ(again.GetInfoValue(QStringLiteral("Пол")), QStringLiteral("0"));
    EXPECT_EQ(again.GetStRiseThreshold(), 133);
    EXPECT_FALSE(again.IsModified()); // the first save stored the card's own settings
    EXPECT_EQ(again.GetExamStart(), card.GetExamStart());

    // A copy elsewhere: current main, report and labels; the card keeps its name.
    const QString copy = TestPaths::ScratchDir() + QStringLiteral("/copy.vorn");
    // Changed after the first save, so the copy and the saved file must differ in their report
    // text.
    card.SetReportText(QStringLiteral("вторая редакция"));
    ASSERT_EQ(card.SaveCard(copy), 0);
    // Saving to a given path makes a copy. The card stays bound to its own file, which must still
    // hold the first report.
    EXPECT_EQ(card.GetFileName(), savedPath);
    TEcgCard copied;
    ASSERT_EQ(copied.LoadCard(copy, true), 0);
    EXPECT_EQ(copied.GetReportText(), QStringLiteral("вторая редакция"));
    TEcgCard unchanged;
    ASSERT_EQ(unchanged.LoadCard(savedPath, true), 0);
    EXPECT_EQ(unchanged.GetReportText(), QStringLiteral("Заключение: ритм синусовый, ёмкость №1"));
}

// Covers a card whose header needs repair. The repaired values are visible through the getters at
// once, yet the streams stay as read and the card does not count as modified until the user
// changes something.
TEST(XmlCard, CardOfAnotherProgramLoadsWithItsStreamsAsWrittenAndUnchanged)
{
    const QString made = MakeCard(MakeContent(200, 10, 62), QStringLiteral("tobeforeign"));
    const QString path = TestPaths::ScratchDir() + QStringLiteral("/foreign.vorn");
    ASSERT_TRUE(ForeignXmlCard::Rewrite(made, path));
    // A second reading through XmlCard::LoadFile gives the streams as they stand in the file, to
    // be compared with what the card object holds.
    XmlCard::TLoadedCard file;
    QString error;
    ASSERT_TRUE(XmlCard::LoadFile(path, file, error)) << error.toStdString();

    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0) << card.GetLastError().toStdString();
    // Repaired and derived in memory only.
    EXPECT_EQ(card.GetStRiseThreshold(), 148);
    EXPECT_EQ(card.GetStDropThreshold(), 108);
    EXPECT_EQ(card.GetStBaselinePoint(), 77);
    // Minutes are numbered from 0, so the last one is the count less one.
    EXPECT_EQ(card.GetMarkedPeriodEnd(), card.GetMinuteCount() - 1);
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Возраст_лет")), QStringLiteral("54"));
    EXPECT_FALSE(card.IsModified());
    // The comparison sits inside EXPECT_TRUE, so a difference reports the stream number and not
    // the bytes of both streams.
    for (int i = 0; i < TEcgCard::StreamCount; ++i)
        EXPECT_TRUE(card.GetStream(i) == file.Streams[static_cast<size_t>(i)]) << "stream " << i;

    // The first save of an edit stores the repairs with it.
    card.SetReportText(QStringLiteral("Ритм синусовый."));
    ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
    TEcgCard again;
    // The file on disk was not touched between load and save, so this save went back to the same
    // path and not to a new name.
    ASSERT_EQ(again.LoadCard(path, true), 0);
    // Reads the saved header directly instead of asking the getters, since these would show the
    // repaired values even if they had not been stored. The pointer looks into the stream held by
    // `again`, which must stay loaded while it is used.
    const auto *h = reinterpret_cast<const TEcgCardHeader *>(again.GetMainStream().constData());
    EXPECT_EQ(h->StRiseThreshold, 148);
    EXPECT_EQ(h->StBaselinePoint, 77);
    EXPECT_EQ(again.GetReportText(), QStringLiteral("Ритм синусовый."));
    EXPECT_TRUE(again.GetStream(TEcgCard::StreamGrn) == file.Streams[TEcgCard::StreamGrn]);
}

// Two cases: a target that cannot be written, and the card's own file gone. The first must change
// nothing; the second must not stop the save.
TEST(XmlCard, FailedSaveKeepsTheFileAndTheModifiedFlag)
{
    const QString path = MakeCard(MakeContent(10, 3, 10), QStringLiteral("failsave"));
    const QByteArray before = ReadAll(path);
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0);
    card.SetReportText(QStringLiteral("новое"));

    // A plain file takes the place of a folder, so nothing can be created below it and the save
    // has to fail whatever rights the test runs with.
    const QString blocker = TestPaths::ScratchDir() + QStringLiteral("/plainfile");
    ASSERT_TRUE(WriteFile(blocker, "x"));
    EXPECT_EQ(card.SaveCard(blocker + QStringLiteral("/copy.vorn")), 1);
    // The edit is not on disk yet, so the flag must stay set.
    EXPECT_TRUE(card.IsModified());
    EXPECT_EQ(ReadAll(path), before);

    // The card's own file is not needed for a save: when it is gone the
    // edits still save, there or elsewhere.
    ASSERT_TRUE(QFile::remove(path));
    const QString elsewhere = TestPaths::ScratchDir() + QStringLiteral("/elsewhere.vorn");
    EXPECT_EQ(card.SaveCard(elsewhere), 0) << card.GetLastError().toStdString();
    // Saving to another path also clears the flag, although the card's own file is still missing.
    EXPECT_FALSE(card.IsModified());
    card.SetReportText(QStringLiteral("ещё новее"));
    // Recreates the card under its own name, as the loop below finds when it loads `path` again.
    EXPECT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
    for (const QString &saved : {elsewhere, path}) {
        TEcgCard again;
        ASSERT_EQ(again.LoadCard(saved, true), 0) << again.GetLastError().toStdString();
        // The intervals can only have come from memory, because no file stood at `path` when
        // either card was written.
        EXPECT_EQ(again.GetRrCount(), card.GetRrCount());
    }
    // The last edit was saved to the card's own path only, so this is where it has to be found.
    TEcgCard again;
    ASSERT_EQ(again.LoadCard(path, true), 0);
    EXPECT_EQ(again.GetReportText(), QStringLiteral("ещё новее"));
}

// Both writers replace the card by a complete new file instead of rewriting
// the old one: a reader that opened the card before keeps seeing the whole
// old card, which a truncate-and-write would have destroyed under it.
TEST(XmlCard, CardsAreReplacedNeverRewrittenInPlace)
{
    // `write` gets the path of an existing card and must put a new one there. An ASSERT inside it
    // leaves only the lambda; the failure is still recorded for the test.
    struct Case { const char *what; std::function<void(const QString &)> write; };
    const Case cases[] = {
        {"save in place",
         [](const QString &path) {
             TEcgCard card;
             ASSERT_EQ(card.LoadCard(path, true), 0) << card.GetLastError().toStdString();
             card.SetReportText(QStringLiteral("новое заключение"));
             ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
         }},
        {"creation over an existing card",
         [](const QString &path) {
             // This way does not load the old card: it builds a new one from other streams and a
             // list of name=value entries, and puts it over the existing file.
             TCreateCardPack pack;
             QStringList info{QStringLiteral("Имя=Другой пациент")};
             pack.CreateEcgCard(path, MakeContent(7, 2, 31).Streams(), 1, info);
         }},
    };
    for (const Case &c : cases) {
        const QString path = MakeCard(MakeContent(10, 3, 30), QStringLiteral("replace"));
        const QByteArray before = ReadAll(path);
        // The file is opened before the write and held open through it. This handle plays the
        // reader that was there first.
        QFile reader(path);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        c.write(path);
        // Without this check a writer that did nothing would pass, because the old handle would
        // see the old bytes then too.
        EXPECT_NE(ReadAll(path), before) << c.what;
        // Nothing was read through this handle until now, so the bytes come from the old file
        // itself and not from a buffer filled earlier.
        EXPECT_EQ(reader.readAll(), before) << c.what;
    }
}

// A carriage return written as a character reference is a character of the
// text: the parser folds only raw line ends. A save must write it so that
// the next load reads it again, not an LF in its place.
TEST(XmlCard, CarriageReturnInAPatientFieldSurvivesSaveAndLoad)
{
    // The references have to be in the file as text. Set through pugixml, their ampersand would be
    // escaped and the field would hold the characters "&#13;" instead of a carriage return.
    const QString original = MakeCard(MakeContent(10, 3, 12), QStringLiteral("cr"));
    QByteArray bytes = ReadAll(original);
    pugi::xml_document d;
    ASSERT_TRUE(d.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_full));
    // Plain words mark the places; they are exchanged for the references once the document is
    // bytes. They must not occur anywhere else in the file, since replace changes each occurrence.
    d.child("Карта").child("Инфо_о_пациенте").child("Телефон").text().set("PHONE");
    d.child("Карта").child("Инфо_о_пациенте").child("Экстренный_контакт").text().set("CONTACT");
    bytes = XmlCard::SaveToBytes(d);
    // One field gets CR and LF together, the other a lone CR. Raw line ends would both be read as
    // LF, so each form needs its own check.
    bytes.replace("PHONE", "+7 900&#13;&#10;доб. 5").replace("CONTACT", "Мария&#13;жена");
    const QString path = TestPaths::ScratchDir() + QStringLiteral("/cr-variant.vorn");
    ASSERT_TRUE(WriteFile(path, bytes));

    const QString phone = QStringLiteral("+7 900\r\nдоб. 5");
    const QString contact = QStringLiteral("Мария\rжена");
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0) << card.GetLastError().toStdString();
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Телефон")), phone);
    EXPECT_EQ(card.GetInfoValue(QStringLiteral("Экстренный_контакт")), contact);
    // Only the report is changed, so both fields have to pass through the save exactly as they
    // were loaded.
    card.SetReportText(QStringLiteral("сохранить"));
    ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();

    TEcgCard again;
    ASSERT_EQ(again.LoadCard(path, true), 0) << again.GetLastError().toStdString();
    EXPECT_EQ(again.GetInfoValue(QStringLiteral("Телефон")), phone);
    EXPECT_EQ(again.GetInfoValue(QStringLiteral("Экстренный_контакт")), contact);
}

// A patient text XML 1.0 cannot hold (a control character a header written
// elsewhere may bring) is never written, nor changed on its way: the save
// fails naming the text and the characters, and the card file stays as it
// was, one every XML reader takes.
TEST(XmlCard, PatientTextTheCardCannotHoldFailsTheSaveByName)
{
    // Takes the same card through a refused save and then a good one, to show that the refusal
    // leaves the object usable.
    const QString path = MakeCard(MakeContent(10, 3, 14), QStringLiteral("xml10"));
    const QByteArray before = ReadAll(path);
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0) << card.GetLastError().toStdString();
    // U+0001 and U+FFFF are both outside the characters XML 1.0 allows, one at each end of the
    // range. Two of them also show that the message lists each one.
    card.SetInfoValue(QStringLiteral("Адрес"), QStringLiteral("ул. Ленина\x01 5\uFFFF"));
    EXPECT_EQ(card.SaveCard(QString()), 1);
    EXPECT_EQ(card.GetLastError().toStdString(),
              "Текст \"Адрес\" содержит символы, которые нельзя сохранить в карте:\nU+0001  U+FFFF");
    EXPECT_TRUE(card.IsModified());
    // The refusal must come before anything is written to the card file.
    EXPECT_EQ(ReadAll(path), before);
    // A tab is a control character too, but one that XML 1.0 allows, so it has to be saved and
    // read back unchanged.
    card.SetInfoValue(QStringLiteral("Адрес"), QStringLiteral("ул. Ленина 5\tкв. 2"));
    EXPECT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
    TEcgCard again;
    ASSERT_EQ(again.LoadCard(path, true), 0) << again.GetLastError().toStdString();
    EXPECT_EQ(again.GetInfoValue(QStringLiteral("Адрес")), QStringLiteral("ул. Ленина 5\tкв. 2"));
}

// The save writes from what the load read: a file replaced by another card
// while the window was open neither lends that card its recorder streams nor
// is written over; this card goes beside it.
TEST(XmlCard, SaveAfterTheFileWasReplacedWritesThisCardOnly)
{
    // The two cards differ in length, 10 and 12 minutes, so their recorder streams can be told
    // apart.
    const QString first = MakeCard(MakeContent(10, 3, 13), QStringLiteral("first"));
    const QString second = MakeCard(MakeContent(12, 4, 14), QStringLiteral("second"));
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(first, true), 0) << card.GetLastError().toStdString();
    TEcgCard other;
    ASSERT_EQ(other.LoadCard(second, true), 0);
    // The check of the saved card below rests on this: with equal interval counts it could not
    // show whose streams were written.
    ASSERT_NE(other.GetRrCount(), card.GetRrCount());

    // The window's file is replaced by another card while it is open.
    ASSERT_TRUE(QFile::remove(first));
    // QFile::copy does not overwrite an existing file, so the old one has to be removed first.
    ASSERT_TRUE(QFile::copy(second, first));
    const QByteArray replaced = ReadAll(first);
    card.SetReportText(QStringLiteral("правка"));
    ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
    // The other card stays at the old path byte for byte, and the card in memory has moved to a
    // new name.
    EXPECT_EQ(ReadAll(first), replaced);
    ASSERT_NE(card.GetFileName(), first);

    TEcgCard again;
    ASSERT_EQ(again.LoadCard(card.GetFileName(), true), 0) << again.GetLastError().toStdString();
    EXPECT_EQ(again.GetRrCount(), card.GetRrCount());
    EXPECT_EQ(again.GetGrnCount(), card.GetGrnCount());
    // The header in memory after the save must equal the one in the file; otherwise the two would
    // drift apart without the card counting as modified.
    EXPECT_EQ(again.GetMainStream(), card.GetMainStream());
    EXPECT_EQ(again.GetReportText(), QStringLiteral("правка"));
}

namespace {

// A data element holding `text` as its Base64, with the attributes the
// reader wants; the stream it decodes to, or none when it is refused.
std::optional<QByteArray> DecodeDataText(const QByteArray &text)
{
    // Builds the smallest element ReadDataNode accepts. Size and Crc are left out and reading
    // still succeeds, so only the attributes set here and the text decide the result.
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("Файл_RRN");
    e.append_attribute("Encoding").set_value("Base64");
    e.append_attribute("Fill").set_value("=");
    // An empty text gets no text node at all, which is how an empty element looks after parsing.
    if (!text.isEmpty())
        e.append_child(pugi::node_pcdata).set_value(text.constData());
    // Starts with known content, so a refused read that had already cleared or partly filled the
    // stream would be noticed.
    QByteArray stream("kept");
    if (XmlCard::ReadDataNode(e, stream) != 0) {
        EXPECT_EQ(stream, "kept") << "a refused element leaves the stream as it was";
        return std::nullopt;
    }
    return stream;
}

} // namespace

// The reader's own Base64 decoder takes exactly what it took before: the
// edges of a group, padding, characters outside the alphabet and blanks.
TEST(XmlCard, DataElementBase64EdgesDecodeOrAreRefused)
{
    // An empty array and nullopt mean different things: the first is a text accepted as no bytes,
    // the second a text that is refused.
    struct Case { const char *text; std::optional<QByteArray> bytes; };
    // "QR==" shows the ignored bits: Q is 010000 and R is 010001, the first eight bits make 0x41,
    // "A", and the last four are dropped. Padding may be left out whole, as in "QQ", but not in
    // part, as in "QQ=", and nothing but blanks may follow it. Space, tab, CR and LF are skipped,
    // while a vertical tab and the "-" and "_" of the URL alphabet are refused.
    const Case cases[] = {
        {"", QByteArray()},
        {"QQ==", QByteArray("A")},
        {"QUI=", QByteArray("AB")},
        {"QUJD", QByteArray("ABC")},
        {"QUJDRA==", QByteArray("ABCD")},
        {"QUJDREU=", QByteArray("ABCDE")},
        {"QUJDREVG", QByteArray("ABCDEF")},
        {"AAAA", QByteArray(3, '\0')},
        {"////", QByteArray(3, '\xFF')},
        {"+/+/", QByteArray("\xFB\xFF\xBF")},
        {"QR==", QByteArray("A")}, // bits below the last byte are not looked at
        {"QUJ=", QByteArray("AB")},
        {"Q", QByteArray()}, // a lone character makes no byte
        {"QQ", QByteArray("A")},
        {"QUI", QByteArray("AB")},
        {"QQ=", std::nullopt},
        {"QQ===", std::nullopt},
        {"Q===", std::nullopt},
        {"====", std::nullopt},
        {"=QUJ", std::nullopt},
        {"Q=JD", std::nullopt},
        {"QUJD====", std::nullopt},
        {"QQ==QUJD", std::nullopt},
        {"QU@D", std::nullopt},
        {"QUJD-A==", std::nullopt},
        {"QUJD_A==", std::nullopt},
        {"QUJ\x80", std::nullopt},
        {"\xC3\x90UJD", std::nullopt},
        {"QU.D", std::nullopt},
        {"QUJD\n", QByteArray("ABC")},
        {"\nQUJD", QByteArray("ABC")},
        {"QU JD", QByteArray("ABC")},
        {"QU\r\nJD\tRA==", QByteArray("ABCD")},
        {"QUJD RA= =", QByteArray("ABCD")},
        {" ", QByteArray()},
        {"QU\vJD", std::nullopt},
        {"QU@ JD", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeDataText(c.text), c.bytes) << '"' << c.text << '"';
}

// Texts long enough to be decoded many groups at a time: every length up to
// a few blocks comes back as written, and any character outside the
// alphabet, at any place of a block or of the groups after the last block,
// gets the element refused.
TEST(XmlCard, DataElementBase64OfManyGroupsRoundTripsAndRefusesAnyBadCharacter)
{
    QByteArray bytes;
    // 167 is odd, so the first 256 values are all different: 13, 180, 91 and so on. Neighbouring
    // bytes have little in common, so a group decoded to the wrong place would show.
    for (int i = 0; i < 300; ++i)
        bytes.append(static_cast<char>((i * 167 + 13) & 0xFF));
    // Runs from 0 to 300 bytes, so texts without padding and with one or two signs all occur, at
    // many distances from the end of a block.
    for (qsizetype n = 0; n <= bytes.size(); ++n)
        ASSERT_EQ(DecodeDataText(bytes.left(n).toBase64()), bytes.left(n)) << n;

    std::vector<char> outside; // a NUL would end the element's text
    // Leaves out what is legal somewhere: the alphabet, the padding sign and the four blanks,
    // which are skipped and would not get the text refused.
    for (int c = 1; c < 256; ++c)
        if (!std::isalnum(c) && c != '+' && c != '/' && c != '=' && c != ' ' && c != '\t' && c != '\r' && c != '\n')
            outside.push_back(static_cast<char>(c));
    // These lengths give 32, 64 and 136 characters. The first two end without padding; the last
    // ends with two padding signs, so bad characters are also tried in their place.
    for (qsizetype n : {24, 48, 100}) {
        const QByteArray text = bytes.left(n).toBase64();
        for (qsizetype i = 0; i < text.size(); ++i)
            for (char bad : outside) {
                // A fresh copy each time, so exactly one character is wrong and a refusal can only
                // be due to it.
                QByteArray damaged = text;
                damaged[i] = bad;
                ASSERT_EQ(DecodeDataText(damaged), std::nullopt) << n << " bytes, place " << i << ", " << int(uint8_t(bad));
            }
    }
}

// Every byte value at every place of a group, over the lengths of a few
// groups, comes back as written; one character replaced by one outside the
// alphabet anywhere in the text gets the element refused.
TEST(XmlCard, DataElementBase64RoundTripsAndRefusesAnyBadCharacter)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    // Rotating the bytes moves a value through the places of a three-byte group: byte 5 stands at
    // index 5, 4 and 3, the third, second and first place.
    for (int shift = 0; shift < 3; ++shift) {
        const QByteArray bytes = all.mid(shift) + all.left(shift);
        EXPECT_EQ(DecodeDataText(bytes.toBase64()), bytes) << shift;
    }
    // From a single byte, 4 characters with two padding signs, up to 13 bytes and 20 characters,
    // so short texts are tried with each kind of ending.
    for (qsizetype n = 1; n <= 13; ++n) {
        const QByteArray bytes = all.mid(100, n);
        const QByteArray text = bytes.toBase64();
        ASSERT_EQ(DecodeDataText(text), bytes) << n;
        for (qsizetype i = 0; i < text.size(); ++i)
            for (char bad : {'@', '-', '\x01', '\x7F', '\xFF'}) {
                QByteArray damaged = text;
                damaged[i] = bad;
                EXPECT_EQ(DecodeDataText(damaged), std::nullopt) << n << " bytes, place " << i << ", " << int(bad);
            }
    }
}
