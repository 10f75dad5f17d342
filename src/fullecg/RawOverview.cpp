// The overview (one value per channel per 10 ms) and the battery minutes of a
// loaded recording, built in one forward pass over the file's data blocks.
//
// Pauses are never walked sample by sample: they hold no overview values, and
// the minutes they cover read as zeros. The pass is cut into parts of whole
// minutes that several threads decode at once; a column or minute cut by a
// part's edge is summed from both sides afterwards, so the result is exactly
// what one walk through the sample accessors would give.
#include "RawUnit.h"

#include "RawDecode.h"

#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#endif

using namespace RawFormat;

// What every part shares: the layout of the columns and minutes and where they are stored.
struct TOverviewLayout
{
    int32_t Channels = 0;
    int64_t Step = 1, Half = 0, Divisor = 1, PerMinute = 1, SampleCount = 0, Columns = 0;
    double Inverse = 1;
    std::vector<TOverviewSegment> Segments;
    std::array<int8_t *, TRawData::kMaxChannels> Out{};
    uint8_t *Limb = nullptr; // the limb leads' half bytes, or null when every channel has its bytes
    std::vector<std::pair<int64_t, int8_t>> *Escapes = nullptr;
    std::mutex *EscapeLock = nullptr;
    int32_t Range = 5120, VbatRange = 2500, FrameSize = 0;
    bool WholeFrames = false;
    // Where WholeFrames: the value of each 12-bit V6 code at this range,
    // then the battery value of each.
    std::shared_ptr<const std::array<int16_t, 2 * 4096>> Codes;
    TBatLevel *Minutes = nullptr;
    TBatLevel *Recorded = nullptr;
    int64_t MinuteCount = 0;
    // The minutes are not known yet (the load's index pass goes on): every
    // minute a part sees is kept with the part, as its edges are.
    bool MinutesAsPartials = false;

    // accumulator × 256 ÷ divisor, truncated toward zero and kept to a signed
    // byte. A division per channel and column would be most of the pass's
    // time, so the quotient comes from the reciprocal and is then put right.
    [[gnu::always_inline]] int8_t Value(int64_t acc) const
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

    // Where column c of channel 0 is stored, the segment found from `hint` on; -1 for none.
    int64_t Slot(int64_t c, size_t &hint) const
    {
        while (hint < Segments.size() && c >= Segments[hint].FirstColumn + Segments[hint].Count)
            ++hint;
        if (hint < Segments.size() && c >= Segments[hint].FirstColumn)
            return Segments[hint].Offset + c - Segments[hint].FirstColumn;
        hint = 0;
        while (hint < Segments.size() && c >= Segments[hint].FirstColumn + Segments[hint].Count)
            ++hint;
        return hint < Segments.size() && c >= Segments[hint].FirstColumn
                   ? Segments[hint].Offset + c - Segments[hint].FirstColumn
                   : -1;
    }

    void Store(int64_t column, const std::array<int64_t, TRawData::kMaxChannels> &acc, size_t &hint) const
    {
        const int64_t slot = Slot(column, hint);
        if (slot >= 0)
            Put(slot, acc);
    }

    // The values of one column from its channel sums.
    [[gnu::always_inline]] void Put(int64_t slot, const std::array<int64_t, TRawData::kMaxChannels> &acc) const
    {
        if (!Limb) {
            for (int32_t c = 0; c < Channels; ++c)
                Out[size_t(c)][slot] = Value(acc[size_t(c)]);
            return;
        }
        int8_t v[TRawData::kMaxChannels];
        for (int32_t c = 0; c < TRawData::kMaxChannels; ++c)
            v[c] = Value(acc[size_t(c)]);
        Out[1][slot] = v[1];
        for (int32_t c = 2; c < TRawData::kMaxChannels; ++c)
            if (c < 3 || c > 5)
                Out[size_t(c)][slot] = v[c];
        uint8_t half[4];
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t r = v[kLimbLeads[k]] - PredictLimbLead(k, v[1], v[2]);
            if (r < -7 || r > 7) {
                half[k] = kLimbEscape;
                const std::lock_guard<std::mutex> g(*EscapeLock);
                Escapes->emplace_back(slot * 4 + k, v[kLimbLeads[k]]);
            } else {
                half[k] = uint8_t(r & 0x0F);
            }
        }
        Limb[2 * slot] = uint8_t(half[0] | half[1] << 4);
        Limb[2 * slot + 1] = uint8_t(half[2] | half[3] << 4);
    }

    // Whether the channel sums of a column fit the 32-bit batch below: the
    // clamped quotient's products stay inside 32 bits.
    bool Batched() const { return Divisor <= (1 << 23); }

    // The values of `count` columns from `slot` on, channel c's sums at
    // sums[c * kColumnBatch + i]: the same values as Put, column by column,
    // but computed a channel at a time over many columns, which the compiler
    // turns into vector code. Only where Batched().
    void PutMany(int64_t slot, const int32_t *sums, int32_t count) const;

    void StoreMinute(int64_t minute, int64_t fed, int64_t sum, int32_t lo, int32_t hi) const
    {
        if (minute < 0 || minute >= MinuteCount)
            return;
        const int64_t length = std::min(PerMinute, SampleCount - minute * PerMinute);
        // Battery levels are unsigned; a damaged negative code must not wrap to a full battery.
        auto level = [](int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); };
        if (fed > 0)
            Recorded[minute] = {1, level(lo), level(hi)};
        if (fed < length) { // the rest of the minute reads as zeros
            lo = std::min(lo, 0);
            hi = std::max(hi, 0);
        }
        Minutes[minute] = {level(sum / length), level(lo), level(hi)};
    }
};

