// The sample window of TRawData: refills from the file (decoded by the rules
// in RawDecode.h) and the accessors of samples, overview and battery minutes.
#include "RawUnit.h"

#include "RawDecode.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

using namespace RawFormat;

int32_t TRawData::ReadBlockV4_200Hz(int64_t index) { return ReadWindow(index); }
int32_t TRawData::ReadBlockV4_1000Hz(int64_t index) { return ReadWindow(index); }
int32_t TRawData::ReadBlockV5(int64_t index) { return ReadWindow(index); }
int32_t TRawData::ReadBlockV6(int64_t index) { return ReadWindow(index); }

bool TRawData::Refill(int64_t index)
{
    switch (FormatCode) {
    case 1: return ReadBlockV4_200Hz(index) == 0;
    case 2: return ReadBlockV4_1000Hz(index) == 0;
    case 3: return ReadBlockV5(index) == 0;
    case 4: return ReadBlockV6(index) == 0;
    default: return false;
    }
}

int32_t TRawData::ReadWindow(int64_t index)
{
    ++RefillCount;
    ErrorText.clear();
    WindowFirst = 1;
    WindowLast = 0;
    try {
        return FillWindow(index);
    } catch (const TRawFailure &f) {
        ErrorText = f.Text;
        WindowFirst = 1;
        WindowLast = 0;
        return 1;
    }
}

int32_t TRawData::FillWindow(int64_t i)
{
    const TIntervalInfo *L = nullptr;
    for (const TIntervalInfo &iv : Intervals)
        if (iv.FirstSample <= i && i <= iv.LastSample) {
            L = &iv;
            break;
        }
    if (!L)
        return 0;

    const bool chunked = FormatCode >= 3;
    const int64_t e = int64_t(WindowLength) * SampleRate;
    auto grow = [e](std::vector<int16_t> &v) {
        if (int64_t(v.size()) < e)
            v.resize(static_cast<size_t>(e));
    };
    for (int32_t c = 0; c < ChannelCount; ++c)
        grow(Window[c]);
    grow(VbatWindow);
    if (chunked)
        for (auto &a : AccelWindow)
            grow(a);

    if (FormatCode == 4 && L->Kind == 0) {
        // A pause reads as silence; nothing of it is in the file.
        const int64_t last = std::min(L->LastSample, i + e - 1);
        const auto n = static_cast<size_t>(last - i + 1);
        for (int32_t c = 0; c < ChannelCount; ++c)
            std::fill_n(Window[c].begin(), n, int16_t(0));
        std::fill_n(VbatWindow.begin(), n, int16_t(0));
        for (auto &a : AccelWindow)
            std::fill_n(a.begin(), n, int16_t(0));
        WindowFirst = i;
        WindowLast = last;
        return 0;
    }

    int32_t startBlock = -1;
    for (int32_t b = L->LastBlock; b >= L->FirstBlock && b >= 0; --b) {
        if (b >= int32_t(Blocks.size()))
            continue;
        if (FormatCode == 4 && Blocks[b].Kind != kDataChunk)
            continue;
        if (Blocks[b].FirstSample <= i) {
            startBlock = b;
            break;
        }
    }
    if (startBlock < 0)
        return 0;

    // A window is a couple of megabytes of file at most; read it in pieces of a quarter of that.
    TBlockReader reader(Descriptor(), 512 * 1024, Reads.get());
    const int64_t first = Blocks[startBlock].FirstSample;
    const int64_t last = std::min(L->LastSample, first + e - 1);
    const int32_t lastBlock = std::min<int32_t>(L->LastBlock, int32_t(Blocks.size()) - 1);
    const int32_t channels = ChannelCount;
    auto zero = [&](int64_t from, int64_t to) {
        const auto a = static_cast<size_t>(from - first);
        const auto n = static_cast<size_t>(to - from + 1);
        for (int32_t c = 0; c < channels; ++c)
            std::fill_n(Window[c].begin() + a, n, int16_t(0));
        std::fill_n(VbatWindow.begin() + a, n, int16_t(0));
        if (chunked)
            for (auto &w : AccelWindow)
                std::fill_n(w.begin() + a, n, int16_t(0));
    };
    // What the file no longer holds reads as zeros, and is not asked of the
    // file again sample by sample while the view stays in this window; what
    // it holds after a part written over is decoded again from the first
    // block that is still as it was.
    int64_t at = first;
    int32_t block = startBlock;
    while (at <= last) {
        const int64_t offset = at - first;
        at += DecodeBlocks(reader, block, lastBlock, at, last,
                          [this, channels, chunked, offset](int64_t k0, const TTick &t) {
                              const auto k = static_cast<size_t>(offset + k0);
                              for (int32_t c = 0; c < channels; ++c)
                                  Window[c][k] = t.Ecg[c];
                              VbatWindow[k] = t.Vbat;
                              if (chunked)
                                  for (int a = 0; a < 3; ++a)
                                      AccelWindow[a][k] = t.Accel[a];
                          });
        if (at > last)
            break;
        const TUnreadableRun run = NoteUnreadable(at, reader.LastError());
        const int64_t to = std::clamp(run.Last, at, last);
        zero(at, to);
        at = to + 1;
        if (at > last)
            break;
        block = run.Resume;
        if (block < startBlock || block > lastBlock || Blocks[size_t(block)].FirstSample != at) {
            zero(at, last);
            break;
        }
    }
    WindowFirst = first;
    WindowLast = last;
    return 0;
}

