// The sample window of TRawData: refills from the file (decoded by the rules
// in RawDecode.h) and the accessors of samples, overview and battery minutes.
#include "RawUnit.h"

#include "RawDecode.h"

#include <QFile>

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
    UnreadFirst = 1;
    UnreadLast = 0;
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
    TBlockReader reader(Descriptor(), 512 * 1024);
    const int64_t first = Blocks[startBlock].FirstSample;
    const int64_t last = std::min(L->LastSample, first + e - 1);
    const int32_t channels = ChannelCount;
    const int64_t n = DecodeRange(reader, startBlock, std::min<int32_t>(L->LastBlock, int32_t(Blocks.size()) - 1),
                                  first, last, [this, channels, chunked](int64_t at, const TTick &t) {
                                      const auto k = static_cast<size_t>(at);
                                      for (int32_t c = 0; c < channels; ++c)
                                          Window[c][k] = t.Ecg[c];
                                      VbatWindow[k] = t.Vbat;
                                      if (chunked)
                                          for (int a = 0; a < 3; ++a)
                                              AccelWindow[a][k] = t.Accel[a];
                                  });
    WindowFirst = first;
    WindowLast = first + n - 1;
    if (first + n <= last) {
        // What the file no longer holds reads as zeros, and is not asked of
        // the file again sample by sample while the view stays here.
        UnreadFirst = first + n;
        UnreadLast = last;
        NoteUnreadable(first + n);
    }
    return 0;
}

int TRawData::Descriptor() const
{
    return File ? File->handle() : -1;
}

void TRawData::NoteUnreadable(int64_t at)
{
    at = std::min(at, CutBySize());
    const bool first = UnreadableFrom < 0;
    if (first || at < UnreadableFrom)
        UnreadableFrom = at;
    if (first && ReadProblemHandler)
        ReadProblemHandler();
}

int64_t TRawData::CutBySize()
{
    struct stat st{};
    if (::fstat(Descriptor(), &st) != 0)
        return SampleCount;
    const int64_t size = st.st_size;
    // Blocks lie in file order: the first one the file no longer holds whole.
    const auto cut = std::partition_point(Blocks.begin(), Blocks.end(),
                                          [size](const TBlockInfo &b) { return b.FilePos + b.Size <= size; });
    if (cut == Blocks.end())
        return SampleCount;
    const auto b = static_cast<int32_t>(cut - Blocks.begin());
    for (const TIntervalInfo &iv : Intervals) {
        if (iv.Kind != 1 || iv.LastBlock < b)
            continue;
        if (iv.FirstBlock > b)
            return iv.FirstSample;
        // Decode from the data block before the cut (a frame may begin there
        // and end in the cut one) as far as the file now goes.
        int32_t start = b;
        for (int32_t k = b - 1; k >= iv.FirstBlock; --k)
            if (FormatCode <= 2 || Blocks[size_t(k)].Kind == kDataChunk) {
                start = k;
                break;
            }
        TBlockReader reader(Descriptor(), 2 * int64_t(kMaxChunk));
        const int64_t from = Blocks[size_t(start)].FirstSample;
        return from + DecodeRange(reader, start, iv.LastBlock, from, iv.LastSample, [](int64_t, const TTick &) {});
    }
    return SampleCount;
}

bool TRawData::RefillFor(int64_t index)
{
    if (index >= SampleCount || (UnreadFirst <= index && index <= UnreadLast))
        return false;
    return Refill(index);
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
