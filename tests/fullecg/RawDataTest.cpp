// Raw recording reader: every variant read back sample by sample, the block
// and interval index, damaged files, and the overview and battery summaries.
#include "fullecg/RawUnit.h"

#include "Common/DelphiTime.h"
#include "ProcessReads.h"
#include "RawRecordingWriter.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace W = RawRecordingWriter;

namespace {

const QString kNotRaw = QStringLiteral("Файл не является полной записью");

QString WriteTemp(const QByteArray &bytes, const QString &name = QStringLiteral("rec.raw"))
{
    const QString path = QDir(TestPaths::ScratchDir()).filePath(name);
    EXPECT_TRUE(TestFiles::WriteBytes(path, bytes));
    return path;
}

int16_t Sat(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

int64_t Floor4096(int64_t a)
{
    return static_cast<int64_t>(std::floor(double(a) / 4096.0));
}

// What the recorder's documentation says a code means, per variant.
struct TVariant
{
    const char *Name;
    int Format;      // 1 V4 200, 2 V4 1000, 3 V5, 4 V6
    int Channels;
    int Rate;
    int64_t Units;   // V4 blocks or V5/V6 frames
};

QByteArray MakeFile(const TVariant &v)
{
    switch (v.Format) {
    case 1: return W::V4File(false, 77, int(v.Units));
    case 2: return W::V4File(true, 77, int(v.Units));
    case 3: return W::V5File(77, v.Channels, v.Rate, v.Units, 3001);
    default: return W::V6File(77, v.Channels, v.Rate, v.Units, 2999);
    }
}

int64_t ExpectedCount(const TVariant &v)
{
    if (v.Format == 1)
        return v.Units * 400;
    if (v.Format == 2)
        return v.Units * 1000;
    return v.Units * (v.Rate / 100);
}

int ExpectedEcg(const TVariant &v, int ch, int64_t i)
{
    const int range = 5120;
    if (v.Format <= 3)
        return Sat(int64_t(W::TestCode(ch, i) - 2048) * range / 4096);
    if (v.Channels != 12)
        return Sat(Floor4096(int64_t(W::TestCode(ch, i) - 2048) * range));
    int64_t m[8];
    for (int k = 0; k < 8; ++k)
        m[k] = Floor4096(int64_t(W::TestCode(k, i) - 2048) * range);
    const int64_t leads[12] = {m[7] - m[6], -m[6], -m[7], m[6] - m[7] / 2, m[7] - m[6] / 2, (-m[6] - m[7]) / 2,
                               m[0] - (m[6] + m[7]) / 3, m[1] - (m[6] + m[7]) / 3, m[2] - (m[6] + m[7]) / 3,
                               m[3] - (m[6] + m[7]) / 3, m[4] - (m[6] + m[7]) / 3, m[5] - (m[6] + m[7]) / 3};
    return Sat(leads[ch]);
}

int ExpectedVbat(const TVariant &v, int64_t i)
{
    if (v.Format <= 2)
        return int(int64_t(W::TestCode(3, i)) * 2500 / 4095);
    return int(int64_t(W::TestTrailerCode(3, i / (v.Rate / 100))) * 3300 / 4095);
}

int ExpectedAccel(const TVariant &v, int axis, int64_t i)
{
    return int(int64_t(W::TestTrailerCode(axis, i / (v.Rate / 100)) - 2048) * 4000 / 4096);
}

class RawVariantTest : public ::testing::TestWithParam<TVariant> {};

} // namespace

TEST_P(RawVariantTest, EverySampleReadsBackAsWritten)
{
    const TVariant v = GetParam();
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(MakeFile(v)), 60), 0) << raw.GetErrorText().toStdString();
    EXPECT_EQ(raw.GetFormatCode(), v.Format);
    EXPECT_EQ(raw.GetSampleRate(), v.Rate);
    EXPECT_EQ(raw.GetChannelCount(), v.Channels);
    const int64_t count = raw.GetSampleCount();
    ASSERT_EQ(count, ExpectedCount(v));
    EXPECT_EQ(raw.HasAccelData(), v.Format >= 3);

    for (int64_t i = 0; i < count; ++i) {
        for (int c = 0; c < v.Channels; ++c)
            ASSERT_EQ(raw.GetSample(c, i), ExpectedEcg(v, c, i)) << "channel " << c << " sample " << i;
        ASSERT_EQ(raw.GetVbatSample(i), ExpectedVbat(v, i)) << i;
        for (int a = 0; a < 3 && v.Format >= 3; ++a)
            ASSERT_EQ(raw.GetAccelSample(a, i), ExpectedAccel(v, a, i)) << i;
    }
    // Jumping backwards and across window bounds refills from the right block.
    for (int64_t i : {count - 1, int64_t(0), count / 2, count / 3 + 7, count - 2, int64_t(1)})
        for (int c = 0; c < v.Channels; ++c)
            EXPECT_EQ(raw.GetSample(c, i), ExpectedEcg(v, c, i)) << i;
    EXPECT_EQ(raw.GetSample(v.Channels, 5), 0);
    EXPECT_EQ(raw.GetSample(0, count), 0);
    if (v.Format <= 2) {
        EXPECT_EQ(raw.GetAccelSample(0, 5), 0);
    }
}