namespace {

// Columns a part's builder collects before their values are computed together.
constexpr int32_t kColumnBatch = 256;

// Channel sums to overview values, one channel's run of columns at a time:
// the same quotient as TOverviewLayout::Value. A sum beyond what gives 128
// is cut to that first. Half a unit added to the dividend keeps the
// quotient's integer part, and moves it at least 0.5 ÷ divisor away from
// the next integer, far beyond what the double-precision reciprocal can err
// by on such sums: the truncated product is the exact quotient.
void ColumnValues(const int32_t *sums, int8_t *out, int32_t count, int32_t divisor)
{
    const int32_t cap = int32_t((int64_t(129) * divisor + 255) / 256);
    const double inverse = 1.0 / double(divisor);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t v = sums[i];
        const int32_t a = std::min(v < 0 ? -v : v, cap);
        int32_t q = static_cast<int32_t>((double(a) * 256.0 + 0.5) * inverse);
        q = std::min(q, v < 0 ? 128 : 127);
        out[i] = static_cast<int8_t>(v < 0 ? -q : q);
    }
}

} // namespace

void TOverviewLayout::PutMany(int64_t slot, const int32_t *sums, int32_t count) const
{
    const auto divisor = static_cast<int32_t>(Divisor);
    if (!Limb) {
        for (int32_t c = 0; c < Channels; ++c)
            ColumnValues(sums + c * kColumnBatch, Out[size_t(c)] + slot, count, divisor);
        return;
    }
    int8_t v[TRawData::kMaxChannels][kColumnBatch];
    for (int32_t c = 0; c < TRawData::kMaxChannels; ++c)
        ColumnValues(sums + c * kColumnBatch, v[c], count, divisor);
    for (int32_t c = 1; c < TRawData::kMaxChannels; ++c)
        if (c < 3 || c > 5)
            std::memcpy(Out[size_t(c)] + slot, v[c], size_t(count));
    // The four limb leads as half bytes beside what II and III predict; a
    // difference that does not fit goes to the exceptions.
    uint8_t *const limb = Limb + 2 * slot;
    bool escaped = false;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t ii = v[1][i], iii = v[2][i];
        const int32_t r0 = v[0][i] - (ii - iii);
        const int32_t r1 = v[3][i] - (-ii + iii / 2);
        const int32_t r2 = v[4][i] - (-iii + ii / 2);
        const int32_t r3 = v[5][i] - (ii + iii) / 2;
        escaped |= (unsigned(r0 + 7) > 14u) | (unsigned(r1 + 7) > 14u) | (unsigned(r2 + 7) > 14u) |
                   (unsigned(r3 + 7) > 14u);
        limb[2 * i] = uint8_t((r0 & 0x0F) | (r1 & 0x0F) << 4);
        limb[2 * i + 1] = uint8_t((r2 & 0x0F) | (r3 & 0x0F) << 4);
    }
    if (!escaped)
        return;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t half[4];
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t value = v[kLimbLeads[k]][i];
            const int32_t r = value - PredictLimbLead(k, v[1][i], v[2][i]);
            if (r < -7 || r > 7) {
                half[k] = kLimbEscape;
                const std::lock_guard<std::mutex> g(*EscapeLock);
                Escapes->emplace_back((slot + i) * 4 + k, int8_t(value));
            } else {
                half[k] = uint8_t(r & 0x0F);
            }
        }
        limb[2 * i] = uint8_t(half[0] | half[1] << 4);
        limb[2 * i + 1] = uint8_t(half[2] | half[3] << 4);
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

// Ticks of one 10-ms frame at the highest rate.
constexpr int32_t kMaxFrameTicks = 80;

// Gaps up to this many columns between runs of data are stored as zeros
// rather than starting a new segment.
constexpr int64_t kSegmentGap = 1000;
// About this much file per part: enough to keep a thread busy, small enough
// for the parts to share out evenly and for progress to move.
constexpr int64_t kPartBytes = 8 << 20;

// A column or minute that a part saw only the beginning or the end of.
struct TPartialColumn
{
    int64_t Column;
    std::array<int64_t, TRawData::kMaxChannels> Acc;
};
struct TPartialMinute
{
    int64_t Minute, Fed, Sum;
    int32_t Min, Max;
};

// One run of samples of one interval, decoded by one thread.
struct TPart
{
    const TIntervalInfo *Interval = nullptr;
    int32_t StartBlock = 0;
    int64_t First = 0, Last = 0; // samples of the part
    std::vector<TPartialColumn> Columns;
    std::vector<TPartialMinute> Minutes;
};

