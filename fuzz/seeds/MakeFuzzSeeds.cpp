// Writes a starting corpus for the fuzz targets: for each reader, a few valid
// inputs made by the same writers the tests use, so that a short run already
// reaches past the first checks of every format. Targets of structured input
// get their inputs laid out as the target reads them: a recorder's replies as
// the simulated recorders send them, a measurement's signals as a card
// written from a recorder block loads them.
//
// Usage: make_fuzz_seeds FOLDER [TARGET] — writes FOLDER/<target>/<seed>
// files, for every target or for TARGET alone. Each step names on standard
// error the target and the input it makes or reads before it runs, so that a
// maker that dies in a reader (an abort, a sanitizer's report) has said
// which.
#include "BpCardBuilder.h"
#include "BpRecorderSim.h"
#include "CalcDataWriter.h"
#include "EcgRecorderSims.h"
#include "LegacyCardWriter.h"
#include "ProbaStreamBuilder.h"
#include "RawRecordingWriter.h"
#include "RecorderImage.h"
#include "VoiceFileWriter.h"

#include "Common/CodePage.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "Common/MailArchive.h"
#include "bpdata/PresCardDocument.h"
#include "bplink/BpMeasurementRecords.h"
#include "bplink/PresCardWriter.h"
#include "bplink/Rt22mParamsUnit.h"
#include "bplink/BpRecorderWire.h"
#include "bpprint/PresPrintSections.h"
#include "card/CreateCardPack.h"
#include "card/RecorderDirectory.h"
#include "ecglink/BthLinkUnit.h"
#include "ecglink/ComVornUnit.h"
#include "ecglink/ReadDeviceThreadUnit.h"
#include "ecglink/UsbDeviceUnit.h"
#include "fullecg/PrintLabels.h"
#include "platform/OwnFiles.h"
#include "shell/SingleInstanceUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <vector>

namespace {

// Set once in main before any seed is made; Seed puts its folders under it.
QString g_root;
QString g_only; // the one target whose seeds are made; all when empty
// Once true it stays true: a seed that fails does not stop the ones after it, but main then
// returns 1.
bool g_failed = false;

// Compares the whole name, so a target is matched by its exact spelling and not by a part of it.
bool Wanted(const char *target)
{
    return g_only.isEmpty() || g_only == QLatin1String(target);
}

// Whether `target`'s seeds are made in this run; if so, says on standard
// error what comes next for it (unbuffered, so it is out before any fault).
bool Step(std::initializer_list<const char *> targets, const char *what)
{
    // Collects just the wanted names, so a step shared by three targets but run for card_head
    // alone is announced as "card_head". No name collected means the caller can skip the work.
    QByteArray named;
    for (const char *target : targets)
        if (Wanted(target))
            named += (named.isEmpty() ? "" : ", ") + QByteArray(target);
    if (named.isEmpty())
        return false;
    std::fprintf(stderr, "make_fuzz_seeds: %s: %s\n", named.constData(), what);
    return true;
}

bool Step(const char *target, const char *what)
{
    return Step({target}, what);
}

// Filters by target again, although most callers have asked Step first: a step shared by several
// targets passes when one of them is wanted, and the seeds for the others must then be dropped
// here.
void Seed(const char *target, const char *name, const QByteArray &bytes)
{
    if (!Wanted(target))
        return;
    const QString dir = g_root + QLatin1Char('/') + QLatin1String(target);
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    // The order of the tests matters: the folder must exist before the file can be opened in it.
    // QFile buffers its writes, so a full disk may show at flush() and not at write(); both are
    // checked.
    if (!QDir().mkpath(dir) || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()
        || !f.flush()) {
        std::fprintf(stderr, "cannot write the seed %s/%s\n", target, name);
        g_failed = true;
    }
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        g_failed = true;
        // The empty result looks the same as an empty file; g_failed is what tells the two apart
        // for the run as a whole.
        return {};
    }
    return f.readAll();
}

