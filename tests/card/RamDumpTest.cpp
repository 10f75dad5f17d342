// Memory dumps: placement by size, the recorder directory and its bounds,
// cutting the eight streams, and the whole dump-to-card path.
#include "card/RamDump.h"
#include "card/RecorderDirectory.h"
#include "RecorderImage.h"
#include "TestPaths.h"
#include "card/XmlCardFile.h"

#include "Common/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <functional>
#include <gtest/gtest.h>

using namespace RecorderImage;

namespace {

QByteArray SmallImage()
{
    return BuildImage(MakeContent(20, 5, 11).Streams());
}

int Cut(const QByteArray &image, TRecorderStreams &streams, QString *error = nullptr)
{
    TRamDump dump;
    EXPECT_TRUE(dump.LoadBytes(DumpFromImage(image, SmallDumpFrom0)));
    const int r = dump.CutRecorderStreams(streams);
    if (error)
        *error = dump.LastError;
    return r;
}

} // namespace

TEST(RamDump, SizeDecidesPlacement)
{
    const QByteArray image = SmallImage();
    const TRecorderStreams expected = MakeContent(20, 5, 11).Streams();
    for (qint64 size : {SmallDumpFrom6000, LargeDumpFrom6000, SmallDumpFrom0, LargeDumpFrom0}) {
        const QString path = TestPaths::ScratchDir() + QStringLiteral("/dump.ram");
        ASSERT_TRUE(WriteFile(path, DumpFromImage(image, size)));
        TRamDump dump;
        ASSERT_TRUE(dump.LoadFile(path)) << dump.LastError.toStdString();
        EXPECT_EQ(dump.Image().size(), 0x200000);
        TRecorderStreams s;
        ASSERT_EQ(dump.CutRecorderStreams(s), 0) << dump.LastError.toStdString();
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(s[i], expected[i]) << "size " << size << " stream " << i;
    }
    EXPECT_EQ(TRamDump::ImageOffsetForSize(557056), 0);
    EXPECT_EQ(TRamDump::ImageOffsetForSize(532480), 0x6000);

    TRamDump bad;
    const QString path = TestPaths::ScratchDir() + QStringLiteral("/odd.ram");
    ASSERT_TRUE(WriteFile(path, QByteArray(600000, 0)));
    EXPECT_FALSE(bad.LoadFile(path));
    EXPECT_EQ(bad.LastError, QStringLiteral("Неверный размер RAM-файла\nУказан неправильный файл или файл поврежден"));
    EXPECT_FALSE(bad.LoadFile(path + QStringLiteral(".missing")));
    EXPECT_EQ(bad.LastError, QStringLiteral("Невозможно открыть RAM-файл\nфайл или папка не найдены"));
}

TEST(RecorderDirectory, AreaOffsetsAndLengths)
{
    struct Case { int s, e, a, z; qint64 offset, length; };
    const Case cases[] = {
        {2, 3, 0xF000, 0x9000, 0x1F000, 0x2000},
        {2, 2, 0x9000, 0xA000, 0x19000, 0x1000},
        {1, 3, 0xC000, 0xFFFF, 0x14000, 0x14000},           // last byte of the window counts
        {1, 3, 0xC000, 0x9000, 0x14000, 0x4000 + 0x8000 + 0x1000},
        {0, 0, 0x7000, 0x7010, 0x7000, 0x10},                // fixed memory
        {4, 4, 0xA000, 0x9000, 0x2A000, -0x1000},            // damaged: reversed
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TRecorderDirectory::AreaOffset(c.s, c.a), c.offset);
        EXPECT_EQ(TRecorderDirectory::AreaLength(c.s, c.e, c.a, c.z), c.length);
    }
}

TEST(RamDump, DirectoryRules)
{
    struct Case {
        const char *what;
        std::function<void(QByteArray &)> edit;
        int result;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"heart-rate entry ends the directory", [](QByteArray &im) { SetDirectoryEnd(im, 4); }, 1,
         "Нет данных для считывания (HR)"},
        {"heart-rate area empty", [](QByteArray &im) { SetDirectoryEntry(im, 4, 3, 3, 0x9000, 0x9000); }, 1,
         "Нет данных для считывания (HR)"},
        {"end bank byte 0xFF", [](QByteArray &im) { im[DirectoryAddress + 6 * 4 + 1] = char(0xFF); }, 1,
         "Нет данных для считывания (HR)"},
        {"no area holds data",
         [](QByteArray &im) {
             for (int i = 0; i < 8; ++i)
                 SetDirectoryEntry(im, i, 1, 1, 0x9000, i == 4 ? 0x8000 : 0x9000);
         },
         2, "Нет данных для считывания (TBL)"},
        {"eight banked areas", [](QByteArray &im) { SetDirectoryEntry(im, 7, 20, 20, 0x8000, 0x8100); }, 3,
         "Таблица данных повреждена"},
        {"six consistent areas", [](QByteArray &im) { SetDirectoryEntry(im, 2, 3, 2, 0x8000, 0x8100); }, 3,
         "Таблица данных повреждена"},
        {"seven areas, no INF", [](QByteArray &im) { SetDirectoryEnd(im, 7); }, 0, ""},
        {"INF in fixed memory (as built)", [](QByteArray &) {}, 0, ""},
    };
    for (const Case &c : cases) {
        QByteArray image = SmallImage();
        c.edit(image);
        TRecorderStreams s;
        QString error;
        EXPECT_EQ(Cut(image, s, &error), c.result) << c.what;
        EXPECT_EQ(error, QString::fromUtf8(c.message)) << c.what;
        if (c.result == 0)
            EXPECT_EQ(s[TRecorderStreams::INF].isEmpty(), std::string(c.what) == "seven areas, no INF") << c.what;
        else
            for (int i = 0; i < 8; ++i)
                EXPECT_TRUE(s[i].isEmpty()) << c.what;
    }
}

