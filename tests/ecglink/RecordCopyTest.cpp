// Copying the full recording and voice notes beside a card, and the exam
// start read from the full recording's text header.
#include "ecglink/MemoryCardFiles.h"
#include "ecglink/RecordCopy.h"

#include "FullDisk.h"
#include "RawRecordingWriter.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Checks that copying a recording and its optional voice notes leaves either finished files or the
// folder as it was, and that the exam start can be parsed from a recording's first chunk. The copy
// tests build a rig with source files in a scratch folder, set its hooks, run one copy, then
// compare the result code, error text, progress and the files left. The header tests write
// hand-built chunks to disk and read their text back, then parse single values from a header
// string.
QByteArray Noise(qsizetype size, quint32 seed)
{
    // A fixed seed repeats the same bytes on each run, and varied content exposes lost or swapped
    // chunks, which a file of zeros would hide.
    QByteArray b(size, '\0');
    QRandomGenerator rng(seed);
    for (char &c : b)
        c = char(rng.generate());
    return b;
}

// Members are initialised in the order of their declaration, so Dir must stay first: the paths
// below are built from it. The hooks made in Copy point back to this object, so it has to stay in
// place while a copy runs.
struct TCopyRig
{
    QString Dir = TestPaths::ScratchDir();
    QString Card = Dir + "/card";
    QString RawSource = Dir + "/card/VornRawData.dat";
    QString VoiceSource = Dir + "/card/VornWaveData.dat";
    QString Raw = Dir + "/Пробный.raw";
    QString Voice = Dir + "/Пробный.wav";
    // Three full chunks and a tail of 1234 bytes, so the recording takes four steps and the last
    // one is short.
    QByteArray RawBytes = Noise(3 * RecordCopy::ChunkSize + 1234, 1);
    QByteArray VoiceBytes = Noise(10000, 2);
    QByteArray Buffer;
    QStringList Captions;
    std::vector<int> Progress;
    std::function<bool()> Cancel;
    std::function<bool()> Placing;

