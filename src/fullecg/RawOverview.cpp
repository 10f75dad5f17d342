// The overview (one value per channel per 10 ms) and the battery minutes of a
// loaded recording, built in one forward pass over the file's data blocks.
//
// Pauses are never walked sample by sample: they hold no overview values, and
// the minutes they cover read as zeros. The pass is cut into parts of whole
// minutes that the decoding threads and the caller decode at once; a column
// or minute cut by a part's edge is summed from both sides afterwards, so the
// result is exactly what one walk through the sample accessors would give.
#include "RawUnit.h"

#include "RawDecodeThreads.h"
#include "RawOverviewParts.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#ifdef __linux__
#include <sys/mman.h>
#endif

using namespace RawFormat;
using namespace RawOverviewParts;

namespace {

// Channel sums to overview values, one channel's run of columns at a time,
// which the compiler turns into vector code.
void ColumnValues(const int32_t *sums, int8_t *out, int32_t count, int32_t cap, double inverse)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = TOverviewLayout::Quotient<int32_t>(sums[i], cap, inverse);
}

} // namespace

void TOverviewLayout::PutMany(int64_t slot, const int32_t *sums, int32_t count) const
{
    const auto cap = static_cast<int32_t>(Cap);
    if (!Limb) {
        for (int32_t c = 0; c < Channels; ++c)
            ColumnValues(sums + c * kColumnBatch, Out[size_t(c)] + slot, count, cap, Inverse);
        return;
    }
    int8_t v[TRawData::kMaxChannels][kColumnBatch];
    for (int32_t c = 0; c < TRawData::kMaxChannels; ++c)
        ColumnValues(sums + c * kColumnBatch, v[c], count, cap, Inverse);
    for (int32_t c = 1; c < TRawData::kMaxChannels; ++c)
        if (c < 3 || c > 5)
            std::memcpy(Out[size_t(c)] + slot, v[c], size_t(count));
    // The limb leads' half bytes for the whole run at once, as PackLimb packs
    // them; only where some difference does not fit are the columns packed
    // again one by one, with their exceptions.
    uint8_t *const limb = Limb + 2 * slot;
    bool escaped = false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t r[4];
        for (int32_t k = 0; k < 4; ++k) {
            r[k] = v[kLimbLeads[k]][i] - PredictLimbLead(k, v[1][i], v[2][i]);
            escaped |= unsigned(r[k] + 7) > 14u;
        }
        limb[2 * i] = uint8_t((r[0] & 0x0F) | (r[1] & 0x0F) << 4);
        limb[2 * i + 1] = uint8_t((r[2] & 0x0F) | (r[3] & 0x0F) << 4);
    }
    if (!escaped)
        return;
    for (int32_t i = 0; i < count; ++i) {
        int8_t column[TRawData::kMaxChannels];
        for (int32_t c = 0; c < TRawData::kMaxChannels; ++c)
            column[c] = v[c][i];
        PackLimb(slot + i, column);
    }
}

namespace {

// `bytes` of zeroed memory, in large pages where the system has them.
void *AllocateZeroed(size_t bytes, bool reserveOnly = false)
{
#ifdef __linux__
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | (reserveOnly ? MAP_NORESERVE : 0), -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
#else
    (void)reserveOnly;
    void *p = std::calloc(bytes, 1);
    if (!p)
        throw std::bad_alloc();
    return p;
#endif
}

void ReleaseZeroed(void *p, size_t bytes)
{
    if (!p)
        return;
#ifdef __linux__
    munmap(p, bytes);
#else
    (void)bytes;
    std::free(p);
#endif
}

// About this much file per part: enough to keep a thread busy, small enough
// for the parts to share out evenly and for progress to move.
constexpr int64_t kPartBytes = 8 << 20;

// Columns covered by the data intervals, close runs joined: where overview values are kept.
std::vector<TOverviewSegment> DataSegments(const std::vector<TIntervalInfo> &intervals, const TOverviewLayout &l)
{
    std::vector<TOverviewSegment> segments;
    int64_t offset = 0;
    for (const TIntervalInfo &iv : intervals) {
        if (iv.Kind != 1 || iv.LastSample < iv.FirstSample)
            continue;
        const int64_t first = std::min((iv.FirstSample + l.Half) / l.Step, l.Columns);
        const int64_t end = std::min((iv.LastSample + l.Half) / l.Step + 1, l.Columns);
        if (first >= end)
            continue;
        if (!segments.empty() && first <= segments.back().FirstColumn + segments.back().Count + kSegmentGap) {
            TOverviewSegment &s = segments.back();
            const int64_t grown = std::max(end - s.FirstColumn, s.Count);
            offset += grown - s.Count;
            s.Count = grown;
            continue;
        }
        segments.push_back({first, end - first, offset});
        offset += end - first;
    }
    return segments;
}

} // namespace