// Collects the ticks of one part, given in rising sample order. The channel
// count is a constant of the type, so the per-tick work unrolls. Columns and
// minutes that lie wholly inside the part are stored at once; its first and
// last are kept as partials.
template <int32_t Channels>
class TPartBuilder
{
public:
    TPartBuilder(const TOverviewLayout &layout, TPart &part) : L(layout), Part(part) {}

    [[gnu::always_inline]] void Feed(int64_t j, const TTick &t)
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

    // The `ticks` ticks of one frame from sample j: values tick by tick,
    // Channels to a tick, and the frame's one battery value.
    [[gnu::always_inline]] void FeedFrame(int64_t j, int32_t ticks, const int32_t *v, int32_t vbat)
    {
        for (int32_t t = 0; t < ticks;) {
            if (j + t >= ColumnEnd)
                StartColumn(j + t);
            const auto end = static_cast<int32_t>(std::min<int64_t>(ticks, ColumnEnd - j));
            for (; t < end; ++t)
                for (int32_t c = 0; c < Channels; ++c)
                    Acc[size_t(c)] += v[t * Channels + c];
        }
        FeedBattery(j, ticks, vbat);
    }

    // `count` whole V6 frames from `frames` on, the first from sample j,
    // each decoded by the same rules as the window's decoding. A frame is
    // as long as a column, so it adds to at most two: the ticks before the
    // next column's first and those from it.
    void FeedV6Frames(const uint8_t *frames, int64_t count, int64_t j)
    {
        const auto step = static_cast<int32_t>(L.Step);
        const int16_t *const codes = L.Codes->data();
        for (int64_t f = 0; f < count; ++f, frames += L.FrameSize, j += step) {
            if (j >= ColumnEnd)
                StartColumn(j);
            const auto split = static_cast<int32_t>(std::min<int64_t>(step, ColumnEnd - j));
            int32_t before[Channels] = {}, after[Channels] = {};
            FrameSums(frames, codes, step, split, before, after);
            for (int32_t c = 0; c < Channels; ++c)
                Acc[size_t(c)] += before[c];
            if (split < step) {
                StartColumn(j + split);
                for (int32_t c = 0; c < Channels; ++c)
                    Acc[size_t(c)] += after[c];
            }
            FeedBattery(j, step, codes[4096 + Packed12(frames + L.FrameSize - 8, 3)]);
        }
    }

    // `count` ticks of a V4 block from `ticks` on (eight bytes each: three
    // channels and the battery), the first at sample j.
    void FeedV4Ticks(const uint8_t *ticks, int64_t count, int64_t j)
    {
        const int32_t range = L.Range;
        for (int64_t t = 0; t < count;) {
            if (j + t >= ColumnEnd)
                StartColumn(j + t);
            const int64_t end = std::min(count, ColumnEnd - j);
            int32_t sum[3] = {};
            for (; t < end; ++t)
                for (int32_t c = 0; c < 3; ++c)
                    sum[c] += int32_t(EcgTrunc(S16(ticks + 8 * t + 2 * c), range));
            for (int32_t c = 0; c < std::min(Channels, 3); ++c)
                Acc[size_t(c)] += sum[c];
        }
        for (int64_t t = 0; t < count;) {
            if (j + t >= MinuteEnd)
                StartMinute(j + t);
            const int64_t end = std::min(count, MinuteEnd - j);
            for (; t < end; ++t) {
                const int32_t vbat = Saturate16(Vbat(S16(ticks + 8 * t + 6), L.VbatRange));
                ++Fed;
                Sum += vbat;
                Min = std::min(Min, vbat);
                Max = std::max(Max, vbat);
            }
        }
    }

    void Finish()
    {
        CloseColumn(true);
        CloseMinute(true);
        Flush();
    }

private:
    // The battery value of `ticks` ticks from sample j.
    [[gnu::always_inline]] void FeedBattery(int64_t j, int32_t ticks, int32_t vbat)
    {
        for (int32_t t = 0; t < ticks;) {
            if (j + t >= MinuteEnd)
                StartMinute(j + t);
            const auto end = static_cast<int32_t>(std::min<int64_t>(ticks, MinuteEnd - j));
            Fed += end - t;
            Sum += int64_t(vbat) * (end - t);
            Min = std::min(Min, vbat);
            Max = std::max(Max, vbat);
            t = end;
        }
    }