// The overview is built in one pass straight from the file, not through the
// sample window: every column must still be the mean of what the window reads.
TEST_P(RawVariantTest, OverviewAndMinutesMatchTheSamples)
{
    const TVariant v = GetParam();
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(MakeFile(v)), 60), 0) << raw.GetErrorText().toStdString();
    raw.PrepareView();
    const int64_t count = raw.GetSampleCount();
    const int64_t step = v.Rate / 100;
    const int64_t divisor = 5120 * step * (v.Channels == 12 ? 2 : 1);
    const int64_t columns = count / step + (count % step != 0);
    for (int c = 0; c < v.Channels; ++c) {
        int64_t acc = 0;
        int64_t column = 0;
        for (int64_t i = 0; i < count; ++i) {
            acc += ExpectedEcg(v, c, i);
            if ((i + step / 2 + 1) % step == 0 || i == count - 1) {
                if (column < columns) {
                    ASSERT_EQ(raw.GetOverviewValue(c, column), std::clamp<int64_t>(acc * 256 / divisor, -128, 127))
                        << "channel " << c << " column " << column;
                }
                acc = 0;
                ++column;
            }
        }
    }
    const int64_t perMinute = int64_t(v.Rate) * 60;
    ASSERT_EQ(raw.GetBatLevelCount(), count / perMinute + (count % perMinute != 0));
    for (int m = 0; m < raw.GetBatLevelCount(); ++m) {
        int64_t sum = 0, lo = 1 << 20, hi = -1;
        const int64_t first = m * perMinute, end = std::min(first + perMinute, count);
        for (int64_t i = first; i < end; ++i) {
            sum += ExpectedVbat(v, i);
            lo = std::min<int64_t>(lo, ExpectedVbat(v, i));
            hi = std::max<int64_t>(hi, ExpectedVbat(v, i));
        }
        EXPECT_EQ(raw.GetBatLevelAverage(m), sum / (end - first)) << m;
        EXPECT_EQ(raw.GetBatLevelMin(m), lo) << m;
        EXPECT_EQ(raw.GetBatLevelMax(m), hi) << m;
    }
}

// Sizes chosen so that windows of 60 s end inside the recording and V5/V6
// frames straddle chunk boundaries (payloads are not multiples of the frame).
INSTANTIATE_TEST_SUITE_P(Variants, RawVariantTest,
                         ::testing::Values(TVariant{"V4_200", 1, 3, 200, 70}, TVariant{"V4_1000", 2, 3, 1000, 75},
                                           // Past 8 MiB: the overview pass cuts it into parts decoded by several threads.
                                           TVariant{"V4_200_in_parts", 1, 3, 200, 4700},
                                           TVariant{"V5_1ch_200", 3, 1, 200, 7000},
                                           TVariant{"V5_3ch_1000", 3, 3, 1000, 6500},
                                           TVariant{"V5_2ch_8000", 3, 2, 8000, 700},
                                           TVariant{"V6_1ch_500", 4, 1, 500, 6300},
                                           TVariant{"V6_3ch_200", 4, 3, 200, 3000},
                                           TVariant{"V6_3ch_500", 4, 3, 500, 2000},
                                           TVariant{"V6_3ch_1000", 4, 3, 1000, 6200},
                                           TVariant{"V6_12ch_500", 4, 12, 500, 1000},
                                           TVariant{"V6_2ch_8000", 4, 2, 8000, 600},
                                           TVariant{"V6_12ch_1000", 4, 12, 1000, 6100}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(RawData, V4CodesDecodeToMicrovoltsAndMillivolts)
{
    // Ticks 0..3 carry the codes the recorder's scale is documented with.
    QByteArray block = W::V4Block(false, 9, 0);
    const int16_t codes[4] = {2048, 4095, 0, 1};
    const int16_t bats[4] = {4095, 2048, 0, 1};
    for (int t = 0; t < 4; ++t) {
        for (int w = 0; w < 3; ++w) {
            block[84 + t * 8 + w * 2] = char(codes[t] & 0xFF);
            block[84 + t * 8 + w * 2 + 1] = char(codes[t] >> 8);
        }
        block[84 + t * 8 + 6] = char(bats[t] & 0xFF);
        block[84 + t * 8 + 7] = char(bats[t] >> 8);
    }
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(block), 120), 0);
    const int ecg[4] = {0, 2558, -2560, -2558};
    const int vbat[4] = {2500, 1250, 0, 0};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(raw.GetSample(1, t), ecg[t]);
        EXPECT_EQ(raw.GetVbatSample(t), vbat[t]);
    }
    EXPECT_EQ(raw.GetSampleRange(), 5120);
}

TEST(RawData, V6TwelveLeadsAndFloorRule)
{
    // Range 8192 makes m = 2 × (code − 2048): m6 = 100, m7 = 300, m0..m5 = 10..60.
    std::vector<uint16_t> codes;
    const uint16_t m[8] = {2053, 2058, 2063, 2068, 2073, 2078, 2098, 2198};
    for (int t = 0; t < 10; ++t)
        codes.insert(codes.end(), m, m + 8);
    const int frameSize = W::V6MinFrameSize(12, 1000);
    QByteArray frame = W::PackCodes12(codes);
    frame.append(QByteArray(frameSize - frame.size(), '\0'));
    QByteArray stream;
    for (int f = 0; f < 10; ++f)
        stream += frame;
    QByteArray file = W::Chunk(256, 5, W::TextPayload(W::V6HeaderKeys(12, 1000, 0, 8192)));
    file += W::DataChunks(5, stream, {4000});
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(file), 120), 0) << raw.GetErrorText().toStdString();
    const int expected[12] = {200, -100, -300, -50, 250, -200, 10 - 133, 20 - 133, 30 - 133, 40 - 133, 50 - 133,
                              60 - 133};
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(raw.GetSample(c, 37), expected[c]) << "lead " << c;

    // Code 1 with range 5120: V6 rounds down (−2559) where V4 and V5 truncate (−2558).
    QByteArray one = W::PackCodes12(std::vector<uint16_t>(2, 1));
    one.append(QByteArray(12 - one.size(), '\0'));
    QByteArray file1 = W::Chunk(256, 5, W::TextPayload(W::V6HeaderKeys(1, 200, 12)));
    file1 += W::DataChunks(5, one, {4000});
    ASSERT_EQ(raw.Load(WriteTemp(file1, "one.raw"), 120), 0);
    EXPECT_EQ(raw.GetSample(0, 1), -2559);
}