// Areas that the consistency count lets through (the SGN entry is always
// counted, an INF entry in fixed memory never is) but whose extent is
// negative or reversed would be copied from outside the image: they are
// refused as a damaged table.
TEST(RamDump, DamagedAreasAreRefused)
{
    struct Case { const char *what; int entry, s, e, a, z; };
    const Case cases[] = {
        {"SGN reversed in one bank", 6, 2, 2, 0xA000, 0x9000},
        {"SGN start bank after end bank", 6, 5, 2, 0x9000, 0x9000},
        {"SGN ending below the bank window", 6, 2, 3, 0xF000, 0x1000},
        {"INF reversed in fixed memory", 7, 0, 0, 0x7000, 0x10},
        {"INF start bank after end bank", 7, 3, 1, 0x1000, 0x2000},
    };
    for (const Case &c : cases) {
        QByteArray image = SmallImage();
        SetDirectoryEntry(image, c.entry, c.s, c.e, c.a, c.z);
        TRecorderStreams s;
        QString error;
        EXPECT_EQ(Cut(image, s, &error), 3) << c.what;
        EXPECT_EQ(error, QStringLiteral("Таблица данных повреждена")) << c.what;
    }
    // The highest bank's window is still inside the image.
    QByteArray image = SmallImage();
    SetDirectoryEntry(image, 6, 31, 31, 0x8000, 0xFFFF);
    TRecorderStreams s;
    EXPECT_EQ(Cut(image, s), 0);
    EXPECT_EQ(s[TRecorderStreams::SGN].size(), 0x7FFF);

    // The read-out asks the same parser about every entry it will read.
    image = SmallImage();
    SetDirectoryEntry(image, 8, 4, 4, 0xA000, 0x9000);
    SetDirectoryEnd(image, 9);
    TRecorderDirectory dir;
    ASSERT_TRUE(dir.ParseImage(image));
    EXPECT_EQ(dir.EntryCount(), 9);
    EXPECT_TRUE(dir.AreasInsideImage(8));
    EXPECT_FALSE(dir.AreasInsideImage(9));
}

TEST(RamDump, DirectoryAddressAnywhereInFixedMemory)
{
    QByteArray image = SmallImage();
    // Move the directory to the very end of the 16-bit space.
    image.replace(0xFFA0, 96, image.mid(DirectoryAddress, 96));
    image.replace(DirectoryAddress, 96, QByteArray(96, char(0xFF)));
    SetDirectoryAddress(image, 0xFFA0);
    TRecorderDirectory dir;
    ASSERT_TRUE(dir.ParseImage(image));
    EXPECT_EQ(dir.DirectoryAddress(), 0xFFA0);
    EXPECT_EQ(dir.EntryCount(), 8);
    SetDirectoryAddress(image, 0xFFFF); // directory bytes run into bank memory, still inside
    EXPECT_TRUE(dir.ParseImage(image));
}