    // The channel sums of one frame's ticks before `split` and from it.
    [[gnu::always_inline]] static void FrameSums(const uint8_t *frame, const int16_t *codes, int32_t step,
                                                 int32_t split, int32_t *before, int32_t *after)
    {
        if constexpr (Channels == 12) {
            // The leads are sums and differences of the eight codes of a
            // tick, halves and thirds taken tick by tick (they round so):
            // the codes are summed first, and the few rounded terms beside.
            auto add = [&](int32_t from, int32_t to, int32_t *leads) {
                int32_t sum[8] = {}, half6 = 0, half7 = 0, third = 0, halfBoth = 0;
                for (int32_t t = from; t < to; ++t) {
                    int32_t c[8];
                    Codes<4>(frame + 12 * t, codes, c);
                    for (int32_t k = 0; k < 8; ++k)
                        sum[k] += c[k];
                    const int32_t both = c[6] + c[7];
                    half6 += c[6] / 2;
                    half7 += c[7] / 2;
                    third += both / 3;
                    halfBoth += -both / 2;
                }
                leads[0] = sum[7] - sum[6];
                leads[1] = -sum[6];
                leads[2] = -sum[7];
                leads[3] = sum[6] - half7;
                leads[4] = sum[7] - half6;
                leads[5] = halfBoth;
                for (int32_t k = 0; k < 6; ++k)
                    leads[6 + k] = sum[k] - third;
            };
            add(0, split, before);
            if (split < step)
                add(split, step, after);
        } else {
            // Two ticks hold an even number of codes, so whole byte
            // triples: the frame is taken two ticks at a time.
            const uint8_t *b = frame;
            int32_t t = 0;
            auto pair = [&](int32_t *first, int32_t *second) {
                int32_t c[2 * Channels];
                Codes<Channels>(b, codes, c);
                for (int32_t k = 0; k < Channels; ++k) {
                    first[k] += c[k];
                    second[k] += c[Channels + k];
                }
                b += 3 * Channels;
                t += 2;
            };
            while (t + 2 <= split)
                pair(before, before);
            if (t < split && t + 1 < step)
                pair(before, after);
            while (t + 2 <= step)
                pair(after, after);
            if (t < step) { // the last tick of an odd step
                int32_t c[2 * Channels];
                Codes<Channels>(b, codes, c);
                for (int32_t k = 0; k < Channels; ++k)
                    (t < split ? before : after)[k] += c[k];
            }
        }
    }

    // The 2 × `pairs` codes packed in 3 × `pairs` bytes from `b`, as values.
    // The fourth byte read with the last three lies still in the frame,
    // whose battery and motion values follow its codes.
    template <int32_t Pairs>
    [[gnu::always_inline]] static void Codes(const uint8_t *b, const int16_t *codes, int32_t *c)
    {
#pragma GCC unroll 8
        for (int32_t i = 0; i < Pairs; ++i) {
            uint32_t w;
            std::memcpy(&w, b + 3 * i, sizeof w);
            c[2 * i] = codes[w & 0x0FFF];
            c[2 * i + 1] = codes[(w >> 12) & 0x0FFF];
        }
    }

    // A column wholly inside the part: its sums wait with the columns
    // stored just before it, and their values are computed together.
    [[gnu::always_inline]] void Defer(int64_t slot)
    {
        if (!Batched) {
            L.Put(slot, Acc);
            return;
        }
        if (Pending > 0 && (slot != PendingSlot + Pending || Pending == kColumnBatch))
            Flush();
        if (Pending == 0)
            PendingSlot = slot;
        for (int32_t c = 0; c < Channels; ++c)
            Sums[c * kColumnBatch + Pending] = static_cast<int32_t>(Acc[size_t(c)]);
        ++Pending;
    }

    void Flush()
    {
        if (Pending > 0)
            L.PutMany(PendingSlot, Sums, Pending);
        Pending = 0;
    }

    [[gnu::always_inline]] void StartColumn(int64_t j)
    {
        // Mostly the column right after the last: no division for it.
        const int64_t next = Column >= 0 && j == ColumnEnd ? Column + 1 : (j + L.Half) / L.Step;
        CloseColumn(false);
        Column = next;
        ColumnEnd = (Column + 1) * L.Step - L.Half;
    }

    [[gnu::always_inline]] void CloseColumn(bool last)
    {
        if (Column >= 0 && Column < L.Columns) {
            if (!ColumnSeen || last) {
                Part.Columns.push_back({Column, Acc});
            } else {
                // Columns come one after another, mostly inside the segment of the last one.
                if (Column < SegmentFirst || Column >= SegmentEnd)
                    FindSegment();
                if (InSegment)
                    Defer(SegmentBase + Column);
            }
            ColumnSeen = true;
        }
        Acc.fill(0);
        Column = -1;
    }

    void FindSegment()
    {
        InSegment = L.Slot(Column, Hint) >= 0;
        if (!InSegment) {
            SegmentFirst = SegmentEnd = Column + 1;
            return;
        }
        const TOverviewSegment &s = L.Segments[Hint];
        SegmentFirst = s.FirstColumn;
        SegmentEnd = s.FirstColumn + s.Count;
        SegmentBase = s.Offset - s.FirstColumn;
    }

    void StartMinute(int64_t j)
    {
        CloseMinute(false);
        Minute = j / L.PerMinute;
        MinuteEnd = (Minute + 1) * L.PerMinute;
        Fed = 0;
        Sum = 0;
        Min = std::numeric_limits<int32_t>::max();
        Max = std::numeric_limits<int32_t>::min();
    }