TEST(RawData, WindowStartsAtTheBlockOfTheAskedSample)
{
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(W::V4File(false, 3, 150)), 120), 0);
    EXPECT_EQ(raw.GetWindowLength(), 120);
    raw.GetSample(0, 30100);
    EXPECT_EQ(raw.GetWindowFirst(), 30000);
    EXPECT_EQ(raw.GetWindowLast(), 53999);
    raw.GetSample(0, 59000); // the recording ends before a whole window
    EXPECT_EQ(raw.GetWindowFirst(), 58800);
    EXPECT_EQ(raw.GetWindowLast(), 59999);

    ASSERT_EQ(raw.Load(WriteTemp(W::V4File(false, 3, 150), "b.raw"), 30), 0);
    EXPECT_EQ(raw.GetWindowLength(), 60);
}

TEST(RawData, V5FramesStraddleChunksAndSkipsFollowThePayloads)
{
    // 200 Hz, 3 channels: 20-byte frames. Payloads 4000, 4010, 4000: the third
    // chunk finishes a frame with its first 10 bytes.
    const QByteArray stream = W::V5Frames(3, 200, 0, 601);
    QByteArray file = W::Chunk(256, 8, W::TextPayload(W::V5HeaderKeys(3, 200)));
    file += W::DataChunks(8, stream.left(12010), {4000, 4010, 4000});
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(file), 60), 0);
    const auto &b = raw.GetBlocks();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[2].Skip, 0u);
    EXPECT_EQ(b[2].FirstSample, 400);
    EXPECT_EQ(b[3].Skip, 10u);
    EXPECT_EQ(b[3].FirstSample, 802);
    EXPECT_EQ(raw.GetSampleCount(), 1200);
    for (int64_t i : {int64_t(801), int64_t(800), int64_t(802), int64_t(1199)})
        EXPECT_EQ(raw.GetSample(2, i), int64_t(W::TestCode(2, i) - 2048) * 5120 / 4096) << i;
}

TEST(RawData, ChunkShorterThanTheUnfinishedFrameStartsNoFrame)
{
    // A 5-byte payload lies wholly inside a frame begun earlier; counting a
    // frame for it would shift every later sample by one frame.
    const QByteArray stream = W::V5Frames(3, 200, 0, 420);
    QByteArray file = W::Chunk(256, 8, W::TextPayload(W::V5HeaderKeys(3, 200)));
    file += W::DataChunks(8, stream, {4010, 5, 4385}, 8192);
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(file), 60), 0);
    const auto &b = raw.GetBlocks();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[2].Skip, 10u);
    EXPECT_EQ(b[3].Skip, 5u);
    EXPECT_EQ(b[3].FirstSample, 402);
    ASSERT_EQ(raw.GetSampleCount(), 840);
    for (int64_t i = 839; i >= 0; i -= 37) // backwards: each jump refills from its own chunk
        ASSERT_EQ(raw.GetSample(0, i), int64_t(W::TestCode(0, i) - 2048) * 5120 / 4096) << i;
}

TEST(RawData, DecodedValuesSaturateInsteadOfWrapping)
{
    // A range of 200000 µV puts code 4095 at 99,951 µV: kept in 16 bits it
    // must clip at 32767, not flip to a negative value.
    QByteArray frames;
    for (int f = 0; f < 200; ++f) {
        for (int t = 0; t < 2; ++t) {
            frames.append(char(0xFF)); frames.append(char(0x0F)); // 4095
            frames.append(char(0x00)); frames.append(char(0x00)); // 0
        }
        frames.append(QByteArray(8, '\0'));
    }
    QByteArray file = W::Chunk(256, 8, W::TextPayload(W::V5HeaderKeys(2, 200, 200000)));
    file += W::DataChunks(8, frames, {4000});
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(file), 60), 0);
    EXPECT_EQ(raw.GetSample(0, 10), 32767);
    EXPECT_EQ(raw.GetSample(1, 10), -32768);
    raw.PrepareView();
    EXPECT_EQ(raw.GetOverviewValue(0, 3), 32767 * 256 / 200000);
}

// V4 codes are whole signed words: the extremes decode past 16 bits and
// clip there, in the overview as in the samples. A column of one clipped
// high tick and one clipped low tick sums to about nothing.
TEST(RawData, V4OverviewSumsTheClippedSamples)
{
    QByteArray file = W::V4File(false, 4, 3);
    auto put = [&file](int tick, int16_t code) {
        const int at = 84 + 8 * tick;
        file[at] = char(uint16_t(code) & 0xFF);
        file[at + 1] = char(uint16_t(code) >> 8);
    };
    put(1, 32767);  // 38,398 µV, clipped to 32767
    put(2, -27000); // −36,310 µV, clipped to −32768
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(file), 60), 0) << raw.GetErrorText().toStdString();
    ASSERT_EQ(raw.GetSample(0, 1), 32767);
    ASSERT_EQ(raw.GetSample(0, 2), -32768);
    raw.PrepareView();
    // Column 1 holds samples 1 and 2 (200 Hz, two samples a column, centred).
    EXPECT_EQ(raw.GetOverviewValue(0, 1), (32767 - 32768) * 256 / (5120 * 2));
}