TEST(RamDump, DiaryPrefillsThePatient)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 30, 0));
    auto diary = [](std::initializer_list<std::pair<int, const char *>> lines) {
        QStringList l;
        for (int i = 0; i < 105; ++i)
            l << QString();
        for (const auto &p : lines)
            l[p.first] = QString::fromUtf8(p.second);
        return l;
    };
    const TRamCardPatient p = PatientFromDiary(
        diary({{1, "Ёлкина"}, {2, ""}, {3, "Анна "}, {4, "Женский"}, {5, "47"}, {6, "165"}, {7, "60"}, {10, "№ 12/3"},
               {12, "13.12.2026 10.05.00"}}),
        now);
    EXPECT_EQ(p.Name, QStringLiteral("Ёлкина Анна"));
    EXPECT_FALSE(p.Male);
    EXPECT_EQ(p.Age, QStringLiteral("47"));
    EXPECT_EQ(p.Height, QStringLiteral("165"));
    EXPECT_EQ(p.Weight, QStringLiteral("60"));
    EXPECT_EQ(p.HistNumber, QStringLiteral("№ 12/3"));
    EXPECT_EQ(p.ExamDate, QDate(2026, 12, 13));
    EXPECT_EQ(p.ExamTime, QTime(10, 5, 0));

    struct Sex { const char *line; bool male; };
    for (const Sex &s : {Sex{"", true}, Sex{"м", true}, Sex{"Муж", true}, Sex{"male", true}, Sex{"M", true},
                         Sex{"ж", false}, Sex{"female", false}})
        EXPECT_EQ(PatientFromDiary(diary({{4, s.line}}), now).Male, s.male) << s.line;

    struct Stamp { const char *line; QDate date; QTime time; };
    const Stamp stamps[] = {
        {"13-12-26 10:05", QDate(2026, 12, 13), QTime(10, 5)},
        {"01/02/2025 23:59:59", QDate(2025, 2, 1), QTime(23, 59, 59)},
        {"когда-то никогда", now.date(), now.time()},
        {"13.12.2026", now.date().addDays(-1), QTime(10, 0)},
        {"", now.date().addDays(-1), QTime(10, 0)},
    };
    for (const Stamp &s : stamps) {
        const TRamCardPatient q = PatientFromDiary(diary({{12, s.line}}), now);
        EXPECT_EQ(q.ExamDate, s.date) << s.line;
        EXPECT_EQ(q.ExamTime, s.time) << s.line;
    }
}

TEST(RamDump, DiaryFileBesideTheDump)
{
    const QString dir = TestPaths::ScratchDir();
    const TRamDiary none = LoadRamDiary(dir + QStringLiteral("/none.ram"));
    EXPECT_FALSE(none.Exists);
    EXPECT_TRUE(none.Lines.isEmpty());
    EXPECT_TRUE(none.Error.isEmpty());
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/rec.txt"), QByteArray("x\r\n\xD1\xE8\xE4\xEE\xF0\xEE\xE2\r\n")));
    const TRamDiary diary = LoadRamDiary(dir + QStringLiteral("/rec.ram"));
    EXPECT_TRUE(diary.Exists);
    EXPECT_TRUE(diary.Error.isEmpty());
    ASSERT_EQ(diary.Lines.size(), 105);
    EXPECT_EQ(diary.Lines[1], QStringLiteral("Сидоров"));
    EXPECT_EQ(diary.Lines[2], QString());
}

namespace {

// A diary's text in the bytes each writer gives it: Notepad's "Юникод"
// (UTF-16 LE) and its big-endian and UTF-8 kinds, each with its mark, and
// the recorder software's 1251 without one.
struct TDiaryEncoding {
    const char *Name;
    QByteArray Mark;
    std::function<QByteArray(const QString &)> Encode;
};

const TDiaryEncoding kDiaryEncodings[] = {
    {"UTF-16 LE", QByteArray("\xFF\xFE"), [](const QString &t) { return QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(t)); }},
    {"UTF-16 BE", QByteArray("\xFE\xFF"), [](const QString &t) { return QByteArray(QStringEncoder(QStringConverter::Utf16BE).encode(t)); }},
    {"UTF-8", QByteArray("\xEF\xBB\xBF"), [](const QString &t) { return t.toUtf8(); }},
    {"1251", QByteArray(), [](const QString &t) { return CodePage::ToCp1251(t); }},
};

} // namespace

// A diary is read in the encoding its byte-order mark names, as 1251
// without one: every kind gives the same lines and the same patient, also
// when only the head of a large one is read (cut inside a character).
TEST(RamDump, ADiaryIsReadInTheEncodingItsMarkNames)
{
    const QString dir = TestPaths::ScratchDir();
    QStringList written(13);
    written[1] = QStringLiteral("Смирнова");
    written[2] = QStringLiteral("Ольга");
    written[3] = QStringLiteral("Петровна");
    written[4] = QStringLiteral("Женский");
    written[5] = QStringLiteral("47");
    written[6] = QStringLiteral("168");
    written[7] = QStringLiteral("61");
    written[10] = QStringLiteral("Ё-2026/14");
    written[12] = QStringLiteral("31.12.2026 23:59");
    const QString text = written.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QStringList expected = written;
    while (expected.size() < kRamDiaryLines)
        expected << QString();
    const QDateTime now(QDate(2027, 1, 5), QTime(8, 0));
    for (const TDiaryEncoding &e : kDiaryEncodings) {
        SCOPED_TRACE(e.Name);
        ASSERT_TRUE(WriteFile(dir + QStringLiteral("/d.txt"), e.Mark + e.Encode(text)));
        const TRamDiary diary = LoadRamDiary(dir + QStringLiteral("/d.ram"));
        EXPECT_TRUE(diary.Error.isEmpty()) << diary.Error.toStdString();
        EXPECT_EQ(diary.Lines, expected);
        const TRamCardPatient p = PatientFromDiary(diary.Lines, now);
        EXPECT_EQ(p.Name, QStringLiteral("Смирнова Ольга Петровна"));
        EXPECT_FALSE(p.Male);
        EXPECT_EQ(p.Height, QStringLiteral("168"));
        EXPECT_EQ(p.HistNumber, QStringLiteral("Ё-2026/14"));
        EXPECT_EQ(p.ExamDate, QDate(2026, 12, 31));
        EXPECT_EQ(p.ExamTime, QTime(23, 59));

        // Past the bound, the head's last character may be cut in two.
        QByteArray large = e.Mark + e.Encode(text);
        const QByteArray event = e.Encode(QStringLiteral("23:15 Лёг спать\r\n"));
        while (large.size() <= kRamDiaryMaxBytes + 1)
            large += event;
        ASSERT_TRUE(WriteFile(dir + QStringLiteral("/d.txt"), large));
        const TRamDiary head = LoadRamDiary(dir + QStringLiteral("/d.ram"));
        EXPECT_TRUE(head.Error.isEmpty()) << head.Error.toStdString();
        EXPECT_FALSE(head.Notice.isEmpty());
        ASSERT_GT(head.Lines.size(), 13);
        EXPECT_EQ(head.Lines.mid(0, 13), written);
        EXPECT_EQ(head.Lines.last(), QStringLiteral("23:15 Лёг спать"));
    }
}