    void CloseMinute(bool last)
    {
        if (Minute >= 0) {
            if (!MinuteSeen || last || L.MinutesAsPartials)
                Part.Minutes.push_back({Minute, Fed, Sum, Min, Max});
            else
                L.StoreMinute(Minute, Fed, Sum, Min, Max);
            MinuteSeen = true;
        }
        Minute = -1;
    }

    const TOverviewLayout &L;
    TPart &Part;
    const bool Batched = L.Batched();
    int32_t Sums[Channels * kColumnBatch];
    int32_t Pending = 0;
    int64_t PendingSlot = 0;
    size_t Hint = 0;
    // Column c of the current segment is stored at SegmentBase + c.
    int64_t SegmentFirst = 0, SegmentEnd = 0, SegmentBase = 0;
    bool InSegment = false;
    std::array<int64_t, TRawData::kMaxChannels> Acc{};
    int64_t Column = -1, ColumnEnd = 0;
    bool ColumnSeen = false, MinuteSeen = false;
    int64_t Minute = -1, MinuteEnd = 0, Fed = 0, Sum = 0;
    int32_t Min = 0, Max = 0;
};

// Hands the decoded ticks of a part to its builder, from the part's first
// sample on; whole V6 frames are decoded here in 32 bits, by the same rules
// as the window's decoding, when the layout allows it.
template <int32_t Channels>
struct TOverviewSink
{
    const TOverviewLayout &L;
    TPartBuilder<Channels> &Builder;
    int64_t From = 0, Skip = 0;

    void operator()(int64_t at, const TTick &t)
    {
        if (at >= Skip)
            Builder.Feed(From + at, t);
    }

    bool WholeV4Ticks(const uint8_t *ticks, int64_t count, int64_t at)
    {
        if (Channels != 3 || at < Skip || L.Divisor > (1 << 23))
            return false;
        Builder.FeedV4Ticks(ticks, count, From + at);
        return true;
    }

    bool WholeV6Frames(const uint8_t *frames, int64_t count, int64_t at)
    {
        if (!L.WholeFrames || at < Skip)
            return false;
        Builder.FeedV6Frames(frames, count, From + at);
        return true;
    }

    bool WholeV6Frame(const uint8_t *frame, int64_t at, int32_t ticks)
    {
        if (!L.WholeFrames || at < Skip)
            return false;
        constexpr int32_t perTick = Channels == 12 ? 8 : Channels;
        const int32_t codes = int32_t(L.Step) * perTick;
        int32_t m[kMaxFrameTicks * perTick + 1];
        const int32_t range = L.Range;
        const uint8_t *b = frame;
        for (int32_t k = 0; k < codes; k += 2, b += 3) {
            m[k] = ((b[0] + 256 * (b[1] & 0x0F)) - 2048) * range >> 12;
            m[k + 1] = (((b[1] >> 4) + 16 * b[2]) - 2048) * range >> 12;
        }
        const int32_t vbat = Saturate16(Vbat(Packed12(frame + L.FrameSize - 8, 3), L.VbatRange));
        if constexpr (Channels == 12) {
            int32_t v[kMaxFrameTicks * 12];
            for (int32_t t = 0; t < ticks; ++t) {
                const int32_t *c = m + 8 * t;
                int32_t *out = v + 12 * t;
                const int32_t m6 = c[6], m7 = c[7];
                const int32_t mean = (m6 + m7) / 3;
                out[0] = m7 - m6;
                out[1] = -m6;
                out[2] = -m7;
                out[3] = m6 - m7 / 2;
                out[4] = m7 - m6 / 2;
                out[5] = (-m6 - m7) / 2;
                for (int32_t k = 0; k < 6; ++k)
                    out[6 + k] = c[k] - mean;
            }
            Builder.FeedFrame(From + at, ticks, v, vbat);
        } else {
            Builder.FeedFrame(From + at, ticks, m, vbat);
        }
        return true;
    }
};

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

