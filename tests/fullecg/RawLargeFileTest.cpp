// A recording past 4 GiB: blocks beyond the 32-bit range must be read from
// their real offsets. The file is sparse, so it costs little disk.
#include "fullecg/RawUnit.h"

#include "RawRecordingWriter.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace W = RawRecordingWriter;

TEST(RawLargeFile, SamplesBeyondFourGibReadFromTheirOwnChunks)
{
    const QString path = QDir(TestPaths::ScratchDir()).filePath("long.raw");
    constexpr int kChannels = 3, kRate = 8000, kReal = 40;
    const int64_t size = (int64_t(1) << 32) + (int64_t(32) << 20);
    int64_t firstReal = 0;
    const int64_t frames = W::WriteSparseV5(path, 21, kChannels, kRate, size, kReal, &firstReal);
    ASSERT_GT(frames, 0) << "cannot write " << path.toStdString();

    TRawData raw;
    ASSERT_EQ(raw.Load(path, 60), 0) << raw.GetErrorText().toStdString();
    const int step = kRate / 100;
    ASSERT_EQ(raw.GetSampleCount(), frames * step);
    ASSERT_GT(raw.GetBlocks().back().FilePos, int64_t(1) << 32);
    EXPECT_EQ(raw.GetBlocks().back().FilePos, QFile(path).size() - 65536);

    const int64_t count = raw.GetSampleCount();
    auto ecg = [](int c, int64_t i) { return int(int64_t(W::TestCode(c, i) - 2048) * 5120 / 4096); };
    // Every sample of the written tail, read forward and then from its end.
    for (int64_t i = firstReal * step; i < count; ++i)
        for (int c = 0; c < kChannels; ++c)
            ASSERT_EQ(raw.GetSample(c, i), ecg(c, i)) << i;
    for (int64_t i = count - 1; i >= firstReal * step; i -= 4999)
        ASSERT_EQ(raw.GetSample(1, i), ecg(1, i)) << i;
    // A hole reads as zero codes: −R/2 on every ECG channel.
    EXPECT_EQ(raw.GetSample(0, count / 2), -2560);
    EXPECT_EQ(raw.GetSample(2, firstReal * step - 1), -2560);
    QFile::remove(path);
}