void EcgCards(const QString &work)
{
    if (Step("legacycard", "a card of the older format from the card writer (thirty-minutes.ecg)")) {
        LegacyCardWriter legacy(30);
        legacy.Fragments.push_back(LegacyCardWriter::MakeFragment(20, 40, 7));
        Seed("legacycard", "thirty-minutes.ecg", legacy.MainBytes());
    }

    // Made whether or not a step below wants it, since the XML card, the memory dump and the
    // memory-card files are all built from this one content.
    const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(30, 2, 1);
    if (Step({"xmlcard", "card_head", "card_archive"},
             "an XML card made by the card maker from a recorder's content (seed.vorn)")) {
        TCreateCardPack pack;
        // A fixed number, so the maker is not left to choose an id that would differ from run to
        // run.
        pack.MeasurementId = 0x5EED00A1u;
        QStringList info{QStringLiteral("Имя=Пётр Ёлкин"), QStringLiteral("Возраст_лет=54")};
        try {
            // The maker may throw; the handler below then counts the card and its archive as
            // failed and lets the later steps go on. The file is read back by pack.CardFileName,
            // the name the maker holds, not by the name passed in here.
            pack.CreateEcgCard(work + QStringLiteral("/seed.vorn"), content.Streams(), 1, info);
            const QByteArray card = ReadFile(pack.CardFileName);
            // One target takes the whole card, the other its first 16 KB behind a cutting byte.
            // That byte is 0x40, or 64; for a full head the target computes 64 % (16384 + 1) = 64,
            // so its first piece is 64 bytes long.
            Seed("xmlcard", "thirty-minutes.vorn", card);
            // The look at a file's first bytes: the first byte cuts them in two.
            Seed("card_head", "ecg-card.bin", QByteArray(1, char(0x40)) + card.left(16 * 1024));
            // Nested because the archiver needs the card file on disk. The outer step lists
            // card_archive too, so asking for that target alone still makes the card first.
            if (Step("card_archive", "a mail archive of that card made by the mail's archiver (sent.zip)")) {
                MailArchive::TSentFiles sent;
                QString error;
                const QString archive = work + QStringLiteral("/sent.zip");
                if (MailArchive::Create(archive, QStringList{pack.CardFileName}, QStringLiteral("ЭКГ"),
                                        QStringLiteral("doctor@example.org"), sent, &error))
                    Seed("card_archive", "ecg-card.zip", ReadFile(archive));
                else
                    std::fprintf(stderr, "archive: %s\n", qPrintable(error)), g_failed = true;
            }
        } catch (...) {
            std::fprintf(stderr, "the XML card was not made\n");
            g_failed = true;
        }
    }

    // The step for the dump takes its size from this image, so the seed has a size that goes with
    // the memory the content fills.
    const QByteArray image = RecorderImage::BuildImage(content.Streams());
    if (Step("ramdump", "a memory dump of a recorder image (thirty-minutes.ram)"))
        Seed("ramdump", "thirty-minutes.ram", RecorderImage::DumpFromImage(image, RecorderImage::DumpSizeFor(image)));
    if (Step("ramdiary", "a patient diary in 1251, UTF-16 LE and BE and UTF-8, each Unicode one with its mark, "
                         "UTF-8 without one, 1251 padded with NULs and 1251 with byte 0x98, UTF-16 LE and BE without "
                         "a mark, UTF-8 with and without its mark holding a 1251 byte, UTF-8 with a 1251 byte ending "
                         "every line, 1251 that is valid UTF-8, the same as plainly text both ways, UTF-8 in Greek "
                         "and in Armenian without a mark "
                         "(diary.txt, diary-utf16le.txt, diary-utf16be.txt, diary-utf8.txt, diary-utf8-nomark.txt, "
                         "diary-nul-padded.txt, diary-0x98.txt, diary-utf16le-nomark.txt, diary-utf16be-nomark.txt, "
                         "diary-utf8-1251-byte.txt, diary-utf8-mark-1251-byte.txt, diary-utf8-1251-every-line.txt, "
                         "diary-1251-as-utf8.txt, diary-1251-both.txt, diary-greek.txt, diary-armenian.txt)")) {
        // join() puts breaks between the lines but none after the last, so one is added to end the
        // text as a whole line.
        const QString diary = RecorderImage::DiaryLines({}).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        Seed("ramdiary", "diary.txt", CodePage::ToCp1251(diary));
        Seed("ramdiary", "diary-utf16le.txt",
             QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(diary)));
        Seed("ramdiary", "diary-utf16be.txt",
             QByteArray("\xFE\xFF") + QByteArray(QStringEncoder(QStringConverter::Utf16BE).encode(diary)));
        Seed("ramdiary", "diary-utf8.txt", QByteArray("\xEF\xBB\xBF") + diary.toUtf8());
        Seed("ramdiary", "diary-utf8-nomark.txt", diary.toUtf8());
        // The NULs follow the text as single bytes, 512 of them, so the file holds many zero bytes
        // without being UTF-16.
        Seed("ramdiary", "diary-nul-padded.txt", CodePage::ToCp1251(diary) + QByteArray(512, '\0'));
        QByteArray stray = CodePage::ToCp1251(diary);
        // The byte goes in right after the first line feed, at the start of the second line. Code
        // page 1251 assigns no character to 0x98, which makes this text that is not clean 1251.
        stray.insert(stray.indexOf('\n') + 1, '\x98');
        Seed("ramdiary", "diary-0x98.txt", stray);
        // The same UTF-16 bytes as above without their two-byte mark: what tells the order is
        // where the zero bytes of the ASCII characters fall, second in a pair for LE and first for
        // BE.
        Seed("ramdiary", "diary-utf16le-nomark.txt", QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(diary)));
        Seed("ramdiary", "diary-utf16be-nomark.txt", QByteArray(QStringEncoder(QStringConverter::Utf16BE).encode(diary)));
        // A "№" another editor typed in 1251 into line 11 of a UTF-8 diary.
        QByteArray utf8Stray = diary.toUtf8();
        // "№" is the three bytes E2 84 96 in UTF-8 and the one byte B9 in 1251. B9 is a
        // continuation byte in UTF-8, so with no lead byte before it the text is no longer valid
        // UTF-8.
        utf8Stray.replace(QStringLiteral("№").toUtf8(), QByteArray("\xB9"));
        Seed("ramdiary", "diary-utf8-1251-byte.txt", utf8Stray);
        Seed("ramdiary", "diary-utf8-mark-1251-byte.txt", QByteArray("\xEF\xBB\xBF") + utf8Stray);
        // Capitals before "Ё" in 1251, ASCII otherwise: valid UTF-8 too.
        RecorderImage::TDiaryPatient ascii;
        // In 1251 "ЛЁ" is CB A8 and "НЁ" is CD A8. Each pair is a lead byte from C2 to DF followed
        // by a continuation byte, which is also one valid two-byte UTF-8 character. Another letter
        // in place of "Ё" could break that.
        ascii.Surname = QStringLiteral("ЛЁ");
        ascii.FirstName = QStringLiteral("НЁ");
        ascii.Patronymic.clear();
        ascii.Sex = QStringLiteral("m");
        ascii.HistNumber = QStringLiteral("4411");
        QStringList lookalike = RecorderImage::DiaryLines(ascii);
        lookalike[0] = QStringLiteral("Diary");
        lookalike[14] = QStringLiteral("10:30");
        Seed("ramdiary", "diary-1251-as-utf8.txt", CodePage::ToCp1251(lookalike.join(QStringLiteral("\r\n"))));
        // "ГЁ" is "è" in UTF-8: as plainly text both ways.
        lookalike[2] = QStringLiteral("ГЁ");
        Seed("ramdiary", "diary-1251-both.txt", CodePage::ToCp1251(lookalike.join(QStringLiteral("\r\n"))));
        // A short UTF-8 diary whose every line another editor ended with "№".
        QByteArray everyLine;
        // mid(0, 13) takes the first 13 lines, or fewer if there are fewer. Each is turned into
        // UTF-8 by itself before the byte B9 is added, since adding it to the QString would have
        // it encoded as well.
        for (const QString &line : RecorderImage::DiaryLines({}).mid(0, 13))
            everyLine += line.toUtf8() + "\xB9\r\n";
        Seed("ramdiary", "diary-utf8-1251-every-line.txt", everyLine);
        // Valid UTF-8 in other scripts, without a mark.
        for (const auto &[file, surname, name] : {std::tuple{"diary-greek.txt", "Παπαδοπούλου", "Ελένη"},
                                                  std::tuple{"diary-armenian.txt", "Պետրոսյան", "Անահիտ"}}) {
            RecorderImage::TDiaryPatient other;
            // The names in the table are UTF-8 bytes in plain char strings, so they must be
            // decoded as such before they go into the diary.
            other.Surname = QString::fromUtf8(surname);
            other.FirstName = QString::fromUtf8(name);
            other.Patronymic.clear();
            Seed("ramdiary", file, RecorderImage::DiaryLines(other).join(QStringLiteral("\r\n")).toUtf8());
        }
    }

    if (Step("memory_card", "a memory card's block and chunk files (blocks.dat, chunks.dat)")) {
        // Both files carry the same entries in the two layouts. The target reads each input under
        // either layout, so each file also serves as the wrong kind of input for the other reader.
        const std::vector<CalcDataWriter::TEntries> blocks = CalcDataWriter::SplitContent(content, 3);
        Seed("memory_card", "blocks.dat", CalcDataWriter::BlockFile(0x5EED00A1u, blocks));
        Seed("memory_card", "chunks.dat", CalcDataWriter::ChunkFile(0x5EED00A1u, blocks, 4096));
    }
}

