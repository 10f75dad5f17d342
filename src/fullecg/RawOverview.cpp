// The overview (one value per channel per 10 ms) and the battery minutes of a
// loaded recording, built in one forward pass over the file's data blocks.
// Pauses are never walked sample by sample: they add no overview values, and
// the minutes they cover are closed with the zeros they read as.
#include "RawUnit.h"

#include "RawDecode.h"

#include <QFileInfo>

using namespace RawFormat;

namespace {

// Gaps up to this many columns inside one run of data are stored as zeros
// rather than starting a new segment.
constexpr int64_t kSegmentGap = 1000;

// Collects decoded ticks, given in rising sample order, into overview columns
// and battery minutes. Samples it is never given (pauses, unreadable blocks)
// count as zeros, as the sample accessors read them. The channel count is a
// constant of the type, so the per-tick work unrolls.
template <int32_t Channels>
class TOverviewBuilder
{
public:
    TOverviewBuilder(int32_t rate, int32_t range, int64_t sampleCount,
                     std::array<std::vector<int8_t>, TRawData::kMaxChannels> &overview,
                     std::vector<TOverviewSegment> &segments, std::vector<TBatLevel> &minutes)
        : Step(std::max(rate / 100, 1)), Half(Step / 2),
          Divisor(int64_t(range) * Step * (Channels == 12 ? 2 : 1)), Inverse(1.0 / double(Divisor)),
          PerMinute(int64_t(rate) * 60), SampleCount(sampleCount),
          Columns(sampleCount / Step + (sampleCount % Step != 0 ? 1 : 0)), Overview(overview), Segments(segments),
          Minutes(minutes)
    {
        const int64_t minuteCount = PerMinute > 0 ? SampleCount / PerMinute + (SampleCount % PerMinute != 0) : 0;
        Minutes.assign(static_cast<size_t>(minuteCount), TBatLevel{});
    }

    int64_t ColumnCount() const { return Columns; }

    // Room for the columns the data can fill, so the arrays do not grow as they fill.
    void Reserve(int64_t columns) { Grow(std::min(columns, Columns)); }

    void Feed(int64_t j, const TTick &t)
    {
        if (j >= ColumnEnd)
            StartColumn(j);
        for (int32_t c = 0; c < Channels; ++c)
            Acc[size_t(c)] += t.Ecg[c];
        if (j >= MinuteEnd)
            StartMinute(j);
        ++Fed;
        Sum += t.Vbat;
        Min = std::min<int32_t>(Min, t.Vbat);
        Max = std::max<int32_t>(Max, t.Vbat);
    }

    void Finish()
    {
        CloseColumn();
        CloseMinute();
        for (int32_t c = 0; c < Channels; ++c) {
            auto &o = Overview[size_t(c)];
            o.resize(static_cast<size_t>(Written));
            if (o.capacity() > o.size() + o.size() / 8)
                o.shrink_to_fit();
        }
    }

private:
    void Grow(int64_t size)
    {
        for (int32_t c = 0; c < Channels; ++c) {
            Overview[size_t(c)].resize(static_cast<size_t>(size));
            Out[size_t(c)] = Overview[size_t(c)].data();
        }
        Room = size;
    }

    void StartColumn(int64_t j)
    {
        CloseColumn();
        Column = (j + Half) / Step;
        ColumnEnd = (Column + 1) * Step - Half;
    }

    void CloseColumn()
    {
        if (Column >= 0 && Column < Columns) {
            const bool extend = !Segments.empty() &&
                                Column <= Segments.back().FirstColumn + Segments.back().Count + kSegmentGap;
            if (!extend)
                Segments.push_back({Column, 0, Written});
            TOverviewSegment &s = Segments.back();
            const int64_t gap = Column - (s.FirstColumn + s.Count);
            if (Written + gap + 1 > Room)
                Grow(std::max(Written + gap + 1, Room + Room / 2));
            for (int32_t c = 0; c < Channels; ++c) {
                int8_t *o = Out[size_t(c)] + Written;
                for (int64_t k = 0; k < gap; ++k)
                    *o++ = 0;
                *o = Value(Acc[size_t(c)]);
            }
            Written += gap + 1;
            s.Count += gap + 1;
        }
        Acc.fill(0);
    }

    // accumulator × 256 ÷ divisor, truncated toward zero and kept to a signed
    // byte. A division per channel and column would be most of the pass's
    // time, so the quotient comes from the reciprocal and is then put right.
    int8_t Value(int64_t acc) const
    {
        const int64_t x = acc * 256;
        const int64_t a = x < 0 ? -x : x;
        int64_t q = static_cast<int64_t>(double(a) * Inverse);
        if (q * Divisor > a)
            --q;
        else if ((q + 1) * Divisor <= a)
            ++q;
        return static_cast<int8_t>(x < 0 ? -std::min<int64_t>(q, 128) : std::min<int64_t>(q, 127));
    }

    void StartMinute(int64_t j)
    {
        CloseMinute();
        Minute = j / PerMinute;
        MinuteEnd = (Minute + 1) * PerMinute;
        Fed = 0;
        Sum = 0;
        Min = std::numeric_limits<int32_t>::max();
        Max = std::numeric_limits<int32_t>::min();
    }

    void CloseMinute()
    {
        if (Minute < 0 || Minute >= int64_t(Minutes.size()))
            return;
        const int64_t length = std::min(PerMinute, SampleCount - Minute * PerMinute);
        if (Fed < length) { // the rest of the minute reads as zeros
            Min = std::min(Min, 0);
            Max = std::max(Max, 0);
        }
        // Battery levels are unsigned; a damaged negative code must not wrap to a full battery.
        auto level = [](int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); };
        Minutes[size_t(Minute)] = {level(Sum / length), level(Min), level(Max)};
        Minute = -1;
    }