void RawOverviewParts::MergePartials(const TOverviewLayout &l, std::vector<TPartialColumn> &columns,
                                     std::vector<TPartialMinute> &minutes)
{
    std::sort(columns.begin(), columns.end(), [](const auto &a, const auto &b) { return a.Column < b.Column; });
    std::sort(minutes.begin(), minutes.end(), [](const auto &a, const auto &b) { return a.Minute < b.Minute; });
    size_t hint = 0;
    for (size_t i = 0; i < columns.size();) {
        std::array<int64_t, TRawData::kMaxChannels> acc{};
        size_t k = i;
        for (; k < columns.size() && columns[k].Column == columns[i].Column; ++k)
            for (int32_t c = 0; c < l.Channels; ++c)
                acc[size_t(c)] += columns[k].Acc[size_t(c)];
        l.Store(columns[i].Column, acc, hint);
        i = k;
    }
    for (size_t i = 0; i < minutes.size();) {
        TPartialMinute m{minutes[i].Minute, 0, 0, std::numeric_limits<int32_t>::max(),
                         std::numeric_limits<int32_t>::min()};
        size_t k = i;
        for (; k < minutes.size() && minutes[k].Minute == m.Minute; ++k) {
            m.Fed += minutes[k].Fed;
            m.Sum += minutes[k].Sum;
            m.Min = std::min(m.Min, minutes[k].Min);
            m.Max = std::max(m.Max, minutes[k].Max);
        }
        l.StoreMinute(m.Minute, m.Fed, m.Sum, m.Min, m.Max);
        i = k;
    }
}


void TRawData::ReportProgress(int64_t done, int64_t total, int64_t &reported) const
{
    if (!ProgressHandler || total <= 0)
        return;
    if (done >= total || done - reported >= total / 100) {
        reported = done;
        ProgressHandler(done, total);
    }
}

TZeroedBlock::TZeroedBlock(size_t bytes) : Memory(AllocateZeroed(bytes)), Bytes(bytes) {}

TZeroedBlock TZeroedBlock::Reserve(size_t bytes)
{
    TZeroedBlock block;
    try {
        block.Memory = AllocateZeroed(bytes, true);
        block.Bytes = bytes;
    } catch (const std::bad_alloc &) {
    }
    return block;
}

TZeroedBlock::~TZeroedBlock()
{
    ReleaseZeroed(Memory, Bytes);
}

TZeroedBlock &TZeroedBlock::operator=(TZeroedBlock &&other) noexcept
{
    if (this != &other) {
        ReleaseZeroed(Memory, Bytes);
        Memory = std::exchange(other.Memory, nullptr);
        Bytes = std::exchange(other.Bytes, 0);
    }
    return *this;
}

void TRawData::SwapSummaries(TRawSummaries &other)
{
    std::swap(static_cast<TRawSummaries &>(*this), other);
    LastSegment = 0;
}

void TRawData::ClearSummaries()
{
    TRawSummaries none;
    SwapSummaries(none);
}

void TRawData::OverviewScales(TOverviewLayout &l) const
{
    l.Channels = std::clamp(ChannelCount, 0, kMaxChannels);
    l.Step = std::max(SampleRate / 100, 1);
    l.Half = l.Step / 2;
    l.Divisor = int64_t(SampleRange) * l.Step * (ChannelCount == 12 ? 2 : 1);
    l.Inverse = 1.0 / double(l.Divisor);
    l.Cap = (129 * l.Divisor + 255) / 256;
    l.PerMinute = std::max<int64_t>(int64_t(SampleRate) * 60, 1);
    l.Range = SampleRange;
    l.VbatRange = VbatRange;
    l.FrameSize = FrameSize;
    // Below this range no lead of a V6 frame can leave 16 bits, so the
    // frame-wise path needs neither 64-bit products nor clamping.
    l.WholeFrames = FormatCode == 4 && SampleRange <= 32767 && l.Step <= kMaxFrameTicks;
    if (l.WholeFrames) {
        auto codes = std::make_shared<std::array<int16_t, 2 * 4096>>();
        for (int32_t code = 0; code < 4096; ++code) {
            (*codes)[size_t(code)] = static_cast<int16_t>(EcgFloor(code, SampleRange));
            (*codes)[size_t(4096 + code)] = Saturate16(Vbat(code, VbatRange));
        }
        l.Codes = std::move(codes);
    }
    if (FormatCode <= 2) {
        auto codes = std::make_shared<std::vector<int16_t>>(2 * 65536);
        for (int32_t code = -32768; code < 32768; ++code) {
            const auto at = size_t(uint16_t(code));
            (*codes)[at] = Saturate16(EcgTrunc(code, SampleRange));
            (*codes)[65536 + at] = Saturate16(Vbat(code, VbatRange));
        }
        l.V4Codes = std::move(codes);
    }
}