void BpCards()
{
    if (Step({"bpmcard", "prescard_tables", "pres_card_summary", "card_head"},
             "blood-pressure cards of both recorders from the card builder (kx40.bpm, rt22m.bpm)")) {
        for (bool rt22m : {false, true}) {
            BpCardBuilder card = rt22m ? BpCardBuilder::Rt22mCard() : BpCardBuilder::Kx40Card();
            const QDateTime start(QDate(2026, 3, 1), QTime(9, 0));
            // Twelve measurements half an hour apart, each with values of its own: the first is
            // 118/76 with pulse 64 at 9:00, the last (i = 11) is 129/77 with pulse 75 at 14:30.
            for (int i = 0; i < 12; ++i)
                card.Records.push_back(
                    BpCardBuilder::Measurement(start.addSecs(i * 1800), 118 + i, 76 + i % 5, 64 + i));
            // 3000 seconds after the start is 9:50, between the second and third measurements, yet
            // the event stands last in the list: the records are not in order of time.
            card.Records.push_back(BpCardBuilder::Event(start.addSecs(3000), "Приём пищи"));
            const QByteArray xml = QByteArray::fromStdString(card.Xml());
            const char *name = rt22m ? "rt22m.bpm" : "kx40.bpm";
            for (const char *target : {"bpmcard", "prescard_tables", "pres_card_summary"})
                Seed(target, name, xml);
            // The cutting byte differs between the two cards: 0x40 cuts after 64 bytes and 0x9C
            // after 156, as long as the card is at least that long.
            Seed("card_head", rt22m ? "rt22m-card.bin" : "kx40-card.bin",
                 QByteArray(1, char(rt22m ? 0x9C : 0x40)) + xml);
        }
    }
    // The target cuts its input at the first line feed: the mask comes before it, the row sets
    // after it. The mask is passed through the parser first, so the seed holds a value the parser
    // itself gives.
    if (Step("presprint_settings", "the print settings' rows (rows.txt)"))
        Seed("presprint_settings", "rows.txt",
             QByteArray::number(ParsePresPrintMainConfig(QStringLiteral("255"))) + '\n'
                 + FormatPresPrintCorrConfig({1, 2, 3, 4, 5, 6}).toUtf8());
}

