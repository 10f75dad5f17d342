// The longest recording the reader accepts: a week from the first sample to
// the last, each second counted once whether it held data or a pause. The
// V5 and V6 files are sparse (chunk headers only), so a real week costs a few
// tens of megabytes of disk; V4 has no such form and is tried on a shorter bound.
#include "fullecg/RawUnit.h"
#include "platform/ProcessEnd.h"

#include "RawRecordingWriter.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace W = RawRecordingWriter;

namespace {

const QString kNotRaw = QStringLiteral("Файл не является полной записью");
constexpr int64_t kDay = 86400;
constexpr int64_t kWeek = 7 * kDay;
constexpr int kRate = 200;

// In memory where the system has such a folder: rewriting sparse files of a
// week on disk waits on the disk far longer than the reader takes. A folder
// of this program's own there, since others share it.
QString ScratchFile()
{
    static const QString path = [] {
        const QString name = QStringLiteral("span.raw");
        if (QDir(QStringLiteral("/dev/shm")).exists()) {
            auto *shm = new QTemporaryDir(QStringLiteral("/dev/shm/vorn-span-XXXXXX"));
            if (shm->isValid()) {
                ProcessEnd::AtEnd([shm] { delete shm; });
                return QDir(shm->path()).filePath(name);
            }
            delete shm;
        }
        return QDir(TestPaths::ScratchDir()).filePath(name);
    }();
    return path;
}

// Removes the scratch file when a test ends, however it ends.
struct TScratchFile
{
    const QString Path = ScratchFile();
    ~TScratchFile() { QFile::remove(Path); }
};

// The header's clock (2024-03-05, 10:00:00) plus `seconds`, as event times are written.
QString At(int64_t seconds)
{
    return QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0), Qt::UTC)
        .addSecs(seconds)
        .toString(QStringLiteral("yyyy-MM-dd, hh:mm:ss"));
}

// 'd': that many seconds of data; 'c': "exam_continue" at that second from the
// start; 'e': "exam_done" at that second.
struct TStep
{
    char What;
    int64_t Seconds;
};

struct TSpanCase
{
    const char *Name;
    std::vector<TStep> Steps;
    int64_t Span; // seconds of the loaded recording; -1 refused
};

void ExpectSpan(TRawData &raw, const QString &path, const TSpanCase &c)
{
    const int32_t result = raw.Load(path, 120);
    if (c.Span < 0) {
        EXPECT_EQ(result, 1) << c.Name;
        EXPECT_EQ(raw.GetErrorText(), kNotRaw) << c.Name;
        EXPECT_FALSE(raw.IsLoaded()) << c.Name;
        return;
    }
    ASSERT_EQ(result, 0) << c.Name << ": " << raw.GetErrorText().toStdString();
    EXPECT_EQ(raw.GetSampleCount(), c.Span * raw.GetSampleRate()) << c.Name;
}

} // namespace