int TRawData::Descriptor() const
{
    return File.Get();
}

TRawData::TUnreadableRun TRawData::NoteUnreadable(int64_t at, int readError)
{
    // A run already found is not looked for again each time the view meets it.
    if (readError == 0)
        for (const TUnreadableRun &known : UnreadableRuns)
            if (known.First <= at && at <= known.Last)
                return known;
    bool replaced = false;
    int error = readError;
    TUnreadableRun run = error ? TUnreadableRun{at, SampleCount - 1, -1} : FindUnreadableRun(at, replaced, error);
    bool changed = false;
    if (error) {
        // The file did not answer: what it holds now is unknown, so nothing
        // is taken as changed (the run is `at` to the end), and the samples
        // are asked for again once the view moves.
        if (UnreachableFrom < 0 || at < UnreachableFrom) {
            UnreachableFrom = at;
            UnreachableError = error;
            changed = true;
        }
    } else {
        run.First = std::min(run.First, at);
        if (replaced && !ReplacedOnDisk) {
            ReplacedOnDisk = changed = true;
            UnreadableRuns.clear();
        }
        changed = AddUnreadableRun(run) || changed;
    }
    if (changed && ReadProblemHandler)
        ReadProblemHandler();
    return run;
}

bool TRawData::AddUnreadableRun(const TUnreadableRun &run)
{
    // Runs that overlap or touch become one; the merged run resumes where the
    // one reaching furthest does.
    TUnreadableRun merged = run;
    std::vector<TUnreadableRun> kept;
    kept.reserve(UnreadableRuns.size() + 1);
    bool held = false;
    for (const TUnreadableRun &r : UnreadableRuns) {
        if (r.Last + 1 < merged.First || merged.Last + 1 < r.First) {
            kept.push_back(r);
            continue;
        }
        held = held || (r.First <= run.First && run.Last <= r.Last);
        if (r.Last > merged.Last)
            merged.Resume = r.Resume;
        merged.First = std::min(merged.First, r.First);
        merged.Last = std::max(merged.Last, r.Last);
    }
    if (held)
        return false;
    kept.insert(std::upper_bound(kept.begin(), kept.end(), merged,
                                 [](const TUnreadableRun &a, const TUnreadableRun &b) { return a.First < b.First; }),
                merged);
    UnreadableRuns.swap(kept);
    return true;
}

bool TRawData::BlockIntact(TBlockReader &reader, int32_t b, int64_t fileSize) const
{
    const TBlockInfo &bi = Blocks[size_t(b)];
    if (bi.FilePos + int64_t(bi.Size) > fileSize)
        return false;
    const uint32_t head = BlockHeadSize();
    uint32_t got = 0;
    const uint8_t *p = reader.GetPart(bi.FilePos, head, got);
    return StillIndexed(p, got, bi);
}