// Every diary a clinic's editors write fills the fields as it was written,
// or is told with its line: UTF-8 with and without its mark (Notepad's
// default), UTF-16 without a mark in either byte order, UTF-16 whose head the
// bound cuts between the halves of a pair, 1251 an editor padded with NULs,
// and 1251 holding the one byte it has no character for. A UTF-8 diary into
// which another editor typed a 1251 "№" (at its start, in line 11, as its
// last byte) is told with that line and byte, not read whole as 1251 (nor
// blamed on the UTF-8 "И" of "Ильич", whose second byte is 1251's 0x98); so
// is marked UTF-8 with such a byte, and UTF-16 without a mark holding half a
// pair.
TEST(RamDump, EveryDiaryFillsTheFieldsAsWrittenOrIsTold)
{
    const QString dir = TestPaths::ScratchDir();
    QStringList written(13);
    written[1] = QStringLiteral("Чернов");
    written[2] = QStringLiteral("Пётр");
    written[3] = QStringLiteral("Ильич");
    written[4] = QStringLiteral("м");
    written[5] = QStringLiteral("63");
    written[10] = QStringLiteral("Ё-17/2026 😀");
    written[12] = QStringLiteral("14.03.2026 09:15");
    const QString text = written.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // UTF-16 past the bound whose last unit read is the first half of a pair.
    auto pairAtTheCut = [&](QStringConverter::Encoding encoding, const QByteArray &mark) {
        QString filled = text;
        const qsizetype units = (kRamDiaryMaxBytes - mark.size()) / 2;
        while (filled.size() < units - 1)
            filled += QLatin1Char(filled.size() % 64 == 0 ? '\n' : 'a');
        filled += QStringLiteral("😀\r\nконец\r\n");
        EXPECT_TRUE(filled.at(units - 1).isHighSurrogate());
        return mark + QByteArray(QStringEncoder(encoding).encode(filled));
    };
    QByteArray stray = CodePage::ToCp1251(text.left(text.indexOf(QStringLiteral("Ё")))) + "\x98";
    stray += CodePage::ToCp1251(text.mid(text.indexOf(QStringLiteral("Ё"))).remove(QStringLiteral("😀")));
    const char *const noCharacter = "в строке 11 байт 0x98, которому нет символа в кодировке 1251";
    // The text with a private-use sign where another editor's bytes go.
    const QChar there(0xE000);
    auto with = [&](const QString &marked, QStringConverter::Encoding encoding, const QByteArray &bytes) {
        QByteArray encoded = QStringEncoder(encoding).encode(marked);
        const QByteArray sign = QStringEncoder(encoding).encode(QString(there));
        for (qsizetype at; (at = encoded.indexOf(sign)) >= 0;)
            encoded.replace(at, sign.size(), bytes);
        return encoded;
    };
    QString inLine11 = text;
    inLine11.insert(text.indexOf(QStringLiteral("Ё-17")), QString(there) + QLatin1Char(' '));
    const QByteArray cp1251No = "\xB9"; // "№" in 1251
    auto utf8With = [&](const QString &marked) { return with(marked, QStringConverter::Utf8, cp1251No); };
    auto notUtf8 = [](const char *where) {
        return QStringLiteral("файл в кодировке UTF-8, но в строке %1 в ней недопустим\n"
                              "Исправьте эту строку, сохраните дневник в кодировке UTF-8 и выберите RAM-файл снова")
            .arg(QString::fromUtf8(where));
    };
    const QString line11 = notUtf8("11 байт 0xB9");
    const QString atStart = notUtf8("1 байт 0xB9");
    const QString atEnd = notUtf8("14 байт 0xB9");
    const QString three = QStringLiteral("файл в кодировке UTF-8, но в строке 1 байт 0xB9 в ней недопустим (всего таких байтов: 3)\n"
                                         "Исправьте эту строку, сохраните дневник в кодировке UTF-8 и выберите RAM-файл снова");
    const QString halfAPair = QStringLiteral("файл в кодировке UTF-16 без метки порядка байтов, но в строке 11 не является текстом\n"
                                             "Исправьте эту строку, сохраните дневник в кодировке UTF-8 и выберите RAM-файл снова");
    const struct {
        const char *Name;
        QByteArray Bytes;
        QString Error; // empty: the fields are filled
        bool Head = false;
        QString History; // empty: as written
    } cases[] = {
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), {}, false, {}},
        {"UTF-8 without a mark", text.toUtf8(), {}, false, {}},
        {"UTF-16 LE without a mark", QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(text)), {}, false, {}},
        {"UTF-16 BE without a mark", QByteArray(QStringEncoder(QStringConverter::Utf16BE).encode(text)), {}, false, {}},
        {"UTF-16 LE without a mark, padded", QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(text)) + QByteArray(7, '\0'),
         {}, false, {}},
        {"UTF-16 LE, a pair at the cut", pairAtTheCut(QStringConverter::Utf16LE, "\xFF\xFE"), {}, true, {}},
        {"UTF-16 BE, a pair at the cut", pairAtTheCut(QStringConverter::Utf16BE, "\xFE\xFF"), {}, true, {}},
        {"1251 padded with NULs", CodePage::ToCp1251(QString(text).remove(QStringLiteral("😀"))) + QByteArray(4096, '\0'),
         {}, false, QStringLiteral("Ё-17/2026")},
        {"1251 with byte 0x98", stray, QString::fromUtf8(noCharacter), false, {}},
        {"UTF-8 without a mark, a 1251 byte in line 11", utf8With(inLine11), line11, false, {}},
        {"UTF-8 without a mark, a 1251 byte first", cp1251No + text.toUtf8(), atStart, false, {}},
        {"UTF-8 without a mark, a 1251 byte last", (text + QStringLiteral("Запись ")).toUtf8() + cp1251No, atEnd,
         false, {}},
        {"UTF-8 without a mark, three 1251 bytes", utf8With(QString(there) + inLine11 + there), three, false, {}},
        {"UTF-8 with its mark, a 1251 byte in line 11", QByteArray("\xEF\xBB\xBF") + utf8With(inLine11), line11, false, {}},
        {"UTF-16 LE without a mark, half a pair in line 11",
         with(inLine11, QStringConverter::Utf16LE, QByteArray("\x3D\xD8", 2)), halfAPair, false, {}},
        {"UTF-16 BE without a mark, half a pair in line 11",
         with(inLine11, QStringConverter::Utf16BE, QByteArray("\xD8\x3D", 2)), halfAPair, false, {}},
    };
    const QDateTime now(QDate(2027, 1, 5), QTime(8, 0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(WriteFile(dir + QStringLiteral("/d.txt"), c.Bytes));
        const TRamDiary diary = LoadRamDiary(dir + QStringLiteral("/d.ram"));
        EXPECT_TRUE(diary.Exists);
        if (!c.Error.isEmpty()) {
            EXPECT_EQ(diary.Error, QStringLiteral("Невозможно прочитать дневник пациента:\n") + dir
                                       + QStringLiteral("/d.txt\n") + c.Error);
            EXPECT_TRUE(diary.Lines.isEmpty());
            continue;
        }
        EXPECT_TRUE(diary.Error.isEmpty()) << diary.Error.toStdString();
        EXPECT_EQ(diary.Notice.isEmpty(), !c.Head);
        EXPECT_GE(diary.Lines.size(), kRamDiaryLines);
        const TRamCardPatient p = PatientFromDiary(diary.Lines, now);
        EXPECT_EQ(p.Name, QStringLiteral("Чернов Пётр Ильич"));
        EXPECT_TRUE(p.Male);
        EXPECT_EQ(p.Age, QStringLiteral("63"));
        EXPECT_EQ(p.HistNumber, c.History.isEmpty() ? written[10] : c.History);
        EXPECT_EQ(p.ExamDate, QDate(2026, 3, 14));
        EXPECT_EQ(p.ExamTime, QTime(9, 15));
        for (const QString &line : diary.Lines)
            EXPECT_FALSE(line.contains(QChar(0)) || line.contains(QChar(0x98)));
        if (c.Head) {
            EXPECT_TRUE(diary.Lines.last().endsWith(QLatin1Char('a'))) << diary.Lines.last().right(8).toStdString();
        }
    }
}