TEST(RawSpan, V6WeekFromFirstSampleToLastWithPausesAnywhere)
{
    const int F = W::V6MinFrameSize(1, kRate);
    const TSpanCase cases[] = {
        {"data_a_week", {{'d', kWeek}}, kWeek},
        {"data_a_week_and_a_second", {{'d', kWeek + 1}}, -1},
        {"pause_first_then_data_to_the_week", {{'c', kWeek - 60}, {'d', 60}}, kWeek},
        {"pause_first_then_data_past_it", {{'c', kWeek - 60}, {'d', 61}}, -1},
        {"minute_pause_to_the_week", {{'d', 60}, {'c', kWeek - 40}, {'d', 40}}, kWeek},
        {"minute_pause_past_the_week", {{'d', 60}, {'c', kWeek - 40}, {'d', 41}}, -1},
        // More than half a week of data before a short pause: each second once.
        {"long_data_short_pause", {{'d', 311040}, {'c', 311100}, {'d', 40}}, 311140},
        {"long_data_pause_to_the_week", {{'d', kWeek - 60}, {'c', kWeek - 10}, {'d', 10}}, kWeek},
        {"long_data_pause_past_the_week", {{'d', kWeek - 60}, {'c', kWeek - 10}, {'d', 11}}, -1},
        {"pause_ends_on_the_week", {{'d', 60}, {'c', kWeek}, {'e', kWeek}}, kWeek},
        {"pause_ends_past_the_week", {{'d', 60}, {'c', kWeek + 1}, {'e', kWeek + 1}}, -1},
        {"data_after_a_pause_ending_on_the_week", {{'d', 60}, {'c', kWeek}, {'d', 1}}, -1},
        {"several_pauses_to_the_week",
         {{'d', 30}, {'c', kDay}, {'d', 30}, {'c', 2 * kDay}, {'c', kWeek - 30}, {'d', 30}},
         kWeek},
        {"several_pauses_past_the_week",
         {{'d', 30}, {'c', kDay}, {'d', 30}, {'c', 2 * kDay}, {'c', kWeek - 30}, {'d', 31}},
         -1},
        // The recorder wrote 60 s more than its clock let pass: the data
        // counts, and every later interval starts that much further on.
        {"data_outruns_the_clock", {{'d', 120}, {'c', 60}, {'c', kWeek - 60}, {'e', kWeek - 60}}, kWeek},
        {"data_outruns_the_clock_past_the_week", {{'d', 120}, {'c', 60}, {'c', kWeek - 60}, {'d', 1}}, -1},
    };
    const TScratchFile scratch;
    const QString &path = scratch.Path;
    for (const TSpanCase &c : cases) {
        W::TSparseChunkFile file(path, 6, W::V6HeaderKeys(1, kRate), F);
        for (const TStep &s : c.Steps) {
            if (s.What == 'd')
                file.Frames(s.Seconds * 100);
            else
                file.Event(s.What == 'c' ? QStringLiteral("exam_continue") : QStringLiteral("exam_done"), At(s.Seconds));
        }
        ASSERT_TRUE(file.Close()) << c.Name;
        TRawData raw;
        ExpectSpan(raw, path, c);
    }
}

TEST(RawSpan, V5WeekOfData)
{
    const TSpanCase cases[] = {
        {"a_week", {{'d', kWeek}}, kWeek},
        {"a_week_and_a_second", {{'d', kWeek + 1}}, -1},
    };
    const TScratchFile scratch;
    const QString &path = scratch.Path;
    for (const TSpanCase &c : cases) {
        W::TSparseChunkFile file(path, 5, W::V5HeaderKeys(1, kRate), W::V5FrameSize(1, kRate));
        file.Frames(c.Steps.front().Seconds * 100);
        ASSERT_TRUE(file.Close()) << c.Name;
        TRawData raw;
        ExpectSpan(raw, path, c);
    }
}

// A V4 week is gigabytes of whole blocks; the bound is the same rule on a
// minute. One 200 Hz block holds 2 s, one 1000 Hz block 1 s.
TEST(RawSpan, V4BoundOnWholeBlocks)
{
    const struct
    {
        bool Hz1000;
        int Blocks;
        TSpanCase Expect;
    } cases[] = {
        {false, 30, {"200hz_a_minute", {}, 60}},
        {false, 31, {"200hz_one_block_past", {}, -1}},
        {true, 60, {"1000hz_a_minute", {}, 60}},
        {true, 61, {"1000hz_one_block_past", {}, -1}},
    };
    const TScratchFile scratch;
    const QString &path = scratch.Path;
    for (const auto &c : cases) {
        ASSERT_TRUE(TestFiles::WriteBytes(path, W::V4File(c.Hz1000, 4, c.Blocks)));
        TRawData raw;
        raw.SetLongestSpan(60);
        ExpectSpan(raw, path, c.Expect);
    }
}