TRawData::TUnreadableRun TRawData::FindUnreadableRun(int64_t at, bool &replaced, int &error)
{
    const TUnreadableRun whole{0, SampleCount - 1, -1};
    const TUnreadableRun rest{at, SampleCount - 1, -1};
    struct stat st{};
    if (::fstat(Descriptor(), &st) != 0) {
        error = errno;
        return rest;
    }
    if (Blocks.empty())
        return rest;
    const int64_t size = st.st_size;
    {
        TBlockReader probe(Descriptor(), 0, Reads.get());
        uint32_t got = 0;
        const uint8_t *b = probe.GetPart(0, 12, got);
        if (probe.LastError() != 0) {
            error = probe.LastError();
            return rest;
        }
        if (got == 12 && U32(b) == kMagic && U32(b + 8) != RecordingId) {
            replaced = true;
            return whole;
        }
    }
    // The headers around the damage are read in large pieces, in the
    // direction the search goes: a run written over is walked block by block,
    // so that one block left whole between two runs is found, at the cost of
    // one request per megabyte of the run; blocks past the file's end cost none.
    constexpr int64_t kScanPiece = 1 << 20;
    const uint32_t head = BlockHeadSize();
    TBlockReader scan(Descriptor(), kScanPiece, Reads.get());
    const auto count = int32_t(Blocks.size());
    auto isData = [this](int32_t b) { return FormatCode <= 2 || Blocks[size_t(b)].Kind == kDataChunk; };
    auto intact = [&](int32_t b) {
        const bool ok = BlockIntact(scan, b, size);
        if (scan.LastError() != 0)
            error = scan.LastError();
        return ok;
    };
    auto intactGoingBack = [&](int32_t b) {
        const TBlockInfo &bi = Blocks[size_t(b)];
        if (bi.FilePos + int64_t(bi.Size) <= size && !scan.Holds(bi.FilePos, head)) {
            const int64_t from = std::max<int64_t>(0, bi.FilePos + head - kScanPiece);
            uint32_t got = 0;
            scan.GetPart(from, uint32_t(bi.FilePos + head - from), got);
        }
        return intact(b);
    };
    // The data block where the read stopped: the one holding `at`, or, when
    // that one is as indexed, the next one (which the frame at `at` runs into).
    int32_t d = -1;
    for (int32_t b = 0; b < count; ++b) {
        if (!isData(b))
            continue;
        if (Blocks[size_t(b)].FirstSample > at)
            break;
        d = b;
    }
    if (d < 0)
        return rest;
    if (intact(d)) {
        int32_t next = d + 1;
        while (next < count && !isData(next))
            ++next;
        if (next >= count || intact(next))
            return rest;
        d = next;
    }
    int32_t after = d + 1;
    while (after < count && !intact(after) && error == 0)
        ++after;
    int32_t firstBad = d;
    while (firstBad > 0 && error == 0 && !intactGoingBack(firstBad - 1))
        --firstBad;
    if (error != 0)
        return rest;

    TUnreadableRun run;
    // The last sample: before the first data block after the run.
    run.Resume = after;
    while (run.Resume < count && !isData(run.Resume))
        ++run.Resume;
    if (run.Resume >= count) {
        run.Resume = -1;
        run.Last = SampleCount - 1;
    } else {
        run.Last = Blocks[size_t(run.Resume)].FirstSample - 1;
    }
    // The first sample: as far as the data before the run decodes, into a
    // block the file now ends in.
    int32_t g = firstBad;
    while (g < count && !isData(g))
        ++g;
    run.First = at;
    for (const TIntervalInfo &iv : Intervals) {
        if (iv.Kind != 1 || g < iv.FirstBlock || g > iv.LastBlock)
            continue;
        int32_t start = g;
        for (int32_t k = g - 1; k >= iv.FirstBlock; --k)
            if (isData(k)) {
                start = k;
                break;
            }
        TBlockReader reader(Descriptor(), 2 * int64_t(kMaxChunk), Reads.get());
        const int64_t from = Blocks[size_t(start)].FirstSample;
        run.First = from + DecodeBlocks(reader, start, g, from, iv.LastSample, [](int64_t, const TTick &) {});
        if (reader.LastError() != 0) {
            error = reader.LastError();
            return rest;
        }
        break;
    }
    run.Last = std::max(run.Last, run.First);
    return run;
}

bool TRawData::RefillFor(int64_t index)
{
    return index < SampleCount && Refill(index);
}