void Recordings()
{
    if (Step("raw_recording", "raw recordings of each variant from the recording writer (v4.raw, v5.raw, v6.raw)")) {
        // All three recordings carry the same id and differ in the format they are written in, so
        // each reaches its own branch of the reader.
        Seed("raw_recording", "v4.raw", RawRecordingWriter::V4File(false, 0x5EED00A1u, 3));
        Seed("raw_recording", "v5.raw", RawRecordingWriter::V5File(0x5EED00A1u, 3, 200, 400));
        Seed("raw_recording", "v6.raw", RawRecordingWriter::V6File(0x5EED00A1u, 3, 200, 400));
    }

    if (Step("voice_notes", "voice notes from the voice file writer (two-notes.wav)")) {
        VoiceFileWriter::TNoteFormat format;
        // Two notes with a block of audio between them. The three pieces of audio have different
        // lengths (800, 600 and 400), so a reader that takes one block's length for another's does
        // not get the same result.
        Seed("voice_notes", "two-notes.wav",
             VoiceFileWriter::NoteBlock(0x5EED00A1u, format, VoiceFileWriter::TestAudio(800, 1))
                 + VoiceFileWriter::AudioBlock(0x5EED00A1u, VoiceFileWriter::TestAudio(600, 2))
                 + VoiceFileWriter::NoteBlock(0x5EED00A1u, format, VoiceFileWriter::TestAudio(400, 3)));
    }

    if (Step("print_labels", "print labels as the labels' writer keeps them (two-labels.txt)")) {
        FullEcg::TPrintLabels labels;
        labels.Add(1200, QStringLiteral("Пароксизм"));
        labels.Add(86000, QStringLiteral("ST"));
        // Encoded as 1251 because the target decodes its input from that code page; UTF-8 bytes
        // would turn the first label's name into other letters.
        Seed("print_labels", "two-labels.txt", CodePage::ToCp1251(labels.Text()));
    }

    if (Step("proba_stream", "live test streams of each kind (pairs.bin, quads.bin, frames.bin)")) {
        // The target takes the first byte modulo 3 to choose the decoder, so the prefixes 0, 1 and
        // 2 send each stream to the decoder of its kind.
        Seed("proba_stream", "pairs.bin", QByteArray(1, '\0') + ProbaStream::LeadPairs(40));
        Seed("proba_stream", "quads.bin", QByteArray(1, '\1') + ProbaStream::LeadQuads(40, 200));
        Seed("proba_stream", "frames.bin", QByteArray(1, '\2') + ProbaStream::FramedEcg(20, 5));
    }
}

// ---- blood-pressure recorders ------------------------------------------

Kx40SimMeasurement Kx40Measurement(int i)
{
    Kx40SimMeasurement m;
    m.Hour = 8 + i;
    m.Sad = 118 + 7 * i;
    m.Dad = 76 + 3 * i;
    // Computed from the two pressures, so it must come after them: i = 0 gives (118 + 152) / 3 =
    // 90, i = 1 gives (125 + 158) / 3 = 94 in whole numbers.
    m.Mean = (m.Sad + 2 * m.Dad) / 3;
    m.Hr = 64 + i;
    m.Steps = Kx40RecorderSim::DefaultSteps(i);
    return m;
}

Rt22mSimMeasurement Rt22mMeasurement(int seed)
{
    Rt22mSimMeasurement m;
    // Half an hour further for each seed: seed 1 is 11:00:15 with 122 and 124, seed 2 is 11:30:15
    // with 123 and 125, so two blocks in one card can be told apart.
    m.When = QDateTime(QDate(2016, 5, 12), QTime(10, 30, 15)).addSecs(seed * 1800);
    m.OscSad = 121 + seed;
    m.KorSad = 123 + seed;
    m.Channels = Rt22mRecorderSim::StandardChannels(2, seed);
    return m;
}

void BpRecorders()
{
    // The first byte chooses the road: 0 a newer recorder's reply (command,
    // limit, then the bytes after the request), 1 the older recorder's
    // packets and step block, 2 a newer recorder's measurement block.
    const auto road = [](int r) { return QByteArray(1, char(r)); };
    if (Step("bplink_recorder", "both recorders' replies from the recorder simulators (reply-info.bin, "
                                "reply-slot.bin, kx40-0.bin, kx40-1.bin, rt22m-block.bin)")) {
        // Used twice: wrapped in a reply frame for road 0 and bare for road 2, so the same
        // measurement comes through the wire reader and straight to the block reader.
        const QByteArray block = Rt22mRecorderSim::MakeBlock(Rt22mMeasurement(1));
        // Laid out as road, command, limit, then the framed reply. The frame is built for the same
        // command as the one asked, and the 11 characters of the text are filled up with zeros to
        // 64 bytes.
        Seed("bplink_recorder", "reply-info.bin",
             road(0) + char(BpWire::kRt22mCmdInfo) + char(1)
                 + Rt22mRecorderSim::ReplyFrame(BpWire::kRt22mCmdInfo,
                                                QByteArray("RT-22M ABPM").leftJustified(64, '\0')));
        Seed("bplink_recorder", "reply-slot.bin",
             road(0) + char(BpWire::kRt22mCmdSlotSeries1) + char(0)
                 + Rt22mRecorderSim::ReplyFrame(BpWire::kRt22mCmdSlotSeries1, block));
        // The step block follows directly on the packets and is made with the same i that
        // Kx40Measurement uses for its Steps, so the two belong to one measurement.
        for (int i = 0; i < 2; ++i)
            Seed("bplink_recorder", i == 0 ? "kx40-0.bin" : "kx40-1.bin",
                 road(1) + Kx40RecorderSim::MeasurementPackets(Kx40Measurement(i)) + Kx40RecorderSim::DefaultSteps(i));
        Seed("bplink_recorder", "rt22m-block.bin", road(2) + block);
    }

    // The newer recorder's parameters as the wizard's tests program them:
    // the id, then the value.
    const auto param = [](uint8_t id, const QByteArray &value) { return QByteArray(1, char(id)) + value; };
    // This test leaves the function when the parameters are not wanted, so a step for another
    // target has to stand above it.
    if (!Step("bplink_settings", "the newer recorder's parameters (name.bin, sex.bin, day-night.bin, mode.bin, "
                                 "spec.bin, clock.bin)"))
        return;
    Seed("bplink_settings", "name.bin", param(Rt22mParams::kName, Rt22mParams::TextBlock(QStringLiteral("Сидоров"))));
    // The length is given because the value holds zero bytes: without it QByteArray would stop at
    // the first NUL and keep one byte instead of two. The same holds for the binary values below.
    Seed("bplink_settings", "sex.bin", param(Rt22mParams::kSex, QByteArray("\x02\x00", 2)));
    Seed("bplink_settings", "day-night.bin",
         param(Rt22mParams::kDayNight, QByteArray("\x06\x1E\x03\x00\x17\x00\x04\x00", 8)));
    Seed("bplink_settings", "mode.bin", param(Rt22mParams::kMeasMode, QByteArray("\x05\x00", 2)));
    Seed("bplink_settings", "spec.bin", param(Rt22mParams::kSpec2, QByteArray("\x01\x02\x03\x04\x09\x00", 6)));
    Seed("bplink_settings", "clock.bin",
         param(Rt22mParams::kClock, Rt22mParams::ClockValue(QDateTime(QDate(2015, 1, 2), QTime(3, 4, 5)))));
}