// Columns and minutes that parts saw only some of: each summed over every
// part that saw it, then stored.
void MergePartials(const TOverviewLayout &l, std::vector<TPartialColumn> &columns, std::vector<TPartialMinute> &minutes)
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
    using std::swap;
    swap(OverviewBlock, other.Block);
    swap(Overview, other.Overview);
    swap(OverviewLimb, other.Limb);
    swap(OverviewEscapes, other.Escapes);
    swap(OverviewSegments, other.Segments);
    swap(BatLevels, other.BatLevels);
    swap(RecordedBatLevels, other.RecordedBatLevels);
    swap(OverviewFirst, other.First);
    swap(OverviewLast, other.Last);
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
    OverviewBlock = made ? std::move(*made) : TZeroedBlock(std::max<size_t>(stride * size_t(packed ? 10 : l.Channels), 1));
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

    std::atomic<size_t> nextPart{0};
    std::atomic<int64_t> done{0};
    std::atomic<int> running{0};
    std::mutex lock;
    std::condition_variable finished;
    QString failure;
    bool failed = false;
    int64_t unreadable = -1; // the first sample a part could not read
    auto work = [&]() {
        try {
            // Large pieces: a part's blocks follow each other in the file.
            TBlockReader reader(Descriptor(), 2 << 20, Reads.get());
            for (size_t p = nextPart++; p < parts.size() && !Cancelled(); p = nextPart++) {
                TPart &part = parts[p];
                TPartBuilder<Channels> builder(l, part);
                const int32_t lastBlock = std::min<int32_t>(part.Interval->LastBlock, int32_t(Blocks.size()) - 1);
                const int64_t from = Blocks[size_t(part.StartBlock)].FirstSample;
                // What cannot be read reads as zeros, as it does through the window.
                const int64_t n = DecodeBlocks(reader, part.StartBlock, lastBlock, from, part.Last,
                                              TOverviewSink<Channels>{l, builder, from, part.First - from});
                if (from + n <= part.Last) {
                    const std::lock_guard<std::mutex> g(lock);
                    if (unreadable < 0 || from + n < unreadable)
                        unreadable = from + n;
                }
                builder.Finish();
                done += part.Last - part.First + 1;
            }
        } catch (const TRawFailure &f) {
            // What cannot be read reads as zeros, as it would through the window.
            const std::lock_guard<std::mutex> g(lock);
            failed = true;
            failure = f.Text;
        }
        const std::lock_guard<std::mutex> g(lock);
        --running;
        finished.notify_all();
    };
    const int threads = int(std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8));
    // Counted before the first thread starts: a quick one may be done before the last is made.
    const int workers = int(std::min<size_t>(size_t(threads), std::max<size_t>(parts.size(), 1)));
    running = workers;
    std::vector<std::thread> pool;
    for (int t = 0; t < workers; ++t)
        pool.emplace_back(work);
    // Progress is told here, on the caller's thread, while the parts are decoded.
    int64_t reported = 0;
    {
        std::unique_lock<std::mutex> g(lock);
        while (running > 0) {
            finished.wait_for(g, std::chrono::milliseconds(20));
            g.unlock();
            ReportProgress(done, total, reported);
            g.lock();
        }
    }
    for (std::thread &t : pool)
        t.join();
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

namespace {

// A run of blocks that the index pass handed over, and what its decoding found.
struct TFedPart
{
    int64_t First = 0, Last = 0;
    // From the block that holds the frame of sample First on.
    std::vector<TBlockInfo> Blocks;
    std::vector<TBlockReader::THeldPiece> Pieces;
    // Where its columns are stored: column c at Offset + c − FirstColumn.
    TOverviewSegment Segment;
    // Its first and last column and its minutes, which other runs may share.
    TPart Part;
    // Limb-lead values that did not fit a half byte: slot × 4 + lead.
    std::vector<std::pair<int64_t, int8_t>> Escapes;
};

} // namespace

struct TRawData::TOverviewFeed::TState
{
    explicit TState(TRawData &raw) : Raw(raw) {}

    TRawData &Raw;
    TOverviewLayout Scales;
    bool Packed = false;
    int32_t Slices = 0;
    int MaxThreads = 1;

    // The overview itself, channel slice after slice, `Stride` bytes each:
    // room for as many columns as the file could hold, taken only where
    // written. Runs store their inner columns here at once, each where it
    // will stay: the segments are laid out as the intervals come (`Plan`),
    // as DataSegments will lay them out once the index is complete.
    TZeroedBlock Block;
    int64_t Stride = 0;
    std::vector<TOverviewSegment> Plan;
    int32_t PlanInterval = -1;
    // The index pass gave the feed up (no room): nothing more is gathered.
    bool Dropped = false;

    // The run being gathered, by the index pass alone.
    bool Open = false;
    int32_t Interval = -1;
    int32_t IntervalFirstBlock = 0;
    int64_t IntervalFirstSample = 0;
    int32_t StartBlock = 0, LastBlock = 0;
    int64_t First = 0, Last = -1;
    std::vector<TBlockReader::THeldPiece> Pieces;

    // Appended by the index pass; a thread touches only the run it decodes.
    std::deque<TFedPart> Parts;

    std::mutex Lock;
    std::condition_variable Wake, Room;
    std::deque<TFedPart *> Queue;
    int InFlight = 0; // runs queued or being decoded
    int Idle = 0;
    bool Finishing = false, Closing = false, Abandoned = false, Failed = false;
    std::vector<std::thread> Threads;

    template <int32_t Channels>
    void DecodeAs(TOverviewLayout &l, TFedPart &p, TBlockReader &reader)
    {
        TPartBuilder<Channels> builder(l, p.Part);
        const int64_t from = p.Blocks.front().FirstSample;
        Raw.DecodeRange(reader, p.Blocks.data(), int64_t(p.Blocks.size()), from, p.Last,
                        TOverviewSink<Channels>{l, builder, from, p.First - from});
        builder.Finish();
    }