TEST(RawData, V4IndexEndsAtTheFirstForeignOrTruncatedBlock)
{
    TRawData raw;
    QByteArray file = W::V4File(false, 4, 10) + QByteArray(100, 'x');
    ASSERT_EQ(raw.Load(WriteTemp(file), 120), 0);
    EXPECT_EQ(raw.GetSampleCount(), 4000);
    ASSERT_EQ(raw.GetIntervals().size(), 1u);
    const TIntervalInfo iv = raw.GetIntervals()[0];
    EXPECT_EQ(iv.Kind, 1);
    EXPECT_EQ(iv.FirstSample, 0);
    EXPECT_EQ(iv.LastSample, 3999);
    EXPECT_EQ(iv.FirstBlock, 0);
    EXPECT_EQ(iv.LastBlock, 9);
    EXPECT_EQ(DelphiTime::ToDateTime(iv.Start), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    EXPECT_EQ(raw.GetBlocks()[9].FilePos, 9 * 4096);

    QByteArray foreign = W::V4File(false, 4, 4) + W::V4Block(false, 5, 1600) + W::V4Block(false, 4, 2000);
    ASSERT_EQ(raw.Load(WriteTemp(foreign, "f.raw"), 120), 0);
    EXPECT_EQ(raw.GetSampleCount(), 1600);
}

namespace {

struct TDamage
{
    const char *Name;
    QByteArray Bytes;
    int Result;
    const char *Error;   // expected error text
    int64_t Count;       // sample count when it loads
    // Where the index stopped at damage before the file's end (−1: the
    // recording ends where the file, an end event, unwritten space or
    // another recording does).
    int64_t DamagedFrom = -1;
};

QByteArray V5With(const char *key, const char *value)
{
    W::TKeys keys = W::V5HeaderKeys(3, 200);
    W::SetKey(keys, key, value);
    return W::Chunk(256, 1, W::TextPayload(keys)) + W::DataChunks(1, W::V5Frames(3, 200, 0, 400), {4000});
}

QByteArray V6With(int channels, int rate, const char *key, const char *value)
{
    W::TKeys keys = W::V6HeaderKeys(channels, rate);
    if (key)
        W::SetKey(keys, key, value);
    const int frameSize = W::V6MinFrameSize(channels, rate);
    return W::Chunk(256, 1, W::TextPayload(keys)) +
           W::DataChunks(1, W::V6Frames(channels, rate, frameSize, 0, 100), {4000});
}

QByteArray V6Events(const std::vector<std::pair<QString, QString>> &events)
{
    QByteArray f = W::Chunk(256, 1, W::TextPayload(W::V6HeaderKeys(3, 200)));
    f += W::DataChunks(1, W::V6Frames(3, 200, W::V6MinFrameSize(3, 200), 0, 100), {4000});
    for (const auto &e : events)
        f += W::Chunk(256, 1, W::TextPayload(W::EventKeys(e.first, e.second)));
    f += W::DataChunks(1, W::V6Frames(3, 200, W::V6MinFrameSize(3, 200), 0, 100), {4000});
    return f;
}

QByteArray WithU32(QByteArray b, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

std::vector<TDamage> DamageCases()
{
    const QByteArray v5 = W::V5File(1, 3, 200, 400);
    std::vector<TDamage> c = {
        {"empty", QByteArray(), 1, "Файл не является полной записью", 0},
        {"v4_one_byte_short", W::V4Block(false, 1, 0).left(4095), 1, "Файл не является полной записью", 0},
        {"v4_bad_data_offset", WithU32(W::V4File(false, 1, 2), 24, 85), 1, "Файл не является полной записью", 0},
        {"v4_third_block_bad_magic", WithU32(W::V4File(false, 1, 5), 2 * 4096, 0), 0, "", 800, 800},
        {"v4_erased_space_after", W::V4File(false, 1, 2) + QByteArray(3 * 4096, char(0xFF)), 0, "", 800},
        {"v4_last_block_cut", W::V4File(false, 1, 3).chopped(100), 0, "", 800, 800},
        {"v5_text_after_header", W::Chunk(256, 1, W::TextPayload(W::V5HeaderKeys(3, 200))) +
                                     W::Chunk(256, 1, W::TextPayload(W::EventKeys("power_low", "2024-03-05, 10:00:01"))) +
                                     W::DataChunks(1, W::V5Frames(3, 200, 0, 10), {4000}),
         1, "Файл не является полной записью", 0},
        {"header_chunk_65537", WithU32(v5, 12, 65537), 1, "Файл не является полной записью", 0},
        {"header_payload_0", WithU32(v5, 16, 0), 1, "Файл не является полной записью", 0},
        {"header_payload_past_chunk", WithU32(v5, 16, 4096 - 23), 1, "Файл не является полной записью", 0},
        {"header_chunk_past_eof", WithU32(v5.left(4096 + 5000), 4096 + 12, 65536), 1,
         "Файл не является полной записью", 0},
        {"first_data_chunk_other_id", WithU32(v5, 4096 + 8, 2), 1, "Файл не является полной записью", 0},
        {"v5_second_data_chunk_bad_size", WithU32(v5, 2 * 4096 + 12, 100), 0, "", 400, 400},
        {"v5_truncated_last_chunk", v5.left(v5.size() - 1), 0, "", 400, 400},
        {"v5_unwritten_space_after", v5 + QByteArray(3 * 4096, '\0'), 0, "", 800},
        {"v5_short_tail_after", v5 + QByteArray(100, 'x'), 0, "", 800},
        {"v5_other_recording_after", v5 + W::V5File(2, 3, 200, 400).mid(4096), 0, "", 800},
        {"v5_sample_range_4999", V5With("exam_sample_range", "4999"), 1, "", 0},
        {"v5_sample_range_text", V5With("exam_sample_range", "abc"), 1, "", 0},
        {"v5_accel_range_0", V5With("exam_accel_range", "0"), 1, "", 0},
        {"v5_rate_300", V5With("exam_freq", "300"), 1, "Файл не является полной записью", 0},
        {"v5_date_unreadable", V5With("exam_begin_date", "2024-13-40"), 1, "", 0},
        {"v6_device_5_12ch", V6With(12, 1000, "device_version", "5.0"), 1, "", 0},
        {"v6_12ch_4000", V6With(12, 4000, nullptr, nullptr), 1, "", 0},
        {"v6_12ch_2000", V6With(12, 2000, nullptr, nullptr), 0, "", 2000},
        {"v6_macro_11", V6With(1, 200, "macro_size", "11"), 1, "", 0},
        // Frames too small for their own codes would be decoded past their end.
        {"v6_macro_below_codes", V6With(3, 1000, "macro_size", "52"), 1, "", 0},
        {"v6_second_exam_start", V6Events({{"exam_start", "2024-03-05, 10:00:02"}}), 1, "", 0},
        {"v6_unknown_event", V6Events({{"exam_pause", "2024-03-05, 10:00:02"}}), 1, "", 0},
        {"v6_event_time_no_comma", V6Events({{"power_low", "2024-03-05 10:00:02"}}), 1, "", 0},
        {"v6_continue_before_start", V6Events({{"exam_continue", "2024-03-05, 09:59:59"}}), 1, "", 0},
        {"v6_done_ends_reading", V6Events({{"exam_done", "2024-03-05, 10:00:02"}}), 0, "", 200},
        {"v6_power_low_goes_on", V6Events({{"power_low", "2024-03-05, 10:00:01"}}), 0, "", 400},
    };
    // Chunk sizes just inside and outside the limits.
    QByteArray big = W::Chunk(256, 1, W::TextPayload(W::V5HeaderKeys(3, 200)), 65536) +
                     W::DataChunks(1, W::V5Frames(3, 200, 0, 10), {200});
    c.push_back({"header_chunk_65536", big, 0, "", 20});
    return c;
}

class RawDamageTest : public ::testing::TestWithParam<TDamage> {};

} // namespace

TEST_P(RawDamageTest, GivesTheReadersResult)
{
    const TDamage d = GetParam();
    TRawData raw;
    const int r = raw.Load(WriteTemp(d.Bytes), 120);
    EXPECT_EQ(r, d.Result);
    EXPECT_EQ(raw.GetErrorText(), QString::fromUtf8(d.Error));
    EXPECT_EQ(raw.IsLoaded(), d.Result == 0);
    if (r != 0) {
        EXPECT_EQ(raw.GetChannelCount(), 0);
        EXPECT_TRUE(raw.GetBlocks().empty());
    }
    EXPECT_EQ(raw.GetSampleCount(), d.Count);
    EXPECT_EQ(raw.GetDamagedFrom(), d.DamagedFrom);
    if (r == 0) { // what loaded reads back, to its last sample
        raw.GetSample(0, d.Count - 1);
        EXPECT_TRUE(raw.GetErrorText().isEmpty());
        EXPECT_EQ(raw.GetWindowLast(), d.Count - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RawDamageTest, ::testing::ValuesIn(DamageCases()),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(RawData, MissingFileIsReportedAndLeavesNothingLoaded)
{
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(W::V4File(false, 1, 2)), 120), 0);
    EXPECT_EQ(raw.Load(QDir(TestPaths::ScratchDir()).filePath("none.raw"), 120), 1);
    EXPECT_EQ(raw.GetErrorText(), QStringLiteral("Файл не найден"));
    EXPECT_FALSE(raw.IsLoaded());
    EXPECT_EQ(raw.GetSample(0, 0), 0);
    EXPECT_EQ(raw.GetSampleRate(), 100);
    EXPECT_EQ(raw.GetChannelCount(), 0);
}

TEST(RawData, V6PausesFollowTheWallClock)
{
    // 60 s of data, a pause to 10:05:00, 11 s of data with a low-battery
    // event inside, a continue at 10:05:20 and another at 10:05:30 without
    // data between them, 1 s of data, then the end.
    const int F = W::V6MinFrameSize(3, 200);
    QByteArray f = W::Chunk(256, 1, W::TextPayload(W::V6HeaderKeys(3, 200)));
    f += W::DataChunks(1, W::V6Frames(3, 200, F, 0, 6000), {4000});
    f += W::Chunk(256, 1, W::TextPayload(W::EventKeys("exam_continue", "2024-03-05, 10:05:00")));
    f += W::DataChunks(1, W::V6Frames(3, 200, F, 30000, 1000), {4000});
    f += W::Chunk(256, 1, W::TextPayload(W::EventKeys("power_low", "2024-03-05, 10:05:05")));
    f += W::DataChunks(1, W::V6Frames(3, 200, F, 31000, 100), {4000});
    f += W::Chunk(256, 1, W::TextPayload(W::EventKeys("exam_continue", "2024-03-05, 10:05:20")));
    f += W::Chunk(256, 1, W::TextPayload(W::EventKeys("exam_continue", "2024-03-05, 10:05:30")));
    f += W::DataChunks(1, W::V6Frames(3, 200, F, 33000, 100), {4000});
    f += W::Chunk(256, 1, W::TextPayload(W::EventKeys("exam_done", "2024-03-05, 10:08:00")));
    f += W::DataChunks(1, W::V6Frames(3, 200, F, 0, 100), {4000});
    const QString path = WriteTemp(f);
    TRawData raw;
    ASSERT_EQ(raw.Load(path, 60), 0) << raw.GetErrorText().toStdString();
    const auto &iv = raw.GetIntervals();
    ASSERT_EQ(iv.size(), 6u);
    const int64_t expect[6][3] = {{1, 0, 11999},      {0, 12000, 59999}, {1, 60000, 62199},
                                  {0, 62200, 63999}, {0, 64000, 65999}, {1, 66000, 66199}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(iv[k].Kind, expect[k][0]) << k;
        EXPECT_EQ(iv[k].FirstSample, expect[k][1]) << k;
        EXPECT_EQ(iv[k].LastSample, expect[k][2]) << k;
    }
    // A pause starts where the data before it ended.
    EXPECT_EQ(DelphiTime::ToDateTime(iv[1].Start), QDateTime(QDate(2024, 3, 5), QTime(10, 1, 0)));
    EXPECT_EQ(DelphiTime::ToDateTime(iv[2].Start), QDateTime(QDate(2024, 3, 5), QTime(10, 5, 0)));
    EXPECT_EQ(DelphiTime::ToDateTime(iv[3].Start), QDateTime(QDate(2024, 3, 5), QTime(10, 5, 11)));
    EXPECT_EQ(DelphiTime::ToDateTime(iv[4].Start), QDateTime(QDate(2024, 3, 5), QTime(10, 5, 20)));
    EXPECT_EQ(raw.GetSampleCount(), 66200);

    auto v6 = [](int c, int64_t i) { return int(std::floor((W::TestCode(c, i) - 2048) * 5120 / 4096.0)); };
    EXPECT_EQ(raw.GetSample(1, 61234), v6(1, 61234));
    EXPECT_EQ(raw.GetSample(2, 62199), v6(2, 62199));
    EXPECT_EQ(raw.GetSample(2, 11999), v6(2, 11999));
    EXPECT_EQ(raw.GetSample(0, 66199), v6(0, 66199));
    // A pause reads as zeros without touching the file.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(raw.GetSample(0, 30000), 0);
    EXPECT_EQ(raw.GetWindowFirst(), 30000);
    EXPECT_EQ(raw.GetWindowLast(), 41999);
    EXPECT_EQ(raw.GetVbatSample(30001), 0);
    EXPECT_EQ(raw.GetAccelSample(2, 65000), 0);
    EXPECT_TRUE(raw.GetErrorText().isEmpty());
    // The recording reads on through the descriptor opened at load.
    EXPECT_EQ(raw.GetSample(0, 100), v6(0, 100));
    EXPECT_TRUE(raw.GetErrorText().isEmpty());
    EXPECT_EQ(raw.GetUnreadableFrom(), -1);
}

// Damaged V6 files that used to load as days of flat line (or freeze the
// window building them): a clock that jumps past a week, and frames that can
// never be decoded, leaving nothing but the length of a pause. Each is refused
// as not being a full recording, at once.
TEST(RawData, ClockPastAWeekOrNoFrameIsNotARecording)
{
    const int F = W::V6MinFrameSize(3, 200);
    const QByteArray header = W::Chunk(256, 1, W::TextPayload(W::V6HeaderKeys(3, 200)));
    const QByteArray data = W::DataChunks(1, W::V6Frames(3, 200, F, 0, 100), {4000});
    auto event = [](const char *type, const char *time) {
        return W::Chunk(256, 1, W::TextPayload(W::EventKeys(type, time)));
    };
    W::TKeys huge = W::V6HeaderKeys(3, 200, 2000000000);
    const QByteArray hugeFrames = W::Chunk(256, 1, W::TextPayload(huge));
    const struct
    {
        const char *Name;
        QByteArray Bytes;
    } cases[] = {
        {"continue_200_days_later", header + data + event("exam_continue", "2024-09-21, 10:00:00") + data},
        {"continue_8_days_later", header + data + event("exam_continue", "2024-03-13, 10:00:00") + data},
        {"power_low_8_days_later", header + data + event("power_low", "2024-03-13, 10:00:01") + data},
        {"done_8_days_later", header + data + event("exam_done", "2024-03-13, 10:00:01")},
        {"macro_size_beyond_the_file", hugeFrames + data + event("exam_continue", "2024-03-05, 10:45:00") + data},
        {"pauses_only", header + event("exam_continue", "2024-03-05, 10:45:00") +
                            event("exam_continue", "2024-03-05, 11:00:00")},
    };
    for (const auto &c : cases) {
        TRawData raw;
        EXPECT_EQ(raw.Load(WriteTemp(c.Bytes), 120), 1) << c.Name;
        EXPECT_EQ(raw.GetErrorText(), kNotRaw) << c.Name;
        EXPECT_FALSE(raw.IsLoaded()) << c.Name;
        EXPECT_EQ(raw.GetSampleCount(), 0) << c.Name;
    }
    // V5 without one whole frame is refused the same way.
    TRawData v5;
    EXPECT_EQ(v5.Load(WriteTemp(W::Chunk(256, 1, W::TextPayload(W::V5HeaderKeys(3, 200))) +
                                W::Chunk(512, 1, W::V5Frames(3, 200, 0, 1).left(19))),
                      120),
              1);
    EXPECT_EQ(v5.GetErrorText(), kNotRaw);
}

// Six days of pause inside a recording are kept as an interval: the overview
// stores only the data's columns and the pause reads as zeros.
TEST(RawData, LongPauseCostsNothingInTheOverview)
{
    const int F = W::V6MinFrameSize(3, 200);
    QByteArray f = W::Chunk(256, 1, W::TextPayload(W::V6HeaderKeys(3, 200)));
    f += W::DataChunks(1, W::V6Frames(3, 200, F, 0, 6000), {4000}); // 60 s from 10:00:00
    f += W::Chunk(256, 1, W::TextPayload(W::EventKeys("exam_continue", "2024-03-11, 10:00:00")));
    f += W::DataChunks(1, W::V6Frames(3, 200, F, 6000, 6000), {4000});
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(f), 120), 0) << raw.GetErrorText().toStdString();
    const int64_t resume = int64_t(6) * 86400 * 200;
    ASSERT_EQ(raw.GetSampleCount(), resume + 12000);
    raw.PrepareView();
    const auto &segments = raw.GetOverviewSegments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].FirstColumn, 0);
    EXPECT_EQ(segments[0].Count, 6001); // the column closing on sample 11,999 reaches into the pause
    EXPECT_EQ(segments[1].FirstColumn, resume / 2);
    EXPECT_LE(segments[1].Count, 6001);
    EXPECT_EQ(raw.GetOverviewValue(0, resume / 4), 0);
    auto v6 = [](int c, int64_t i) { return Floor4096(int64_t(W::TestCode(c, i) - 2048) * 5120); };
    EXPECT_EQ(raw.GetOverviewValue(1, resume / 2 + 10),
              (v6(1, 6000 * 2 + 19) + v6(1, 6000 * 2 + 20)) * 256 / (5120 * 2));
    ASSERT_EQ(raw.GetBatLevelCount(), 6 * 1440 + 1);
    EXPECT_EQ(raw.GetBatLevelMax(3000), 0);
    EXPECT_GT(raw.GetBatLevelMax(6 * 1440), 0);
    EXPECT_EQ(raw.GetBatLevelAverage(1), 0);
}