// Without a mark, bytes that are valid UTF-8 are read as UTF-8 only where
// their words read as a diary's text more plainly so than in 1251. A 1251
// diary whose capitals stand before "Ё" and ASCII otherwise is valid UTF-8
// too, of letters no diary holds: "ЛЁ" a modifier letter, "НЁ" a combining
// mark, "КЁ", "ПЁ" a phonetic and a Coptic letter; it is read as 1251. "ХЁ"
// is an Armenian letter, "ГЁ" a Latin "è": as plainly text both ways, read
// as 1251 and the user shown the word; so is a diary whose only UTF-8 is a
// Greek letter standing alone. A UTF-8 diary whose only sign beyond
// ASCII is "№", or whose letters carry combining marks (as macOS writes
// "Й"), or in another script (Greek, Armenian names), is UTF-8.
TEST(RamDump, UnmarkedBytesAreUtf8OnlyWhenTheyHoldWhatADiaryHolds)
{
    const QString dir = TestPaths::ScratchDir();
    auto diary = [](const QString &surname, const QString &name, const QString &history) {
        QStringList l(13);
        l[1] = surname;
        l[2] = name;
        l[4] = QStringLiteral("m");
        l[5] = QStringLiteral("35");
        l[10] = history;
        l[12] = QStringLiteral("14.03.2026 09:15");
        return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    };
    const QString decomposed = QStringLiteral("Йонов").normalized(QString::NormalizationForm_D);
    // The notice where both readings are text: the line and the word both ways.
    auto both = [&](int line, const char *word, const char *inUtf8) {
        return QStringLiteral("Дневник пациента прочитан в кодировке 1251, хотя читается и в UTF-8 (строка %1: «%2», в UTF-8 «%3»); "
                              "если он записан в UTF-8, сохраните его в кодировке «UTF-8 с BOM» и выберите RAM-файл снова:\n")
                   .arg(line)
                   .arg(QString::fromUtf8(word), QString::fromUtf8(inUtf8))
               + dir + QStringLiteral("/d.txt");
    };
    const struct {
        const char *Name;
        QByteArray Bytes;
        QString Patient;
        QString History;
        QString Notice;
    } cases[] = {
        {"1251: ЛЁ НЁ", CodePage::ToCp1251(diary(QStringLiteral("ЛЁ"), QStringLiteral("НЁ"), QStringLiteral("A-1"))),
         QStringLiteral("ЛЁ НЁ"), QStringLiteral("A-1"), {}},
        {"1251: КЁ ПЁ ХЁ", CodePage::ToCp1251(diary(QStringLiteral("КЁ ПЁ"), QStringLiteral("ХЁ"), QStringLiteral("B-2"))),
         QStringLiteral("КЁ ПЁ ХЁ"), QStringLiteral("B-2"), both(3, "ХЁ", "ը")},
        {"1251: ГЁ", CodePage::ToCp1251(diary(QStringLiteral("Lee"), QStringLiteral("ГЁ"), QStringLiteral("B-3"))),
         QStringLiteral("Lee ГЁ"), QStringLiteral("B-3"), both(3, "ГЁ", "è")},
        {"UTF-8: only №", diary(QStringLiteral("Lee"), QStringLiteral("Anna"), QStringLiteral("№ 12")).toUtf8(),
         QStringLiteral("Lee Anna"), QStringLiteral("№ 12"), {}},
        {"UTF-8: Й decomposed", diary(decomposed, QStringLiteral("Ivan"), QStringLiteral("C-3")).toUtf8(),
         decomposed + QStringLiteral(" Ivan"), QStringLiteral("C-3"), {}},
        {"UTF-8: Greek", diary(QStringLiteral("Παπαδοπούλου"), QStringLiteral("Ελένη"), QStringLiteral("Δ-4")).toUtf8(),
         QStringLiteral("Παπαδοπούλου Ελένη"), QStringLiteral("Δ-4"), {}},
        {"UTF-8: Armenian", diary(QStringLiteral("Պետրոսյան"), QStringLiteral("Արամ"), QStringLiteral("Ա-5")).toUtf8(),
         QStringLiteral("Պետրոսյան Արամ"), QStringLiteral("Ա-5"), {}},
        // A Greek letter alone is two plain characters in 1251 ("Ої", "О·"):
        // read as 1251, and the user shown the word both ways.
        {"UTF-8: Greek, one letter a word", diary(QStringLiteral("ο"), QStringLiteral("η"), QStringLiteral("Ω")).toUtf8(),
         QStringLiteral("Ої О·"), QStringLiteral("О©"), both(2, "Ої", "ο")},
    };
    const QDateTime now(QDate(2027, 1, 5), QTime(8, 0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Every one is valid UTF-8: validity alone cannot tell them.
        QStringDecoder utf8(QStringConverter::Utf8);
        const QString asUtf8 = utf8(c.Bytes);
        ASSERT_FALSE(utf8.hasError() || asUtf8.isEmpty());
        ASSERT_TRUE(WriteFile(dir + QStringLiteral("/d.txt"), c.Bytes));
        const TRamDiary d = LoadRamDiary(dir + QStringLiteral("/d.ram"));
        EXPECT_TRUE(d.Error.isEmpty()) << d.Error.toStdString();
        EXPECT_EQ(d.Notice, c.Notice);
        const TRamCardPatient p = PatientFromDiary(d.Lines, now);
        EXPECT_EQ(p.Name, c.Patient);
        EXPECT_TRUE(p.Male);
        EXPECT_EQ(p.HistNumber, c.History);
    }
}

// Of a diary larger than the bound only the head is read, up to its last
// whole line (a line longer than the bound is cut at it), and the notice says
// so; one at the bound is read whole. Either gives its lines.
TEST(RamDump, OnlyTheHeadOfALargeDiaryIsRead)
{
    const QString dir = TestPaths::ScratchDir();
    QByteArray atBound(kRamDiaryMaxBytes, 'a');
    atBound[10] = '\n';
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/bound.txt"), atBound));
    const TRamDiary taken = LoadRamDiary(dir + QStringLiteral("/bound.ram"));
    EXPECT_TRUE(taken.Error.isEmpty());
    EXPECT_TRUE(taken.Notice.isEmpty());
    ASSERT_EQ(taken.Lines.size(), 105);
    EXPECT_EQ(taken.Lines[1].size(), kRamDiaryMaxBytes - 11);

    QByteArray large = "x\r\n\xD1\xE8\xE4\xEE\xF0\xEE\xE2\r\n";
    large += QByteArray(kRamDiaryMaxBytes, 'b');
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/large.txt"), large));
    const TRamDiary head = LoadRamDiary(dir + QStringLiteral("/large.ram"));
    EXPECT_TRUE(head.Exists);
    EXPECT_TRUE(head.Error.isEmpty());
    EXPECT_EQ(head.Notice, QStringLiteral("Дневник пациента больше 4096 КБ, показано его начало:\n") + dir
                               + QStringLiteral("/large.txt"));
    ASSERT_EQ(head.Lines.size(), 105);
    EXPECT_EQ(head.Lines[1], QStringLiteral("Сидоров"));
    EXPECT_EQ(head.Lines[2], QString());

    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/oneline.txt"), QByteArray(kRamDiaryMaxBytes + 1, 'c')));
    const TRamDiary cut = LoadRamDiary(dir + QStringLiteral("/oneline.ram"));
    EXPECT_FALSE(cut.Notice.isEmpty());
    ASSERT_EQ(cut.Lines.size(), 105);
    EXPECT_EQ(cut.Lines[0].size(), kRamDiaryMaxBytes);
}

// A diary that cannot be read is told with the system's cause, one whose
// bytes are no text as such, and either gives no lines.
TEST(RamDump, DiaryThatCannotBeTakenIsToldWhy)
{
    const QString dir = TestPaths::ScratchDir();
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("folder.txt")));
    const char *const noText = "файл не является текстом (1251, UTF-8 или UTF-16)";
    const struct {
        const char *Dump;
        const char *Cause;
        QByteArray Bytes; // the diary's, when it is a file
    } cases[] = {
        {"folder", "указана папка, а не файл", {}},
        // Binary bytes: NULs no text holds, in no order UTF-16 has.
        {"binary", noText, QByteArray("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10)},
        {"nul-pairs", noText, QByteArray("\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\xFF\x00", 12)},
        // Marked, yet not what the mark says: UTF-8 is told with its line.
        {"bad-utf8",
         "файл в кодировке UTF-8, но в строке 2 байт 0xC8 в ней недопустим (всего таких байтов: 4)\n"
         "Исправьте эту строку, сохраните дневник в кодировке UTF-8 и выберите RAM-файл снова",
         QByteArray("\xEF\xBB\xBFx\r\n\xC8\xE2\xE0\xED\r\n")},
        {"odd-utf16", noText, QByteArray("\xFF\xFEx\x00\r\x00\n\x00\x18", 9)},
        {"cut-utf8",
         "файл в кодировке UTF-8, но в строке 2 байт 0xD0 в ней недопустим\n"
         "Исправьте эту строку, сохраните дневник в кодировке UTF-8 и выберите RAM-файл снова",
         QByteArray("\xEF\xBB\xBFx\r\n\xD0")},
        // UTF-16 without its mark cut by a byte.
        {"odd-unmarked",
         "файл в кодировке UTF-16 без метки порядка байтов, но в строке 2 не является текстом\n"
         "Исправьте эту строку, сохраните дневник в кодировке UTF-8 и выберите RAM-файл снова",
         QByteArray("\x18\x04\x32\x04\x0D\x00\x0A\x00\x31\x00\x04", 11)},
        {"lone-surrogate", noText, QByteArray("\xFF\xFEx\x00\x00\xD8y\x00", 8)},
        {"control", noText, QByteArray("x\r\n\x01\x02\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Dump);
        const QString dump = dir + QLatin1Char('/') + QString::fromUtf8(c.Dump);
        if (!c.Bytes.isEmpty()) {
            ASSERT_TRUE(WriteFile(dump + QStringLiteral(".txt"), c.Bytes));
        }
        const TRamDiary d = LoadRamDiary(dump + QStringLiteral(".ram"));
        EXPECT_TRUE(d.Exists);
        EXPECT_TRUE(d.Lines.isEmpty());
        EXPECT_EQ(d.Error, QStringLiteral("Невозможно прочитать дневник пациента:\n") + dump
                               + QStringLiteral(".txt\n") + QString::fromUtf8(c.Cause));
    }
}

TEST(RamDump, InfoListForCardCreation)
{
    TRamCardPatient p;
    p.Name = QStringLiteral("Пётр");
    p.ExamDate = QDate(2026, 12, 13);
    p.ExamTime = QTime(9, 5, 30);
    p.Male = false;
    p.Clinical = true;
    const QStringList info = RamCardInfo(p);
    EXPECT_EQ(info.size(), 17);
    EXPECT_TRUE(info.contains(QStringLiteral("Дата_начала=13-12-26")));
    EXPECT_TRUE(info.contains(QStringLiteral("Время_начала=09:05")));
    EXPECT_TRUE(info.contains(QStringLiteral("Пол=Женский")));
    EXPECT_TRUE(info.contains(QStringLiteral("Вид_лечения=1")));
    EXPECT_TRUE(info.contains(QStringLiteral("Режим_исследования=24")));
    EXPECT_TRUE(info.contains(QStringLiteral("Метка_файла=VORN")));
}

TEST(RamDump, MakeCardFromDumpFile)
{
    const QString dir = TestPaths::ScratchDir();
    const auto content = MakeContent(20, 5, 11);
    const QString ram = dir + QStringLiteral("/rec.ram");
    ASSERT_TRUE(WriteFile(ram, DumpFromImage(BuildImage(content.Streams()), SmallDumpFrom6000)));
    TRamCardPatient patient;
    patient.Name = QStringLiteral("Пётр Ёлкин");
    patient.ExamDate = QDate(2026, 12, 13);
    patient.ExamTime = QTime(9, 0);

    // A folder that is not there is told, and never made: a mistyped one
    // would become a new folder holding the patient's card.
    const QString card = dir + QStringLiteral("/new/sub/Пётр.vorn");
    QString error, duration, count;
    EXPECT_FALSE(MakeCardFromRamFile(ram, card, patient, error, &duration, &count));
    EXPECT_EQ(error, QStringLiteral("Невозможно создать файл:\n") + card + QStringLiteral("\nПапка не существует"));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/new")));
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("new/sub")));
    ASSERT_TRUE(MakeCardFromRamFile(ram, card, patient, error, &duration, &count)) << error.toStdString();
    EXPECT_EQ(duration, QStringLiteral("00:20:00"));
    EXPECT_EQ(count, QStringLiteral("5"));
    XmlCard::TLoadedCard loaded;
    ASSERT_TRUE(XmlCard::LoadFile(card, loaded, error)) << error.toStdString();
    EXPECT_EQ(loaded.Streams[1], content.Grn);
    EXPECT_EQ(loaded.Streams[2], content.RrnBytes());
    QStringList leftovers = QDir(dir + QStringLiteral("/new/sub")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(leftovers, QStringList{QStringLiteral("Пётр.vorn")});

    // A damaged dump leaves an existing card untouched.
    QByteArray image = BuildImage(content.Streams());
    SetDirectoryEntry(image, 6, 2, 2, 0xA000, 0x9000);
    const QString badRam = dir + QStringLiteral("/bad.ram");
    ASSERT_TRUE(WriteFile(badRam, DumpFromImage(image, SmallDumpFrom6000)));
    const QString old = dir + QStringLiteral("/old.vorn");
    ASSERT_TRUE(WriteFile(old, "OLD CARD"));
    EXPECT_FALSE(MakeCardFromRamFile(badRam, old, patient, error));
    EXPECT_EQ(error, QStringLiteral("Таблица данных повреждена"));
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("OLD CARD"));

    // A folder that cannot be made.
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/file"), "x"));
    const QString impossible = dir + QStringLiteral("/file/card.vorn");
    EXPECT_FALSE(MakeCardFromRamFile(ram, impossible, patient, error));
    EXPECT_EQ(error, QStringLiteral("Невозможно создать файл:\n") + impossible
                         + QStringLiteral("\nчасть пути не является папкой"));
    EXPECT_FALSE(MakeCardFromRamFile(dir + QStringLiteral("/missing.ram"), card, patient, error));
    EXPECT_EQ(error, QStringLiteral("Невозможно открыть RAM-файл\nфайл или папка не найдены"));
}