// The signals of a measurement as the charts get them: a newer recorder's
// block written into a card and the card loaded, laid out as the target
// reads them (rates, marks, envelope, then each sample's pressure and
// pulsation in one word).
void BpSignals(const QString &work)
{
    if (!Step("bp_signals", "a card written from two RT-22M measurement blocks (signals.bpm), read back by the card "
                            "reader"))
        return;
    TBpRecorderData data;
    data.ChosenType = brtRt22m;
    // Two measurements, to match the two seeds that the loop over the records can write.
    for (int seed = 1; seed <= 2; ++seed)
        data.MeasurementList << Rt22mRecorderSim::MakeBlock(Rt22mMeasurement(seed));
    TRegAdDescription page;
    page.ExamDate = QDate(2016, 5, 12);
    page.ExamTime = QTime(10, 0);
    const QString file = work + QStringLiteral("/signals.bpm");
    TPresCardDocument doc;
    try {
        PresCardWriter::WritePresCardXml(file, PresCardWriter::FillDescriptionList(page), 3, data, TConfigFile());
    } catch (...) {
    }
    // A throw from the writer is caught above without a word and is left for this check: in the
    // new scratch folder a card that was never written does not load.
    if (!doc.LoadPresCard(file) || doc.RecordList.empty()) {
        std::fprintf(stderr, "the card with signals was not made\n");
        g_failed = true;
        return;
    }
    int made = 0;
    for (const auto &record : doc.RecordList) {
        const TAdDataRecord &d = record->Data;
        // Records without a pressure signal are passed over and not counted in made, so the seeds
        // are numbered by the records that carry one.
        if (d.Pressure.empty())
            continue;
        QByteArray in;
        // Adds one value as four bytes in the byte order of the machine the maker runs on.
        // Everything after this goes through it, so the input is a row of 32-bit words.
        const auto put = [&in](int32_t v) { in.append(reinterpret_cast<const char *>(&v), 4); };
        for (int32_t rate : {d.PressureRate, d.PulsationRate, d.KorotkoffRate, d.AccelRate, d.MarkRate, d.BellRate,
                             d.BatteryRate})
            put(rate);
        // The count goes out before its entries and is cut to 63 first, so the count written and
        // the number of entries that follow agree. The envelope and the samples below keep the
        // same rule with 31 and 299.
        const size_t marks = std::min<size_t>(d.Marks.size(), 63);
        put(int32_t(marks));
        for (size_t i = 0; i < marks; ++i) {
            put(d.Marks[i].Kind);
            put(d.Marks[i].Position);
        }
        const size_t bell = std::min<size_t>(d.Bell.size(), 31);
        put(int32_t(bell));
        for (size_t i = 0; i < bell; ++i) {
            int32_t amplitude = 0;
            // The amplitude is passed on bit for bit, as the four bytes of the float, while the
            // pressure beside it is written as a whole number of 1/128 units: 120.5 becomes 15424.
            std::memcpy(&amplitude, &d.Bell[i].Amplitude, 4);
            put(amplitude);
            put(int32_t(d.Bell[i].Pressure * 128.0f));
            put(d.Bell[i].Position);
        }
        const size_t samples = std::min<size_t>(d.Pressure.size(), 299);
        put(int32_t(samples));
        for (size_t i = 0; i < samples; ++i) {
            // The pulsation may be shorter than the pressure; the samples it lacks are taken as 0,
            // so the pressure alone sets the number of words.
            const float pulsation = i < d.Pulsation.size() ? d.Pulsation[i] : 0.0f;
            // Pulsation goes in the high half as a signed number, pressure in the low half as an
            // unsigned one, both in 1/128 units: -0.5 and 100 give 0xFFC0 and 0x3200, the word
            // 0xFFC03200. Going through int16_t keeps the sign, since turning a negative float
            // straight into an unsigned type is undefined. The pressure must therefore lie from 0
            // to below 512.
            put(int32_t((uint32_t(uint16_t(int16_t(pulsation * 128.0f))) << 16)
                        | uint16_t(d.Pressure[i] * 128.0f)));
        }
        Seed("bp_signals", made == 0 ? "record-1.bin" : "record-2.bin", in);
        if (++made == 2)
            break;
    }
    // A card can load and still have no record with a pressure signal; without this test the run
    // would end well with no seed written.
    if (made == 0) {
        std::fprintf(stderr, "the card's records carry no signals\n");
        g_failed = true;
    }
}