// Opening a recording tells how far it has got, rising to the end in both
// passes: the index walk as it goes through the file (often enough for a
// moving bar, not once per block), the decoding pass as its threads report.
TEST(RawData, ProgressFollowsThePassesThroughTheFile)
{
    for (const QByteArray &file : {W::V4File(false, 3, 900), W::V6File(3, 12, 500, 30000, 4000)}) {
        TRawData raw;
        std::vector<std::pair<int64_t, int64_t>> told;
        raw.SetProgressHandler([&told](int64_t done, int64_t total) { told.emplace_back(done, total); });
        ASSERT_EQ(raw.Load(WriteTemp(file), 120), 0);
        const size_t loadReports = told.size();
        raw.PrepareView();
        for (const auto &[from, to] : {std::pair<size_t, size_t>{0, loadReports}, {loadReports, told.size()}}) {
            ASSERT_GE(to - from, from == 0 ? 20u : 1u);
            EXPECT_LE(to - from, 202u);
            for (size_t k = from + 1; k < to; ++k) {
                EXPECT_GE(told[k].first, told[k - 1].first);
                EXPECT_EQ(told[k].second, told[from].second);
            }
            EXPECT_GE(told[to - 1].first * 100, told[to - 1].second * 99);
        }
        EXPECT_EQ(told.back().first, told.back().second);
    }
}