    void Decode(TFedPart &p)
    {
        try {
            if (Raw.Cancelled())
                throw TRawFailure{};
            TOverviewLayout l = Scales;
            l.Segments = {p.Segment};
            l.Columns = std::numeric_limits<int64_t>::max();
            l.MinutesAsPartials = true;
            int8_t *const slices = static_cast<int8_t *>(Block.Data());
            int32_t slice = 0;
            for (int32_t c = 0; c < l.Channels; ++c) {
                if (Packed && (c == 0 || (c >= 3 && c <= 5)))
                    continue;
                l.Out[size_t(c)] = slices + slice++ * Stride;
            }
            std::mutex escapeLock;
            if (Packed) {
                l.Limb = reinterpret_cast<uint8_t *>(slices + slice * Stride);
                l.Escapes = &p.Escapes;
                l.EscapeLock = &escapeLock;
            }
            TBlockReader reader(std::move(p.Pieces));
            switch (l.Channels) {
            case 1: DecodeAs<1>(l, p, reader); break;
            case 2: DecodeAs<2>(l, p, reader); break;
            case 3: DecodeAs<3>(l, p, reader); break;
            default: DecodeAs<12>(l, p, reader); break;
            }
            std::vector<TBlockInfo>().swap(p.Blocks);
        } catch (...) {
            // The view is then prepared by reading the file again, as without the feed.
            const std::lock_guard<std::mutex> g(Lock);
            Failed = true;
        }
    }

    void Work()
    {
        std::unique_lock<std::mutex> g(Lock);
        for (;;) {
            ++Idle;
            Wake.wait(g, [this] { return !Queue.empty() || Closing; });
            --Idle;
            if (Queue.empty() || Abandoned)
                return;
            TFedPart *p = Queue.front();
            Queue.pop_front();
            g.unlock();
            Decode(*p);
            g.lock();
            --InFlight;
            Room.notify_all();
        }
    }

    void Enqueue(TFedPart *p)
    {
        std::unique_lock<std::mutex> g(Lock);
        // The pass waits while enough is read and not yet decoded: the pieces
        // held for the runs are all the memory the feed takes besides the
        // columns, and the threads keep up with any local disk.
        Room.wait(g, [this] { return InFlight < MaxThreads + 2; });
        Queue.push_back(p);
        ++InFlight;
        // At the end the pass decodes what is left itself: a small file is
        // done without a thread.
        if (!Finishing && Idle == 0 && int(Threads.size()) < MaxThreads)
            Threads.emplace_back([this] { Work(); });
        Wake.notify_one();
    }

    // Where the columns of the run from `first` to `last` of interval
    // `interval` are stored, laid out as DataSegments does; false where the
    // block has no room for them.
    bool PlanRun(int32_t interval, int64_t first, int64_t last, TOverviewSegment &segment)
    {
        const TOverviewLayout &l = Scales;
        if (interval != PlanInterval) {
            PlanInterval = interval;
            const int64_t begin = (IntervalFirstSample + l.Half) / l.Step;
            if (Plan.empty() || begin > Plan.back().FirstColumn + Plan.back().Count + kSegmentGap)
                Plan.push_back({begin, 0, Plan.empty() ? 0 : Plan.back().Offset + Plan.back().Count});
        }
        TOverviewSegment &s = Plan.back();
        s.Count = std::max(s.Count, (last + l.Half) / l.Step + 1 - s.FirstColumn);
        segment = {s.FirstColumn, std::numeric_limits<int64_t>::max() / 4, s.Offset};
        return (first + l.Half) / l.Step >= s.FirstColumn && s.Offset + s.Count <= Stride;
    }

    // The run gathered so far goes to be decoded; the next begins after it.
    void Submit()
    {
        if (Last < First)
            return;
        TOverviewSegment segment;
        if (Dropped || !PlanRun(Interval, First, Last, segment)) {
            // Left to PrepareView, which reads the file again.
            Dropped = true;
            return;
        }
        TFedPart &p = Parts.emplace_back();
        p.Segment = segment;
        p.First = First;
        p.Last = Last;
        p.Blocks.assign(Raw.Blocks.begin() + StartBlock, Raw.Blocks.begin() + LastBlock + 1);
        p.Pieces = Pieces;
        First = Last + 1;
        Enqueue(&p);
    }

    void Drain()
    {
        {
            const std::lock_guard<std::mutex> g(Lock);
            Finishing = true;
        }
        for (;;) {
            TFedPart *p = nullptr;
            {
                const std::lock_guard<std::mutex> g(Lock);
                if (Queue.empty())
                    break;
                p = Queue.front();
                Queue.pop_front();
            }
            Decode(*p);
            const std::lock_guard<std::mutex> g(Lock);
            --InFlight;
        }
        Stop(false);
    }

    void Stop(bool abandon)
    {
        {
            const std::lock_guard<std::mutex> g(Lock);
            Closing = true;
            Abandoned = Abandoned || abandon;
        }
        Wake.notify_all();
        Room.notify_all();
        for (std::thread &t : Threads)
            t.join();
        Threads.clear();
    }
};