bool TRawData::PackedLimbLeads() const
{
    // Without clamping no lead leaves 16 bits, so I, aVR, aVL and aVF stay
    // within a few units of what II and III predict.
    return std::clamp(ChannelCount, 0, kMaxChannels) == 12 && SampleRange <= 32767;
}

void TRawData::StartSummaries(TOverviewLayout &l, std::mutex &escapeLock, TZeroedBlock *made, int64_t madeStride)
{
    ClearSummaries();
    OverviewScales(l);
    l.SampleCount = SampleCount;
    l.Columns = SampleCount / l.Step + (SampleCount % l.Step != 0 ? 1 : 0);
    l.MinuteCount = SampleCount / l.PerMinute + (SampleCount % l.PerMinute != 0 ? 1 : 0);
    BatLevels.assign(static_cast<size_t>(l.MinuteCount), TBatLevel{});
    l.Minutes = BatLevels.data();
    RecordedBatLevels.assign(static_cast<size_t>(l.MinuteCount), TBatLevel{});
    l.Recorded = RecordedBatLevels.data();
    l.Segments = DataSegments(Intervals, l);
    const int64_t stored = l.Segments.empty() ? 0 : l.Segments.back().Offset + l.Segments.back().Count;
    // Channels one after another, each on a cache line of its own; with
    // packed limb leads, eight channels of bytes and two bytes of halves.
    const bool packed = PackedLimbLeads();
    const size_t stride = made ? size_t(madeStride) : (static_cast<size_t>(stored) + 63) & ~size_t(63);
    OverviewBlock =
        made ? std::move(*made) : TZeroedBlock(std::max<size_t>(stride * size_t(packed ? 10 : l.Channels), 1));
    size_t at = 0;
    for (int32_t c = 0; c < l.Channels; ++c) {
        if (packed && (c == 0 || (c >= 3 && c <= 5)))
            continue;
        Overview[size_t(c)] = static_cast<int8_t *>(OverviewBlock.Data()) + at;
        l.Out[size_t(c)] = Overview[size_t(c)];
        at += stride;
    }
    if (packed) {
        OverviewLimb = static_cast<uint8_t *>(OverviewBlock.Data()) + at;
        l.Limb = OverviewLimb;
        l.Escapes = &OverviewEscapes;
        l.EscapeLock = &escapeLock;
    }
}

void TRawData::EndSummaries(TOverviewLayout &l)
{
    std::sort(OverviewEscapes.begin(), OverviewEscapes.end());
    OverviewSegments = std::move(l.Segments);
    if (l.Columns > 0) {
        OverviewFirst = 0;
        OverviewLast = l.Columns - 1;
    }
}

void TRawData::PrepareView()
{
    // The load has built them from what its index pass read: the file is
    // not read through a second time.
    if (LoadedSummaries) {
        SwapSummaries(*LoadedSummaries);
        LoadedSummaries.reset();
        int64_t reported = 0;
        ReportProgress(SampleCount, SampleCount, reported);
    } else {
        TOverviewLayout l;
        std::mutex escapeLock;
        StartSummaries(l, escapeLock);
        if (Loaded) {
            switch (ChannelCount) {
            case 1: BuildOverview<1>(l); break;
            case 2: BuildOverview<2>(l); break;
            case 3: BuildOverview<3>(l); break;
            default: BuildOverview<12>(l); break;
            }
        }
        EndSummaries(l);
    }
    // The pass leaves the window where a walk through the accessors would: on the recording's end.
    if (Loaded && SampleCount > 0)
        Refill(SampleCount - 1);
}

