// The open reads a recording once: the overview and battery minutes that the
// load builds from the pieces its index pass reads are, value for value,
// what a pass that reads the file again builds, whatever the file's frames
// do at the pieces' edges (frames cut by chunks, frames longer than a chunk,
// intervals and events between data chunks).
#include "fullecg/RawUnit.h"

#include "RawRecordingWriter.h"
#include "TestPaths.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>


namespace W = RawRecordingWriter;

namespace {

QString Scratch(const QString &name)
{
    return QDir(TestPaths::ScratchDir()).filePath(name);
}

// V6, 3 channels at 200 Hz, header at 2024-03-05 10:00:00 (the writer's):
// runs of data with a "power_low" inside one, and two "exam_continue"
// events, the first after a pause, in chunks whose payloads cut frames.
QByteArray IntervalsFile()
{
    const int frame = W::V6MinFrameSize(3, 200);
    QByteArray out = W::Chunk(256, 9, W::TextPayload(W::V6HeaderKeys(3, 200)));
    out += W::DataChunks(9, W::V6Frames(3, 200, frame, 0, 120000), {4001, 3990});
    out += W::EventChunk(9, "power_low", "2024-03-05, 10:20:00");
    out += W::DataChunks(9, W::V6Frames(3, 200, frame, 120000, 60000), {4001});
    out += W::EventChunk(9, "exam_continue", "2024-03-05, 10:45:00");
    out += W::DataChunks(9, W::V6Frames(3, 200, frame, 0, 150000), {4033});
    out += W::EventChunk(9, "exam_continue", "2024-03-05, 11:10:00");
    out += W::DataChunks(9, W::V6Frames(3, 200, frame, 0, 90000), {4001});
    return out;
}

// Each several pieces of the index pass long.
std::vector<W::TFileCase> OnceCases()
{
    QByteArray v5 = W::Chunk(256, 5, W::TextPayload(W::V5HeaderKeys(3, 1000)));
    v5 += W::DataChunks(5, W::V5Frames(3, 1000, 0, 160000), {4001});
    // Frames of 9,000 bytes in payloads of 4,000: every frame spans three chunks.
    QByteArray long6 = W::Chunk(256, 6, W::TextPayload(W::V6HeaderKeys(3, 200, 9000)));
    long6 += W::DataChunks(6, W::V6Frames(3, 200, 9000, 0, 1500), {4000});
    return {
        {"v4_200Hz", W::WriterOf(W::V4File(false, 5, 3000))},
        {"v4_1000Hz", W::WriterOf(W::V4File(true, 5, 1500))},
        {"v5_3ch_1000Hz_cut_frames", W::WriterOf(v5)},
        {"v6_12ch_500Hz_4k", [](const QString &path) { return W::WriteV6File(path, 5, 12, 500, 1500, 4096); }},
        {"v6_12ch_500Hz_64k", [](const QString &path) { return W::WriteV6File(path, 5, 12, 500, 1500, 65536); }},
        {"v6_frames_over_three_chunks", W::WriterOf(long6)},
        {"v6_intervals_and_events", W::WriterOf(IntervalsFile())},
    };
}

class RawOpenOnce : public ::testing::TestWithParam<W::TFileCase> {};

TEST_P(RawOpenOnce, TheLoadsOverviewIsWhatReadingTheFileAgainBuilds)
{
    const QString path = Scratch(QString::fromLatin1(GetParam().Name) + QStringLiteral("_once.raw"));
    ASSERT_TRUE(GetParam().Write(path));
    ASSERT_GT(QFileInfo(path).size(), 3 * (4 << 20) / 2) << "the file must take several pieces";

    TRawData once;
    ASSERT_EQ(once.Load(path, 120), 0) << once.GetErrorText().toStdString();
    once.PrepareView();
    // Asked again, the view is prepared by reading the file through.
    TRawData again;
    ASSERT_EQ(again.Load(path, 120), 0);
    again.PrepareView();
    again.PrepareView();

    ASSERT_EQ(once.GetSampleCount(), again.GetSampleCount());
    EXPECT_LT(once.GetUnreadableFrom(), 0);
    const int64_t step = once.GetSampleRate() / 100;
    const int64_t columns = once.GetSampleCount() / step + 1;
    for (int c = 0; c < once.GetChannelCount(); ++c)
        for (int64_t column = 0; column <= columns; ++column)
            ASSERT_EQ(once.GetOverviewValue(c, column), again.GetOverviewValue(c, column))
                << "channel " << c << " column " << column;
    ASSERT_EQ(once.GetBatLevelCount(), again.GetBatLevelCount());
    ASSERT_GT(once.GetBatLevelCount(), 0);
    for (int m = 0; m < once.GetBatLevelCount(); ++m) {
        EXPECT_EQ(once.GetBatLevelAverage(m), again.GetBatLevelAverage(m)) << m;
        EXPECT_EQ(once.GetBatLevelMin(m), again.GetBatLevelMin(m)) << m;
        EXPECT_EQ(once.GetBatLevelMax(m), again.GetBatLevelMax(m)) << m;
        int32_t lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
        EXPECT_EQ(once.GetRecordedBatRange(m, lo1, hi1), again.GetRecordedBatRange(m, lo2, hi2)) << m;
        EXPECT_EQ(lo1, lo2) << m;
        EXPECT_EQ(hi1, hi2) << m;
    }
    // And the view ends where a walk through the samples would: on the recording's end.
    EXPECT_EQ(once.GetWindowLast(), again.GetWindowLast());
}

INSTANTIATE_TEST_SUITE_P(Files, RawOpenOnce, ::testing::ValuesIn(OnceCases()),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