int32_t TRawData::GetSampleRefill(int32_t channel, int64_t index)
{
    if (!Loaded || channel < 0 || channel >= ChannelCount || index < 0)
        return 0;
    if (WindowHolds(index))
        return Window[channel][index - WindowFirst];
    if (!RefillFor(index))
        return 0;
    return WindowHolds(index) ? Window[channel][index - WindowFirst] : 0;
}

int32_t TRawData::GetVbatSample(int64_t index)
{
    if (!Loaded || !HasVbat || index < 0)
        return 0;
    if (WindowHolds(index))
        return VbatWindow[index - WindowFirst];
    if (!RefillFor(index))
        return 0;
    return WindowHolds(index) ? VbatWindow[index - WindowFirst] : 0;
}

int32_t TRawData::GetAccelSample(int32_t axis, int64_t index)
{
    if (!Loaded || !HasAccel || axis < 0 || axis >= 3 || index < 0)
        return 0;
    if (WindowHolds(index))
        return AccelWindow[axis][index - WindowFirst];
    if (!RefillFor(index))
        return 0;
    return WindowHolds(index) ? AccelWindow[axis][index - WindowFirst] : 0;
}

int32_t TRawData::GetOverviewValue(int32_t channel, int64_t column) const
{
    if (!Loaded || channel < 0 || channel >= ChannelCount || column < OverviewFirst || column > OverviewLast)
        return 0;
    // Painting asks column after column, mostly inside the segment it asked last.
    const size_t count = OverviewSegments.size();
    if (LastSegment >= count)
        LastSegment = 0;
    auto holds = [column](const TOverviewSegment &s) {
        return s.FirstColumn <= column && column < s.FirstColumn + s.Count;
    };
    if (count == 0)
        return 0;
    if (!holds(OverviewSegments[LastSegment])) {
        const auto after = std::upper_bound(OverviewSegments.begin(), OverviewSegments.end(), column,
                                            [](int64_t c, const TOverviewSegment &s) { return c < s.FirstColumn; });
        if (after == OverviewSegments.begin())
            return 0;
        LastSegment = static_cast<size_t>(after - OverviewSegments.begin() - 1);
        if (!holds(OverviewSegments[LastSegment]))
            return 0; // a pause
    }
    const TOverviewSegment &s = OverviewSegments[LastSegment];
    const auto slot = static_cast<size_t>(s.Offset + column - s.FirstColumn);
    if (!OverviewLimb || (channel != 0 && (channel < 3 || channel > 5)))
        return Overview[channel][slot];
    const int32_t k = channel == 0 ? 0 : channel - 2;
    const uint8_t half = (OverviewLimb[2 * slot + size_t(k / 2)] >> (4 * (k % 2))) & 0x0F;
    if (half == kLimbEscape) {
        const auto key = std::make_pair(int64_t(slot) * 4 + k, std::numeric_limits<int8_t>::min());
        const auto e = std::lower_bound(OverviewEscapes.begin(), OverviewEscapes.end(), key);
        return e != OverviewEscapes.end() && e->first == key.first ? e->second : 0;
    }
    const int32_t r = half >= 8 ? int32_t(half) - 16 : int32_t(half);
    return PredictLimbLead(k, Overview[1][slot], Overview[2][slot]) + r;
}

int32_t TRawData::GetBatLevelAverage(int32_t index) const
{
    return index < 0 || index >= GetBatLevelCount() ? 0 : BatLevels[index].Average;
}

int32_t TRawData::GetBatLevelMin(int32_t index) const
{
    return index < 0 || index >= GetBatLevelCount() ? 0 : BatLevels[index].Min;
}

int32_t TRawData::GetBatLevelMax(int32_t index) const
{
    return index < 0 || index >= GetBatLevelCount() ? 0 : BatLevels[index].Max;
}

bool TRawData::GetRecordedBatRange(int32_t index, int32_t &min, int32_t &max) const
{
    if (index < 0 || index >= int32_t(RecordedBatLevels.size()) || RecordedBatLevels[size_t(index)].Average == 0)
        return false;
    min = RecordedBatLevels[size_t(index)].Min;
    max = RecordedBatLevels[size_t(index)].Max;
    return true;
}