template <int32_t Channels>
void TRawData::BuildOverview(const TOverviewLayout &l)
{
    // Parts of whole minutes (never across an interval), each about kPartBytes
    // of file, starting at the block that holds their first sample.
    std::vector<TPart> parts;
    int64_t total = 0;
    for (const TIntervalInfo &iv : Intervals) {
        if (iv.Kind != 1 || iv.FirstBlock > iv.LastBlock || iv.LastSample < iv.FirstSample)
            continue;
        std::vector<int32_t> data; // the interval's data blocks
        int64_t bytes = 0;
        for (int32_t b = iv.FirstBlock; b <= iv.LastBlock && b < int32_t(Blocks.size()); ++b)
            if (FormatCode <= 2 || Blocks[size_t(b)].Kind == kDataChunk) {
                data.push_back(b);
                bytes += Blocks[size_t(b)].Size;
            }
        if (data.empty())
            continue;
        const int64_t samples = iv.LastSample - iv.FirstSample + 1;
        const int64_t minutes = std::max<int64_t>(1, samples * kPartBytes / std::max<int64_t>(bytes, 1) / l.PerMinute);
        for (int64_t first = iv.FirstSample, last = 0; first <= iv.LastSample; first = last + 1) {
            last = std::min(iv.LastSample, (first / l.PerMinute + minutes) * l.PerMinute - 1);
            // The last data block whose frames begin at or before the part's first sample.
            const auto after = std::upper_bound(data.begin(), data.end(), first, [this](int64_t f, int32_t b) {
                return f < Blocks[size_t(b)].FirstSample;
            });
            TPart part;
            part.Interval = &iv;
            part.StartBlock = after == data.begin() ? data.front() : *(after - 1);
            part.First = first;
            part.Last = last;
            total += last - first + 1;
            parts.push_back(std::move(part));
        }
    }

    std::atomic<int64_t> done{0};
    std::mutex lock;
    QString failure;
    bool failed = false;
    int64_t unreadable = -1; // the first sample a part could not read
    // Large pieces: a part's blocks follow each other in the file. A reader
    // is used again for the next part: its buffer costs page faults.
    std::vector<std::unique_ptr<TBlockReader>> readers;
    auto decode = [&](TPart &part) {
        if (Cancelled())
            return;
        std::unique_ptr<TBlockReader> reader;
        {
            const std::lock_guard<std::mutex> g(lock);
            if (!readers.empty()) {
                reader = std::move(readers.back());
                readers.pop_back();
            }
        }
        if (!reader)
            reader = std::make_unique<TBlockReader>(Descriptor(), 2 << 20, Reads.get());
        try {
            TPartBuilder<Channels> builder(l, part);
            const int32_t lastBlock = std::min<int32_t>(part.Interval->LastBlock, int32_t(Blocks.size()) - 1);
            const int64_t from = Blocks[size_t(part.StartBlock)].FirstSample;
            // What cannot be read reads as zeros, as it does through the window.
            const int64_t n = DecodeBlocks(*reader, part.StartBlock, lastBlock, from, part.Last,
                                          TOverviewSink<Channels>{l, builder, from, part.First - from});
            if (from + n <= part.Last) {
                const std::lock_guard<std::mutex> g(lock);
                if (unreadable < 0 || from + n < unreadable)
                    unreadable = from + n;
            }
            builder.Finish();
            done += part.Last - part.First + 1;
        } catch (const TRawFailure &f) {
            // What cannot be read reads as zeros, as it would through the window.
            const std::lock_guard<std::mutex> g(lock);
            failed = true;
            failure = f.Text;
        }
        const std::lock_guard<std::mutex> g(lock);
        readers.push_back(std::move(reader));
    };
    // The parts go to the decoding threads, and the caller decodes beside
    // them, telling progress on its own thread between its parts.
    int64_t reported = 0;
    {
        TDecodeThreads threads;
        for (TPart &part : parts)
            threads.Post([&decode, &part] { decode(part); });
        while (threads.RunOne())
            ReportProgress(done, total, reported);
        threads.Close(false);
    }
    if (failed)
        ErrorText = failure;
    if (unreadable >= 0)
        NoteUnreadable(unreadable);
    ReportProgress(total, total, reported);

    // Columns and minutes cut by a part's edge: both sides summed.
    std::vector<TPartialColumn> columns;
    std::vector<TPartialMinute> minutes;
    for (const TPart &part : parts) {
        columns.insert(columns.end(), part.Columns.begin(), part.Columns.end());
        minutes.insert(minutes.end(), part.Minutes.begin(), part.Minutes.end());
    }
    MergePartials(l, columns, minutes);
}