using ProcessReads::ReadCalls;

// A recording in the smallest chunks is indexed through large reads: the
// number of reads follows the file's size, not its chunk count.
TEST(RawData, IndexReadsFollowTheFileSizeNotTheChunkCount)
{
    const struct
    {
        const char *Name;
        QByteArray File;
    } cases[] = {
        {"V5", W::V5File(8, 3, 200, 400000, 4000)},
        {"V6", W::V6File(8, 12, 500, 117000, 4000)},
    };
    ASSERT_GE(ReadCalls(), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = WriteTemp(c.File);
        TRawData raw;
        const int64_t before = ReadCalls();
        ASSERT_EQ(raw.Load(path, 120), 0);
        const int64_t reads = ReadCalls() - before;
        const int64_t chunks = int64_t(raw.GetBlocks().size());
        ASSERT_GE(chunks, 1900);
        EXPECT_EQ(raw.GetBlocks().back().FilePos, c.File.size() - 4096);
        // The probes' few reads, and about one per large piece of the file.
        EXPECT_LE(reads, 20 + c.File.size() / (256 * 1024)) << chunks << " chunks";
    }
}

TEST(RawData, ContinueGapsCountWholeSecondsExactly)
{
    // Gaps taken from floating-point days lose a sample now and then; these
    // times and rates hit such cases.
    const struct { int Rate; const char *Start; const char *Continue; int64_t Gap; } cases[] = {
        {200, "2024-03-05, 10:00:00", "2024-03-05, 10:05:00", 60000},
        {8000, "2024-03-05, 23:59:59", "2024-03-06, 00:00:07", 64000},
        {1000, "2019-11-30, 07:13:21", "2019-11-30, 19:44:02", 45041000},
        {500, "2024-02-28, 11:11:11", "2024-03-01, 11:11:13", 172802 * 500},
    };
    for (const auto &c : cases) {
        W::TKeys keys = W::V6HeaderKeys(1, c.Rate);
        W::SetKey(keys, "event_time", c.Start);
        const int F = W::V6MinFrameSize(1, c.Rate);
        QByteArray f = W::Chunk(256, 1, W::TextPayload(keys));
        f += W::Chunk(256, 1, W::TextPayload(W::EventKeys("exam_continue", c.Continue)));
        f += W::DataChunks(1, W::V6Frames(1, c.Rate, F, 0, 10), {4000});
        TRawData raw;
        ASSERT_EQ(raw.Load(WriteTemp(f), 60), 0) << c.Continue;
        ASSERT_EQ(raw.GetIntervals().size(), 2u);
        EXPECT_EQ(raw.GetIntervals()[1].FirstSample, c.Gap) << c.Continue;
    }
}

