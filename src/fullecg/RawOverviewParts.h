#pragma once
// Inside the raw recording reader: what sums the decoded ticks of a run of
// blocks into overview columns and battery minutes. The view built again by
// reading the file (PrepareView) and the view built while the load reads it
// (the overview feed) use the same builder, so they give the same values.
#include "RawDecode.h"
#include "RawFormat.h"
#include "RawUnit.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

// What every part shares: the layout of the columns and minutes and where they are stored.
struct TOverviewLayout
{
    int32_t Channels = 0;
    int64_t Step = 1, Half = 0, Divisor = 1, PerMinute = 1, SampleCount = 0, Columns = 0;
    // 1 ÷ Divisor, and the least sum whose value is past a byte's reach.
    double Inverse = 1;
    int64_t Cap = 1;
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
    // For V4: the value of each 16-bit sample code at this range, then the
    // battery value of each.
    std::shared_ptr<const std::vector<int16_t>> V4Codes;
    TBatLevel *Minutes = nullptr;
    TBatLevel *Recorded = nullptr;
    int64_t MinuteCount = 0;
    // The minutes are not known yet (the load's index pass goes on): every
    // minute a part sees is kept with the part, as its edges are.
    bool MinutesAsPartials = false;

    // sum × 256 ÷ divisor, truncated toward zero and kept to a signed byte.
    // A division per channel and column would be most of the pass's time.
    // The sum is cut to `cap` first; half a unit added to the dividend keeps
    // the quotient's integer part and moves it at least 0.5 ÷ divisor away
    // from the next integer, far beyond what the double-precision reciprocal
    // can err by on such sums: the truncated product is the exact quotient.
    template <class T>
    [[gnu::always_inline]] static int8_t Quotient(T sum, T cap, double inverse)
    {
        const T a = std::min<T>(sum < 0 ? -sum : sum, cap);
        T q = static_cast<T>((double(a) * 256.0 + 0.5) * inverse);
        q = std::min<T>(q, sum < 0 ? 128 : 127);
        return static_cast<int8_t>(sum < 0 ? -q : q);
    }
    [[gnu::always_inline]] int8_t Value(int64_t acc) const { return Quotient<int64_t>(acc, Cap, Inverse); }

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
        PackLimb(slot, v);
    }

    // The four limb leads of the column at `slot` (v: its twelve values) as
    // half bytes beside what II and III predict; a difference that does not
    // fit goes to the exceptions.
    void PackLimb(int64_t slot, const int8_t *v) const
    {
        uint8_t half[4];
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t r = v[RawFormat::kLimbLeads[k]] - RawFormat::PredictLimbLead(k, v[1], v[2]);
            if (r < -7 || r > 7) {
                half[k] = RawFormat::kLimbEscape;
                const std::lock_guard<std::mutex> g(*EscapeLock);
                Escapes->emplace_back(slot * 4 + k, v[RawFormat::kLimbLeads[k]]);
            } else {
                half[k] = uint8_t(r & 0x0F);
            }
        }
        Limb[2 * slot] = uint8_t(half[0] | half[1] << 4);
        Limb[2 * slot + 1] = uint8_t(half[2] | half[3] << 4);
    }

    // Whether the batch below can keep the sums and their cut in 32 bits:
    // the sums always fit (ticks are 16-bit, 80 at most to a column), the
    // cut fits for any range but one no recorder writes.
    bool Batched() const { return Cap <= std::numeric_limits<int32_t>::max(); }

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

namespace RawOverviewParts {

using namespace RawFormat;

// Columns a part's builder collects before their values are computed together.
constexpr int32_t kColumnBatch = 256;

// Ticks of one 10-ms frame at the highest rate.
constexpr int32_t kMaxFrameTicks = 80;

// Gaps up to this many columns between runs of data are stored as zeros
// rather than starting a new segment.
constexpr int64_t kSegmentGap = 1000;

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
        // Values through the recording's tables: a code is 16 bits.
        const int16_t *const ecg = L.V4Codes->data();
        const int16_t *const battery = ecg + 65536;
        const auto code = [ticks](int64_t t, int32_t word) { return uint16_t(S16(ticks + 8 * t + 2 * word)); };
        for (int64_t t = 0; t < count;) {
            if (j + t >= ColumnEnd)
                StartColumn(j + t);
            const int64_t end = std::min(count, ColumnEnd - j);
            int32_t sum[3] = {};
            for (; t < end; ++t)
                for (int32_t c = 0; c < 3; ++c)
                    sum[c] += ecg[code(t, c)];
            for (int32_t c = 0; c < std::min(Channels, 3); ++c) // V4: always three
                Acc[size_t(c)] += sum[c];
        }
        for (int64_t t = 0; t < count;) {
            if (j + t >= MinuteEnd)
                StartMinute(j + t);
            const int64_t end = std::min(count, MinuteEnd - j);
            for (; t < end; ++t) {
                const int32_t vbat = battery[code(t, 3)];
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
        std::fill_n(Acc.begin(), Channels, 0);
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
        if (Channels != 3 || at < Skip || !L.V4Codes)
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

// Columns and minutes that parts saw only some of: each summed over every
// part that saw it, then stored.
void MergePartials(const TOverviewLayout &l, std::vector<TPartialColumn> &columns,
                   std::vector<TPartialMinute> &minutes);

} // namespace RawOverviewParts