    TCopyRig()
    {
        QDir().mkpath(Card);
        EXPECT_TRUE(TestFiles::WriteBytes(RawSource, RawBytes));
        EXPECT_TRUE(TestFiles::WriteBytes(VoiceSource, VoiceBytes));
    }
    // Cancel is looked up at each poll, so it can react to the captions and progress gathered so
    // far. Placing is handed over as it stands and must be set before the call. An empty
    // voiceSource means no voice copy; an empty rawDestination means Raw.
    RecordCopy::TResult Copy(const QString &voiceSource, const QString &rawDestination = QString())
    {
        RecordCopy::THooks hooks;
        hooks.Started = [this](const QString &caption, const QString &, const QString &) { Captions << caption; };
        hooks.Cancelled = [this] { return Cancel && Cancel(); };
        hooks.Progress = [this](int p) { Progress.push_back(p); };
        hooks.Placing = Placing;
        return RecordCopy::CopyRecord(RawSource, rawDestination.isEmpty() ? Raw : rawDestination, voiceSource, Voice,
                                      hooks, Buffer);
    }
    // Only the card folder and what the copy was to leave.
    QStringList Left() const { return QDir(Dir).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

} // namespace

// The percentages count the bytes done before each step. Of 787,666 bytes, the steps start at 0,
// 262,144, 524,288 and 786,432, which gives 0, 33, 66 and 99; the voice file then starts again at
// 0.
TEST(RecordCopy, CopiesBothFilesByteForByte)
{
    TCopyRig rig;
    const RecordCopy::TResult r = rig.Copy(rig.VoiceSource);
    ASSERT_EQ(r.Result, 0) << r.ErrorText.toStdString();
    EXPECT_EQ(TestFiles::ReadBytes(rig.Raw), rig.RawBytes);
    EXPECT_EQ(TestFiles::ReadBytes(rig.Voice), rig.VoiceBytes);
    EXPECT_EQ(rig.Captions, (QStringList{"Копирование файла полной записи", "Копирование файла голосовых заметок"}));
    // One step per 256 KB chunk, 64-bit percentages of the whole.
    EXPECT_EQ(rig.Progress, (std::vector<int>{0, 33, 66, 99, 0}));
    // Left lists hidden files too, so a forgotten temporary would fail here.
    EXPECT_EQ(rig.Left(), (QStringList{"Пробный.raw", "Пробный.wav"}));

    // Without a voice file only the recording is copied.
    TCopyRig only;
    ASSERT_EQ(only.Copy(QString()).Result, 0);
    EXPECT_EQ(only.Left(), QStringList{"Пробный.raw"});
}

// An empty source is a success that still creates the destination; with no chunk to copy, no
// progress is reported.
TEST(RecordCopy, EmptySourceGivesAnEmptyCopy)
{
    TCopyRig rig;
    ASSERT_TRUE(TestFiles::WriteBytes(rig.RawSource, {}));
    ASSERT_EQ(rig.Copy(QString()).Result, 0);
    EXPECT_TRUE(QFileInfo::exists(rig.Raw));
    EXPECT_EQ(QFileInfo(rig.Raw).size(), 0);
    EXPECT_TRUE(rig.Progress.empty());
}

TEST(RecordCopy, CancelOrFailureLeavesNoPartialFileAndTheEarlierCopy)
{
    // An empty error function means that the error text must be empty as well. Result 2 is a stop
    // on request, 1 a file that could not be handled.
    struct Case
    {
        const char *name;
        std::function<void(TCopyRig &)> spoil;
        int result;
        std::function<QString(const TCopyRig &)> error;
    };
    // The second caption comes when the voice copy starts, so that stop falls after the recording
    // was copied whole, and still the old file must stay. Two progress entries mean the step at 33
    // percent has been reported, so the recording itself stops part-way.
    const Case cases[] = {
        {"cancel during the voice copy",
         [](TCopyRig &r) { r.Cancel = [&r] { return r.Captions.size() == 2; }; }, 2, {}},
        {"cancel during the recording copy", [](TCopyRig &r) { r.Cancel = [&r] { return r.Progress.size() == 2; }; },
         2, {}},
        // Both written whole, then stopped right before they take their names.
        {"stopped as the copies are placed", [](TCopyRig &r) { r.Placing = [] { return false; }; }, 2, {}},
        {"no voice source", [](TCopyRig &r) { QFile::remove(r.VoiceSource); }, 1,
         [](const TCopyRig &r) { return "Ошибка при открытии файла: \n" + r.VoiceSource + "\nфайл или папка не найдены"; }},
        {"no recording source", [](TCopyRig &r) { QFile::remove(r.RawSource); }, 1,
         [](const TCopyRig &r) { return "Ошибка при открытии файла: \n" + r.RawSource + "\nфайл или папка не найдены"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TCopyRig rig;
        ASSERT_TRUE(TestFiles::WriteBytes(rig.Raw, "earlier good copy"));
        // The rig is spoiled after its sources are written and before Copy reads Placing.
        c.spoil(rig);
        const RecordCopy::TResult r = rig.Copy(rig.VoiceSource);
        EXPECT_EQ(r.Result, c.result);
        EXPECT_EQ(r.ErrorText.toStdString(), (c.error ? c.error(rig) : QString()).toStdString());
        EXPECT_EQ(TestFiles::ReadBytes(rig.Raw), QByteArray("earlier good copy"));
        EXPECT_EQ(rig.Left(), QStringList{"Пробный.raw"});
    }
}

TEST(RecordCopy, CancelDuringTheLastChunkStillSucceeds)
{
    TCopyRig rig;
    // The request comes while the last chunk is on its way.
    RecordCopy::THooks hooks;
    bool cancel = false;
    int chunks = 0;
    hooks.Cancelled = [&] { return cancel; };
    // The comparison is evaluated before the assignment, so cancel turns true at the fourth
    // report, the one for the 1234-byte tail. Raised at an earlier report, the request would end
    // the copy with result 2.
    hooks.Progress = [&](int) { cancel = ++chunks == 4; };
    // Started and Placing are unset here, so the copy must also work without these hooks.
    EXPECT_EQ(RecordCopy::CopyRecord(rig.RawSource, rig.Raw, {}, {}, hooks, rig.Buffer).Result, 0);
    EXPECT_EQ(TestFiles::ReadBytes(rig.Raw), rig.RawBytes);
}

TEST(RecordCopy, UnwritableFolderNamesTheDestination)
{
    TCopyRig rig;
    const QString dest = rig.Dir + "/no such folder/Пробный.raw";
    const RecordCopy::TResult r = rig.Copy(rig.VoiceSource, dest);
    EXPECT_EQ(r.Result, 1);
    EXPECT_EQ(r.ErrorText.toStdString(), ("Ошибка при создании файла: \n" + dest + "\nфайл или папка не найдены").toStdString());
    // The voice notes have a writable destination, yet they must not be left without their
    // recording.
    EXPECT_TRUE(rig.Left().isEmpty());
}

// Every failure gives the step's text, the file on a line of its own and
// why the system refused: a full disk is told as one, and what stands at
// the copy's name where no file can go is named.
TEST(RecordCopy, FailuresNameTheirCause)
{
    {
        SCOPED_TRACE("full disk");
        // The rig is built outside FullDisk::Run so that its source files are written before the
        // disk is full.
        TCopyRig rig;
        RecordCopy::TResult r;
        ASSERT_TRUE(FullDisk::Run([&] { r = rig.Copy(rig.VoiceSource); }));
        EXPECT_EQ(r.Result, 1);
        EXPECT_EQ(r.ErrorText.toStdString(),
                  ("Сбой при записи данных в файл: \n" + rig.Raw + "\nнедостаточно места на диске").toStdString());
        EXPECT_TRUE(rig.Left().isEmpty());
    }
    for (const TestFiles::TNotAFile &c : TestFiles::NotAFileEntries()) {
        SCOPED_TRACE(c.Name);
        TCopyRig rig;
        // Only the voice name is blocked. The recording could take its own name, but it must be
        // held back too, or half of the pair would be left.
        ASSERT_TRUE(c.Make(rig.Voice));
        const RecordCopy::TResult r = rig.Copy(rig.VoiceSource);
        EXPECT_EQ(r.Result, 1);
        EXPECT_EQ(r.ErrorText.toStdString(),
                  ("Ошибка при создании файла: \n" + rig.Voice + "\n" + c.Cause).toStdString());
        EXPECT_FALSE(QFileInfo::exists(rig.Raw));
    }
}

TEST(RecordCopy, LongPathKeepsItsHeadAndTail)
{
    // Ten units per character make the widths easy to follow: the 49-character path measures 490
    // and its shortened form 400.
    auto width = [](const QString &t) { return int(t.size()) * 10; };
    const QString path = "/media/user/CARD/some/deep/folder/VornRawData.dat";
    ASSERT_GT(path.size(), 37);
    // The 40 characters are a head of 15, three dots and the last 22 of the path.
    const QString shown = RecordCopy::ShortenPath(path, width);
    EXPECT_EQ(shown.size(), 37 + 3);
    EXPECT_EQ(shown.left(15), path.left(15));
    EXPECT_EQ(shown.mid(15, 3), "...");
    EXPECT_TRUE(path.endsWith(shown.mid(18)));
    EXPECT_EQ(RecordCopy::ShortenPath("/short", width), "/short");
    // Nothing but the head left to cut: it stays as it is.
    EXPECT_EQ(RecordCopy::ShortenPath(path, width, 20), path.left(15) + "...");
}

// ---- The exam start in the full recording's header --------------------------------

namespace {

QString HeaderFile(const QByteArray &bytes)
{
    const QString path = TestPaths::ScratchDir() + "/VornRawData.dat";
    // EXPECT, because a failed ASSERT returns without a value and does not compile in a function
    // that returns a QString.
    EXPECT_TRUE(TestFiles::WriteBytes(path, bytes));
    return path;
}

} // namespace

TEST(RawTextHeader, ReadsTheFirstChunkAndRefusesWhatDoesNotFit)
{
    using RawRecordingWriter::Chunk;
    QString text;
    // The explicit length of 36 keeps the zero byte and the junk behind it in the payload. The
    // text must end at that zero, and the second chunk must add nothing.
    ASSERT_EQ(MemoryCard::ReadRawTextHeader(
                  HeaderFile(Chunk(256, 1, QByteArray("exam_begin_date=2016-05-04\r\nA=1\0junk", 36)) + Chunk(0x500, 1, "x")),
                  text),
              0);
    EXPECT_EQ(text, "exam_begin_date=2016-05-04\r\nA=1");

    // The payload length sits at offset 16, lowest byte first, so e9 0f reads as 0x0fe9, just one
    // over the limit.
    QByteArray tooLarge = Chunk(256, 1, "a=b");
    tooLarge.replace(16, 4, QByteArray::fromHex("e90f0000")); // 4,073 > 4,096 - 24
    // This length fits the declared chunk of 100,000 bytes but not the 5000 kept in the file. It
    // therefore gives 7, for data that ends too early, and not 6, for a chunk that is wrong in
    // itself.
    QByteArray beyondFile = Chunk(256, 1, "a=b", 100000).left(5000);
    beyondFile.replace(16, 4, QByteArray::fromHex("60ea0000")); // 60,000
    struct Case { const char *name; QByteArray bytes; int result; };
    const Case cases[] = {
        {"payload above chunk size - 24", tooLarge, 6},
        {"not a text header chunk", Chunk(0x500, 1, "a=b"), 6},
        {"no magic", QByteArray(4096, 'x'), 6},
        {"under 24 bytes", Chunk(256, 1, "a=b").left(23), 7},
        {"payload past the end of the file", beyondFile, 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MemoryCard::ReadRawTextHeader(HeaderFile(c.bytes), text), c.result) << c.name;
    EXPECT_EQ(MemoryCard::ReadRawTextHeader(TestPaths::ScratchDir() + "/none", text), 1);
}

TEST(RawTextHeader, KeysMatchExactlyAndValuesMustBeDatesAndTimes)
{
    // The first line differs only in case and must be skipped. The second has spaces around key
    // and value, which are trimmed, and it wins over the later line with the same key.
    const QString header = "Exam_begin_date=2001-01-01\r\n"
                           "exam_begin_date = 2016-05-04 \r\n"
                           "exam_begin_time=08:15:00\r\n"
                           "exam_begin_date=1999-09-09\r\n"
                           "no equals sign\r\n";
    QString value = "untouched";
    EXPECT_EQ(MemoryCard::GetHeaderValue(header, "exam_begin_date", value), 0);
    EXPECT_EQ(value, "2016-05-04");
    EXPECT_EQ(MemoryCard::GetHeaderValue(header, "exam_begin_time", value), 0);
    EXPECT_EQ(value, "08:15:00");
    value = "untouched";
    // A missing key also returns 0 and leaves value alone, so a caller can notice it only by what
    // it put there beforehand.
    EXPECT_EQ(MemoryCard::GetHeaderValue(header, "EXAM_BEGIN_TIME", value), 0);
    EXPECT_EQ(value, "untouched");

    EXPECT_EQ(MemoryCard::ExamDateFromText("2016-05-04"), QDate(2016, 5, 4));
    // Leading zeros may be left out, but order, separators and range are checked, and trailing
    // characters are refused.
    EXPECT_EQ(MemoryCard::ExamDateFromText("2016-5-4"), QDate(2016, 5, 4));
    for (const char *bad : {"04.05.2016", "2016-13-01", "", "2016-05-04x"})
        EXPECT_FALSE(MemoryCard::ExamDateFromText(bad).isValid()) << bad;
    EXPECT_EQ(MemoryCard::ExamTimeFromText("08:15:00"), QTime(8, 15));
    // Seconds are optional and count as zero.
    EXPECT_EQ(MemoryCard::ExamTimeFromText("8:05"), QTime(8, 5));
    for (const char *bad : {"08.15.00", "25:00:00", "", "noon"})
        EXPECT_FALSE(MemoryCard::ExamTimeFromText(bad).isValid()) << bad;
}