// ---- ECG recorders -------------------------------------------------------

// A USB port that passes everything to the simulated recorder and keeps what
// it answered, in order.
class TRecordingFtdi : public TFtdiPort
{
public:
    // Keeps references to both, so the simulator and the buffer must outlive the port. The device
    // owns the port, which is why EcgRecorderReplies declares them before the device.
    TRecordingFtdi(TFtdiRecorderSim &sim, QByteArray &heard) : Sim(sim), Heard(heard) {}
    bool DeviceCount(uint32_t &count) override { return Sim.DeviceCount(count); }
    bool Description(int index, QByteArray &text) override { return Sim.Description(index, text); }
    bool OpenByIndex(int index) override { return Sim.OpenByIndex(index); }
    void Reset() override { Sim.Reset(); }
    void SetTimeouts(int r, int w) override { Sim.SetTimeouts(r, w); }
    void SetLatencyTimer(int ms) override { Sim.SetLatencyTimer(ms); }
    void SetTransferSize(int in, int out) override { Sim.SetTransferSize(in, out); }
    bool QueueStatus(uint32_t &received) override { return Sim.QueueStatus(received); }
    bool ReadData(uint8_t *buffer, uint32_t count, uint32_t &got) override
    {
        const bool ok = Sim.ReadData(buffer, count, got);
        // Keeps the bytes delivered (got), not the number asked for, and none from a failed read,
        // so the record is what the link has really seen.
        if (ok)
            Heard.append(reinterpret_cast<const char *>(buffer), qsizetype(got));
        return ok;
    }
    bool WriteData(const uint8_t *data, uint32_t count, uint32_t &sent) override
    {
        return Sim.WriteData(data, count, sent);
    }
    void CloseDevice() override { Sim.CloseDevice(); }

private:
    TFtdiRecorderSim &Sim;
    QByteArray &Heard;
};

// The same for the memory monitor's serial line.
class TRecordingCom : public TComBytePort
{
public:
    // Takes over the simulator's port and closes it with its own end; the buffer is borrowed and
    // must outlive this object.
    TRecordingCom(std::unique_ptr<TComBytePort> port, QByteArray &heard) : Port(std::move(port)), Heard(heard) {}
    int Open(const QString &name) override { return Port->Open(name); }
    bool IsOpen() const override { return Port->IsOpen(); }
    void Close() override { Port->Close(); }
    int Read(uint8_t *buffer, int count, int &received) override
    {
        const int r = Port->Read(buffer, count, received);
        // Goes by the bytes received and not by the return code, so bytes that come along with a
        // nonzero code are kept too.
        if (received > 0)
            Heard.append(reinterpret_cast<const char *>(buffer), received);
        return r;
    }
    int Write(const uint8_t *data, int count, int &sent) override { return Port->Write(data, count, sent); }
    bool TransmitImmediate(uint8_t c) override { return Port->TransmitImmediate(c); }
    bool InQueue(uint32_t &count) override { return Port->InQueue(count); }
    uint64_t BytesReceived() const override { return Port->BytesReceived(); }

private:
    std::unique_ptr<TComBytePort> Port;
    QByteArray &Heard;
};