TEST(RawData, PrepareViewBuildsOverviewAndBatteryMinutes)
{
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(W::V4File(false, 2, 75)), 120), 0); // 30,000 samples
    raw.PrepareView();
    ASSERT_EQ(raw.GetBatLevelCount(), 3);
    EXPECT_EQ(raw.GetBatLevelAverage(-1), 0);
    EXPECT_EQ(raw.GetBatLevelAverage(3), 0);
    for (int m = 0; m < 3; ++m) {
        const int64_t first = m * 12000, last = std::min<int64_t>(first + 12000, 30000);
        int64_t sum = 0, mn = 1 << 20, mx = -1;
        for (int64_t i = first; i < last; ++i) {
            const int64_t v = int64_t(W::TestCode(3, i)) * 2500 / 4095;
            sum += v;
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
        EXPECT_EQ(raw.GetBatLevelAverage(m), sum / (last - first)) << m;
        EXPECT_EQ(raw.GetBatLevelMin(m), mn) << m;
        EXPECT_EQ(raw.GetBatLevelMax(m), mx) << m;
    }
    // Columns are centred on multiples of 10 ms: column 0 holds one sample
    // (step 2), every later column two; 15,000 columns in all.
    EXPECT_EQ(raw.GetOverviewValue(0, 15000), 0);
    auto ecg = [](int c, int64_t i) { return int64_t(W::TestCode(c, i) - 2048) * 5120 / 4096; };
    EXPECT_EQ(raw.GetOverviewValue(1, 0), ecg(1, 0) * 256 / (5120 * 2));
    EXPECT_EQ(raw.GetOverviewValue(2, 777), (ecg(2, 1553) + ecg(2, 1554)) * 256 / (5120 * 2));
    EXPECT_EQ(raw.GetOverviewValue(2, 14999), (ecg(2, 29997) + ecg(2, 29998)) * 256 / (5120 * 2));
    EXPECT_EQ(raw.GetOverviewValue(3, 5), 0);
    // The window is left on the end of the recording.
    EXPECT_EQ(raw.GetWindowLast(), 29999);
}