TRawData::TOverviewFeed::TOverviewFeed(TRawData &raw, int64_t fileSize) : S(std::make_unique<TState>(raw))
{
    TState &s = *S;
    raw.OverviewScales(s.Scales);
    s.Packed = raw.PackedLimbLeads();
    s.Slices = s.Packed ? 10 : s.Scales.Channels;
    // The index pass keeps a processor of its own.
    s.MaxThreads = int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 2, 9)) - 1;
    // The most columns the file can hold: a column per frame (V4: per
    // Step ticks of 8 bytes), and two more per interval, with the gaps that
    // join an interval to the one before; a V6 interval begins at a text
    // chunk, so there are no more intervals than the file has room for such.
    const int64_t step = s.Scales.Step;
    const int64_t columns = raw.FormatCode <= 2 ? fileSize / 8 / step : fileSize / std::max(raw.FrameSize, 1);
    const int64_t intervals = raw.FormatCode == 4 ? fileSize / kMinChunk + 1 : 1;
    s.Stride = (columns + intervals * (kSegmentGap + 3) + 63) & ~int64_t(63);
    if (s.Stride <= (int64_t(1) << 40) / std::max(s.Slices, 1))
        s.Block = TZeroedBlock::Reserve(size_t(s.Stride * std::max(s.Slices, 1)));
    // Without the room the view is prepared by reading the file again.
    s.Dropped = !s.Block.Data();
}

TRawData::TOverviewFeed::~TOverviewFeed()
{
    S->Stop(true);
}

void TRawData::TOverviewFeed::Add(const TBlockReader &reader, int32_t block, int32_t interval, int64_t last)
{
    TState &s = *S;
    // The piece is told by its bytes and place; it is taken (a count shared
    // with the threads decoding it) only when it is another than the last.
    const auto other = [&s, &reader] {
        return s.Pieces.empty() || reader.PieceBytes() != s.Pieces.back().Bytes.get() ||
               reader.PiecePos() != s.Pieces.back().Pos;
    };
    if (s.Dropped)
        return;
    const std::vector<TBlockInfo> &blocks = s.Raw.Blocks;
    if (s.Open && interval != s.Interval)
        EndInterval();
    if (!s.Open) {
        s.Open = true;
        s.Interval = interval;
        s.IntervalFirstBlock = s.StartBlock = block;
        s.First = s.IntervalFirstSample = blocks[size_t(block)].FirstSample;
        s.Last = s.First - 1;
        s.Pieces.clear();
    } else if (other()) {
        // The pass has read on: what it held before is decoded now. The next
        // run begins at the frame left unfinished, in the block it began in.
        s.Submit();
        s.StartBlock = block;
        for (int32_t b = block; b >= s.IntervalFirstBlock; --b)
            if (blocks[size_t(b)].Kind != kTextChunk && blocks[size_t(b)].FirstSample <= s.First) {
                s.StartBlock = b;
                break;
            }
        const int64_t from = blocks[size_t(s.StartBlock)].FilePos;
        std::erase_if(s.Pieces, [from](const TBlockReader::THeldPiece &h) { return h.Pos + h.Length <= from; });
    }
    if (other())
        s.Pieces.push_back(reader.CurrentPiece());
    s.LastBlock = block;
    s.Last = last;
}

void TRawData::TOverviewFeed::EndInterval()
{
    if (!S->Open)
        return;
    S->Submit();
    S->Open = false;
    S->Pieces.clear();
}

void TRawData::TOverviewFeed::Finish()
{
    TState &s = *S;
    {
        const std::lock_guard<std::mutex> g(s.Lock);
        s.Finishing = true;
    }
    EndInterval();
    s.Drain();
    TRawData &raw = s.Raw;
    if (s.Dropped || s.Failed || raw.Cancelled())
        return;
    TOverviewLayout l;
    std::mutex escapeLock;
    raw.StartSummaries(l, escapeLock, &s.Block, s.Stride);
    // The runs stored their columns where the plan put them: it must be the
    // layout of the complete index, or the view is built again.
    bool same = s.Plan.size() == l.Segments.size();
    for (size_t k = 0; same && k < s.Plan.size(); ++k)
        same = s.Plan[k].FirstColumn == l.Segments[k].FirstColumn && s.Plan[k].Offset == l.Segments[k].Offset &&
               l.Segments[k].Count <= s.Plan[k].Count;
    if (!same) {
        raw.ClearSummaries();
        return;
    }
    std::vector<TPartialColumn> columns;
    std::vector<TPartialMinute> minutes;
    for (TFedPart &p : s.Parts) {
        raw.OverviewEscapes.insert(raw.OverviewEscapes.end(), p.Escapes.begin(), p.Escapes.end());
        columns.insert(columns.end(), p.Part.Columns.begin(), p.Part.Columns.end());
        minutes.insert(minutes.end(), p.Part.Minutes.begin(), p.Part.Minutes.end());
    }
    MergePartials(l, columns, minutes);
    raw.EndSummaries(l);
    // Kept aside: the recording is loaded, not yet prepared, until PrepareView.
    raw.LoadedSummaries = std::make_unique<TRawSummaries>();
    raw.SwapSummaries(*raw.LoadedSummaries);
}