// What each simulated recorder answers to the exchanges the target runs, in
// the order the link reads it: the target gives the same bytes to each link.
// The target's line has every byte there at once, so the purge after opening
// the USB and COM links drains two 256-byte reads first: a recorder left
// sending its live stream puts them there before the replies.
void EcgRecorderReplies(const QByteArray &image)
{
    const QByteArray leftStreaming(2 * 256, char(0x5A));
    if (Step("ecg_recorder_replies",
             "the USB link's exchanges with the simulated recorder, read by the link (usb.bin)")) {
        QByteArray heard;
        TSimLinkClock clock;
        TFtdiRecorderSim sim(image, clock);
        {
            // The device lives in a scope of its own, so it is gone before the seed is put
            // together and heard can no longer grow.
            TFtdiDevice usb(nullptr, [&] { return std::make_unique<TRecordingFtdi>(sim, heard); }, clock);
            usb.LoadDriver(2);
            usb.Open(0);
            QString name;
            // From here on the calls and their arguments must stay the same as in the target's USB
            // part, in the same order. The replies are one row of bytes without marks between
            // them, so a call added or moved on one side would have the target read each later
            // reply in the wrong place.
            IdentifyUsbRecorder(usb, name);
            std::vector<uint8_t> buf(4096);
            UsbReadMemory(usb, 0x7FFC, buf.data(), 2);
            UsbSelectBank(usb, 3);
            UsbReadBlock(usb, 0x8001, buf.data(), 4095);
            UsbStartLiveTest(usb);
            usb.Purge();
        }
        Seed("ecg_recorder_replies", "usb.bin", leftStreaming + heard);
    }
    if (Step("ecg_recorder_replies",
             "the Bluetooth link's exchanges with the simulated recorder, read by the link (bluetooth.bin)")) {
        QByteArray heard;
        TSimLinkClock clock;
        TBthRecorderSim sim(clock);
        // Block 258 is the one command 5 asks for below; it is given 0x7F00 bytes of the image
        // from 0x8000 and must be in place before the exchanges start.
        sim.Blocks[258] = image.mid(0x8000, 0x7F00);
        TBthLink link(sim, clock, BthWorkerTimes(15));
        if (link.Connect(sim.Address, QStringLiteral("Microsoft"), true, QStringLiteral("4821"))) {
            // Heard from here on: the connection is no reply.
            const auto pass = sim.OnData;
            // The link's own handler is kept and called after the bytes are noted: put in its
            // place alone, this one would leave the link without its replies.
            sim.OnData = [&heard, pass](const uint8_t *data, int count) {
                heard.append(reinterpret_cast<const char *>(data), count);
                if (pass)
                    pass(data, count);
            };
            QByteArray payload;
            for (uint8_t command = 1; command <= 7; ++command)
                link.Exchange(command, command == 5 ? 258u : 0u, command % 2 == 1 || command == 7, &payload);
        }
        // Nothing is put before these replies, as the target does not purge the Bluetooth link.
        Seed("ecg_recorder_replies", "bluetooth.bin", heard);
    }
    if (Step("ecg_recorder_replies",
             "the serial link's exchanges with the simulated recorder, read by the link (com.bin)")) {
        QByteArray heard;
        FastPortClock portClock{std::chrono::milliseconds(2), std::chrono::microseconds(1000)};
        TSimLinkClock clock{40};
        TComRecorderSim sim(image);
        {
            // The device owns the recording port, and through it the simulator's port, so all of
            // it is closed at the end of this scope while the simulator still stands.
            TComVornDevice com(std::make_unique<TRecordingCom>(sim.MakePort(&portClock), heard), clock);
            sim.HoldClock(portClock);
            // Tells the simulator each time the link's clock moves on, as its waits run on
            // simulated time and not on the real one.
            clock.OnAdvance.push_back([&sim](int64_t) { sim.HostPaused(); });
            sim.Start();
            if (com.Open(sim.SlavePath()) == 0) {
                com.Purge();
                com.Identify();
                std::vector<uint8_t> buf(600);
                com.ReadBlock(0x7F00, buf.data(), 600);
                // The target takes its bank from the length of its input, which is not known here
                // before the replies are gathered, so a fixed bank stands in this place.
                com.SelectBank(3);
                com.StartProbaStream();
                com.StopStream();
            }
        }
        // The callback holds a reference to sim, which is declared after the clock and so is
        // destroyed before it; dropping the callback leaves the clock nothing that points to it.
        clock.OnAdvance.clear();
        Seed("ecg_recorder_replies", "com.bin", leftStreaming + heard);
    }
}

// The read-out's look at a recorder: its directory (first byte odd), and the
// blocks a Bluetooth read-out brings (first byte even), which the target
// parts at each 0xFE: the blocks' own bytes of that value are moved off it.
void RecorderReadout(const RecorderImage::TRecorderContent &content, const QByteArray &image)
{
    if (!Step("recorder_readout", "a recorder's directory and Bluetooth blocks (directory.bin, bluetooth-blocks.bin)"))
        return;
    // The odd first byte leads the target to its directory branch, which copies these bytes back
    // into an empty image at the same place, 0x7F00.
    Seed("recorder_readout", "directory.bin", QByteArray(1, '\x01') + image.mid(0x7F00, TRecorderDirectory::Size));
    QByteArray blocks(1, '\0');
    const std::vector<CalcDataWriter::TEntries> entries = CalcDataWriter::SplitContent(content, 3);
    for (size_t i = 0; i < entries.size(); ++i) {
        QByteArray block = CalcDataWriter::Block(0x5EED00A1u, entries[i]);
        // Starts behind the table, so the table's bytes stay as they were written. A byte is
        // swapped for another and not removed, so the block keeps its length and whatever lies
        // after it keeps its place.
        for (qsizetype at = ReadDevice::BthTableOffset + ReadDevice::BthTableSize; at < block.size(); ++at)
            if (uint8_t(block[at]) == 0xFE)
                block[at] = char(0xFD);
        // The parting byte stands between blocks, not before the first or after the last: three
        // blocks take two of them. One at either end would give the target an empty block to
        // store.
        if (i > 0)
            blocks += char(0xFE);
        blocks += block;
    }
    Seed("recorder_readout", "bluetooth-blocks.bin", blocks);
}

void ShellInputs()
{
    if (Step("instance_request", "requests of a later start (open.bin, front.bin)")) {
        // Both kinds of request are built by the same function the target uses to rebuild a frame:
        // one with a path holding letters outside ASCII, one with an empty path.
        Seed("instance_request", "open.bin",
             InstanceRequestFrame(2, QStringLiteral("/home/doctor/Ёлкин П.С..vorn")));
        Seed("instance_request", "front.bin", InstanceRequestFrame(1, QString()));
    }
    // The seed is the bytes of this literal as they stand, with CR LF line ends; the patient's
    // name is given as its UTF-8 bytes.
    if (Step("launch_file", "a host's launch file (open.ini)"))
        Seed("launch_file", "open.ini",
             "[Context]\r\nSignature=Vorntact\r\nModality=Vorn\r\nDirectory=/home/doctor/exams\r\n"
             "Operation=Open\r\nExistingFilePrefix=P102\r\nUseFileRevision=r0\r\nFileExtension=.vorn\r\n"
             "ReadOnly=0\r\n[Patient]\r\nName=\xd0\x81\xd0\xbb\xd0\xba\xd0\xb8\xd0\xbd\r\n");
    if (Step("settings_file", "the default settings as the program writes them (defaults.ini)")) {
        // Left as constructed, so the seed follows the program's defaults whenever they change.
        const TConfigFile defaults;
        Seed("settings_file", "defaults.ini", SettingsToBytes(defaults));
    }
}