// Twelve leads at full scale: the limb leads' overview values, kept as small
// differences from II and III, still equal the means of the samples when
// the leads clamp at the ends of a byte, with either sign and every mix.
TEST(RawData, TwelveLeadOverviewAtFullScale)
{
    const int F = W::V6MinFrameSize(12, 200);
    const uint16_t ends[] = {0, 1, 2047, 2048, 4094, 4095};
    QByteArray stream;
    int64_t frames = 0;
    for (uint16_t a : ends)
        for (uint16_t b : ends)
            for (int odd = 0; odd < 2; ++odd, ++frames) {
                std::vector<uint16_t> codes;
                for (int t = 0; t < 2; ++t)
                    for (int k = 0; k < 8; ++k)
                        codes.push_back(k == 6 ? uint16_t(a ^ (odd & t)) : k == 7 ? uint16_t(b ^ odd) : ends[(k + t) % 6]);
                QByteArray frame = W::PackCodes12(codes);
                frame.append(QByteArray(F - frame.size(), '\0'));
                stream += frame;
            }
    const QByteArray file = W::Chunk(256, 1, W::TextPayload(W::V6HeaderKeys(12, 200))) + W::DataChunks(1, stream, {4000});
    TRawData raw;
    ASSERT_EQ(raw.Load(WriteTemp(file), 60), 0) << raw.GetErrorText().toStdString();
    raw.PrepareView();
    const int64_t count = raw.GetSampleCount();
    ASSERT_EQ(count, frames * 2);
    for (int c = 0; c < 12; ++c)
        for (int64_t column = 0; column < count / 2; ++column) {
            int64_t acc = 0;
            for (int64_t i = std::max<int64_t>(0, 2 * column - 1); i <= std::min(count - 1, 2 * column); ++i)
                acc += raw.GetSample(c, i);
            ASSERT_EQ(raw.GetOverviewValue(c, column), std::clamp<int64_t>(acc * 256 / (5120 * 2 * 2), -128, 127))
                << "lead " << c << " column " << column;
        }
}