    const int64_t Step, Half, Divisor;
    const double Inverse;
    const int64_t PerMinute, SampleCount, Columns;
    std::array<std::vector<int8_t>, TRawData::kMaxChannels> &Overview;
    std::vector<TOverviewSegment> &Segments;
    std::vector<TBatLevel> &Minutes;
    std::array<int8_t *, TRawData::kMaxChannels> Out{};
    int64_t Written = 0, Room = 0;
    std::array<int64_t, TRawData::kMaxChannels> Acc{};
    int64_t Column = -1, ColumnEnd = 0;
    int64_t Minute = -1, MinuteEnd = 0, Fed = 0, Sum = 0;
    int32_t Min = 0, Max = 0;
};

} // namespace

void TRawData::ReportProgress(int64_t done, int64_t total, int64_t &reported) const
{
    if (!ProgressHandler || total <= 0)
        return;
    if (done >= total || done - reported >= total / 100) {
        reported = done;
        ProgressHandler(done, total);
    }
}

void TRawData::PrepareView()
{
    for (auto &o : Overview)
        std::vector<int8_t>().swap(o);
    std::vector<TOverviewSegment>().swap(OverviewSegments);
    LastSegment = 0;
    OverviewFirst = 1;
    OverviewLast = 0;
    int64_t columns = 0;
    switch (ChannelCount) {
    case 1: columns = BuildOverview<1>(); break;
    case 2: columns = BuildOverview<2>(); break;
    case 3: columns = BuildOverview<3>(); break;
    default: columns = BuildOverview<12>(); break;
    }
    if (columns > 0) {
        OverviewFirst = 0;
        OverviewLast = columns - 1;
    }
    // The pass leaves the window where a walk through the accessors would: on the recording's end.
    if (Loaded && SampleCount > 0)
        Refill(SampleCount - 1);
}

template <int32_t Channels>
int64_t TRawData::BuildOverview()
{
    TOverviewBuilder<Channels> builder(SampleRate, SampleRange, SampleCount, Overview, OverviewSegments, BatLevels);
    // Bytes of data blocks, which is what the pass reads and what progress counts.
    int64_t total = 0;
    int64_t dataBlocks = 0;
    for (const TIntervalInfo &iv : Intervals)
        for (int32_t b = iv.FirstBlock; iv.Kind == 1 && b <= iv.LastBlock && b < int32_t(Blocks.size()); ++b)
            if (FormatCode <= 2 || Blocks[size_t(b)].Kind == kDataChunk) {
                total += Blocks[size_t(b)].Size;
                ++dataBlocks;
            }
    const int64_t perBlock = FormatCode == 1 ? 200 : FormatCode == 2 ? 100 : 0;
    builder.Reserve(perBlock > 0 ? dataBlocks * perBlock + 1
                                 : total / std::max(FrameSize, 1) + int64_t(Intervals.size()));
    int64_t done = 0, reported = 0;
    if (Loaded) {
        try {
            // Large pieces: the data blocks follow each other, so this reads the file once, in order.
            TBlockReader reader(FileName, 8 << 20);
            for (const TIntervalInfo &iv : Intervals)
                if (iv.Kind == 1 && iv.FirstBlock <= iv.LastBlock)
                    done = DecodeInterval(reader, iv, done, total, reported,
                                          [&builder](int64_t j, const TTick &t) { builder.Feed(j, t); });
        } catch (const TRawFailure &f) {
            // What cannot be read reads as zeros, as it would through the window.
            ErrorText = f.Text;
        }
    }
    builder.Finish();
    ReportProgress(total, total, reported);
    return builder.ColumnCount();
}

// Decodes a whole interval in parts of about a sixty-fourth, telling progress after each.
template <class TFeed>
int64_t TRawData::DecodeInterval(TBlockReader &reader, const TIntervalInfo &iv, int64_t done, int64_t total,
                                 int64_t &reported, TFeed &&feed)
{
    const int32_t lastBlock = std::min<int32_t>(iv.LastBlock, int32_t(Blocks.size()) - 1);
    auto isData = [this](int32_t b) { return FormatCode <= 2 || Blocks[size_t(b)].Kind == kDataChunk; };
    int32_t b = iv.FirstBlock;
    int64_t j = Blocks[size_t(b)].FirstSample;
    const int64_t step = std::max<int64_t>(1, (lastBlock - b + 1) / 64);
    while (b <= lastBlock && j <= iv.LastSample) {
        const int32_t upTo = int32_t(std::min<int64_t>(lastBlock, b + step - 1));
        // The samples whose frames start in blocks b..upTo; a frame begun in the
        // last of them is finished from the next, so the range may read on.
        int32_t next = upTo + 1;
        while (next <= lastBlock && !isData(next))
            ++next;
        const int64_t last = next <= lastBlock ? std::min(iv.LastSample, Blocks[size_t(next)].FirstSample - 1)
                                               : iv.LastSample;
        DecodeRange(reader, b, lastBlock, j, last, [&feed, j](int64_t at, const TTick &t) { feed(j + at, t); });
        for (int32_t k = b; k <= upTo; ++k)
            if (isData(k))
                done += Blocks[size_t(k)].Size;
        ReportProgress(done, total, reported);
        j = last + 1;
        b = next;
    }
    return done;
}