// What the program leaves in its list of its own files: temporaries, a
// placeholder whose file was never seen, an extraction folder, a card
// set's save cut off between its renames, and notes of edits not yet told.
void OwnFilesLists()
{
    // No Step is asked here: the lists are built in memory on each run, and Seed alone decides
    // whether they are written.
    OwnFiles::TList list;
    list.Entries.push_back({OwnFiles::Temporary, "/home/doctor/exams", "card.vorn.~newAb12Cd", true, 1311768});
    list.Entries.push_back({OwnFiles::Placeholder, "/mnt/share", "Ёлкин (сохранено).vorn", false, 0});
    list.Entries.push_back({OwnFiles::Folder, "/tmp", "VornDesk-mail-20261216-AbCdEf", true, 42});
    OwnFiles::TSave save{3, true, {}};
    // The members are filled by position, so a field added to or moved in the struct shifts the
    // values here. These two have a temporary and a backup with a number each; the third below has
    // neither.
    save.Members.push_back({"/home/doctor/exams", "P102.ecg", false, true, 900, "P102.ecg.~newQwErTy", true, 901,
                            "P102.ecg.~old1kz9", true, 900});
    save.Members.push_back({"/home/doctor/exams", "P102.inf", false, true, 902, "P102.inf.~newAsDfGh", true, 903,
                            "P102.inf.~old2x", true, 902});
    save.Members.push_back({"/home/doctor/exams", "P102.lbs", true, false, 0, {}, false, 0, {}, false, 0});
    for (OwnFiles::TMember &m : save.Members) {
        // Both seals are taken from TempKnown, so a member whose temporary is not known gets
        // neither; the sizes and times are set for every member alike.
        m.TempSealed = m.BackupSealed = m.TempKnown;
        m.TempSize = 4096;
        m.TempTime = 1765900000123456789ull;
        m.BackupSize = 2048;
        m.BackupTime = 1765800000000000000ull;
    }
    list.Saves.push_back(save);
    list.Notes.push_back({1, OwnFiles::NotCarried, "/mnt/share/X (сохранено).vorn", "/mnt/share/X (сохранено).raw",
                          "/mnt/share/X.raw"});
    list.Notes.push_back({2, OwnFiles::KeptAside, "/home/doctor/Mail/received.vorn",
                          "/home/doctor/Иванов (сохранено).bpm", {}});
    list.Notes.push_back({3, OwnFiles::Unrecognised, {}, "/home/doctor/exams/P102.inf.~newAsDfGh", {}});
    list.Notes.push_back({4, OwnFiles::NotBack, "/home/doctor/exams/P102.ecg", "/home/doctor/exams/.~sweep-0a1b2c3d4e5f",
                          {}});
    // Format takes the list as it stands at this point: three entries, one save of three members
    // and the notes 1 to 4.
    Seed("own_files_list", "cut-off-set.list", OwnFiles::Format(list));
    list.Notes.push_back({5, OwnFiles::NotesNotCarried, "/mnt/share/X (сохранено).vorn", "/mnt/share/X (сохранено).wav",
                          "/mnt/share/X.wav"});
    list.Notes.push_back({6, OwnFiles::CutOff, "/home/doctor/exams/P102.ecg",
                          "Программа была прервана во время сохранения файлов карты:", {}});
    list.Saves.front().Swept = true;
    OwnFiles::TList one;
    one.Saves.push_back({1, false, {{"/mnt/share", "X (сохранено).vorn", true, false, 0, "X.~newZz", true, 7, {}, false, 0}}});
    // Its temporary's digest listed before it was sealed.
    one.Saves.back().Members.back().TempDigest = QByteArray::fromHex("0123456789abcdef0123456789abcdef");
    one.Saves.back().Members.back().TempWhole = 5120;
    Seed("own_files_list", "save-beside.list", OwnFiles::Format(one));
    // A list without entries, saves or notes is an input of its own: it must be read back as an
    // empty list and not as a failure.
    Seed("own_files_list", "empty.list", OwnFiles::Format({}));
}

} // namespace

// Runs the makers one after another and returns 2 for a wrong call, 1 when there is no scratch
// folder or something failed on the way, and 0 otherwise. The makers do not use each other's
// results, so their order can be changed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER [TARGET]\n", argv[0]);
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    // Set before the first maker runs, as Wanted reads it in each step; left empty, it lets every
    // target through.
    if (argc == 3)
        g_only = QString::fromLocal8Bit(argv[2]);
    // Holds the cards and the archive that are written just to be read back, and is removed with
    // them when main ends. The seeds themselves go under g_root.
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    EcgCards(work.path());
    // The image is built once for both targets and not at all when neither is wanted. MakeContent
    // gets the same arguments as in EcgCards, so the recorder's replies and the cards rest on the
    // same recording.
    if (Wanted("ecg_recorder_replies") || Wanted("recorder_readout")) {
        const RecorderImage::TRecorderContent content = RecorderImage::MakeContent(30, 2, 1);
        const QByteArray image = RecorderImage::BuildImage(content.Streams());
        EcgRecorderReplies(image);
        RecorderReadout(content, image);
    }
    BpCards();
    BpRecorders();
    BpSignals(work.path());
    Recordings();
    ShellInputs();
    OwnFilesLists();
    return g_failed ? 1 : 0;
}
