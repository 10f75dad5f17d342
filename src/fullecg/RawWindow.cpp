// The sample window of TRawData: refills from the file, per-variant decoding,
// the accessors and the overview and battery summaries.
#include "RawUnit.h"

#include "RawFormat.h"

#include <QFile>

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

    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        Fail(file.errorString());
    const int64_t first = Blocks[startBlock].FirstSample;
    const int64_t last = std::min(L->LastSample, first + e - 1);
    int64_t j = first;
    int64_t n = 0;
    std::vector<uint8_t> block;
    std::vector<uint8_t> stream;        // payloads joined, frames may straddle chunks
    int64_t offset = chunked ? Blocks[startBlock].Skip : 0;
    for (int32_t b = startBlock; b <= L->LastBlock && b < int32_t(Blocks.size()) && j <= last; ++b) {
        const TBlockInfo &bi = Blocks[b];
        if (chunked && bi.Kind != kDataChunk)
            continue;
        if (!file.seek(bi.FilePos) || file.pos() != bi.FilePos)
            Fail();
        block.resize(bi.Size);
        if (file.read(reinterpret_cast<char *>(block.data()), bi.Size) != int64_t(bi.Size))
            Fail();
        if (!chunked) {
            DecodeV4Block(block.data(), FormatCode == 1 ? 400 : 1000, j, last, n);
            continue;
        }
        // Consumed frames are dropped so the stream never holds more than one chunk and a frame.
        if (offset > 0 && offset <= int64_t(stream.size())) {
            stream.erase(stream.begin(), stream.begin() + offset);
            offset = 0;
        }
        const uint32_t payload = std::min<uint32_t>(bi.DataSize, bi.Size - kChunkHeader);
        stream.insert(stream.end(), block.begin() + kChunkHeader, block.begin() + kChunkHeader + payload);
        while (int64_t(stream.size()) - offset >= FrameSize && j <= last) {
            if (FormatCode == 3)
                DecodeV5Frame(stream.data() + offset, j, last, n);
            else
                DecodeV6Frame(stream.data() + offset, j, last, n);
            offset += FrameSize;
        }
    }
    WindowFirst = first;
    WindowLast = first + n - 1;
    return 0;
}

void TRawData::DecodeV4Block(const uint8_t *block, int32_t ticks, int64_t &j, int64_t last, int64_t &n)
{
    const uint8_t *p = block + 84;
    for (int32_t t = 0; t < ticks && j <= last; ++t, p += 8, ++j, ++n) {
        for (int32_t c = 0; c < 3; ++c)
            Window[c][n] = Saturate16(EcgTrunc(S16(p + 2 * c), SampleRange));
        VbatWindow[n] = Saturate16(Vbat(S16(p + 6), VbatRange));
    }
}

void TRawData::DecodeV5Frame(const uint8_t *frame, int64_t &j, int64_t last, int64_t &n)
{
    const int32_t step = SampleRate / 100;
    const int32_t words = step * ChannelCount + 4;
    const uint8_t *trailer = frame + 2 * (words - 4);
    const int16_t ax = Saturate16(Accel(S16(trailer), AccelRange));
    const int16_t ay = Saturate16(Accel(S16(trailer + 2), AccelRange));
    const int16_t az = Saturate16(Accel(S16(trailer + 4), AccelRange));
    const int16_t vb = Saturate16(Vbat(S16(trailer + 6), VbatRange));
    const int32_t channels = std::min(ChannelCount, 3);
    const uint8_t *p = frame;
    for (int32_t t = 0; t < step && j <= last; ++t, ++j, ++n) {
        for (int32_t c = 0; c < channels; ++c, p += 2)
            Window[c][n] = Saturate16(EcgTrunc(S16(p), SampleRange));
        AccelWindow[0][n] = ax;
        AccelWindow[1][n] = ay;
        AccelWindow[2][n] = az;
        VbatWindow[n] = vb;
    }
}

void TRawData::DecodeV6Frame(const uint8_t *frame, int64_t &j, int64_t last, int64_t &n)
{
    const int32_t step = SampleRate / 100;
    const uint8_t *trailer = frame + FrameSize - 8;
    const int16_t ax = Saturate16(Accel(Packed12(trailer, 0), AccelRange));
    const int16_t ay = Saturate16(Accel(Packed12(trailer, 1), AccelRange));
    const int16_t az = Saturate16(Accel(Packed12(trailer, 2), AccelRange));
    const int16_t vb = Saturate16(Vbat(Packed12(trailer, 3), VbatRange));
    int32_t k = 0; // code position within the frame
    for (int32_t t = 0; t < step && j <= last; ++t, ++j, ++n) {
        if (ChannelCount == 12) {
            int64_t m[8];
            for (auto &v : m)
                v = EcgFloor(Packed12(frame, k++), SampleRange);
            const int64_t m6 = m[6], m7 = m[7];
            Window[0][n] = Saturate16(m7 - m6);
            Window[1][n] = Saturate16(-m6);
            Window[2][n] = Saturate16(-m7);
            Window[3][n] = Saturate16(m6 - m7 / 2);
            Window[4][n] = Saturate16(m7 - m6 / 2);
            Window[5][n] = Saturate16((-m6 - m7) / 2);
            for (int32_t v = 0; v < 6; ++v)
                Window[6 + v][n] = Saturate16(m[v] - (m6 + m7) / 3);
        } else {
            for (int32_t c = 0; c < ChannelCount; ++c)
                Window[c][n] = Saturate16(EcgFloor(Packed12(frame, k++), SampleRange));
        }
        AccelWindow[0][n] = ax;
        AccelWindow[1][n] = ay;
        AccelWindow[2][n] = az;
        VbatWindow[n] = vb;
    }
}

int32_t TRawData::GetSampleRefill(int32_t channel, int64_t index)
{
    if (!Loaded || channel < 0 || channel >= ChannelCount || index < 0)
        return 0;
    if (WindowHolds(index))
        return Window[channel][index - WindowFirst];
    if (index >= SampleCount || !Refill(index))
        return 0;
    return WindowHolds(index) ? Window[channel][index - WindowFirst] : 0;
}

int32_t TRawData::GetVbatSample(int64_t index)
{
    if (!Loaded || !HasVbat || index < 0)
        return 0;
    if (WindowHolds(index))
        return VbatWindow[index - WindowFirst];
    if (index >= SampleCount || !Refill(index))
        return 0;
    return WindowHolds(index) ? VbatWindow[index - WindowFirst] : 0;
}

int32_t TRawData::GetAccelSample(int32_t axis, int64_t index)
{
    if (!Loaded || !HasAccel || axis < 0 || axis >= 3 || index < 0)
        return 0;
    if (WindowHolds(index))
        return AccelWindow[axis][index - WindowFirst];
    if (index >= SampleCount || !Refill(index))
        return 0;
    return WindowHolds(index) ? AccelWindow[axis][index - WindowFirst] : 0;
}

int32_t TRawData::GetOverviewValue(int32_t channel, int64_t column) const
{
    if (!Loaded || channel < 0 || channel >= ChannelCount || column < OverviewFirst || column > OverviewLast)
        return 0;
    return Overview[channel][column];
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

void TRawData::PrepareView()
{
    const int32_t step = std::max(SampleRate / 100, 1);
    const int64_t columns = SampleCount / step + (SampleCount % step != 0 ? 1 : 0);
    const int64_t divisor = int64_t(SampleRange) * step * (ChannelCount == 12 ? 2 : 1);
    for (auto &o : Overview)
        std::vector<int8_t>().swap(o);
    OverviewFirst = 1;
    OverviewLast = 0;
    for (int32_t c = 0; c < ChannelCount; ++c)
        Overview[c].assign(static_cast<size_t>(columns), 0);
    const int64_t perMinute = int64_t(SampleRate) * 60;
    const int64_t minutes = perMinute > 0 ? SampleCount / perMinute + (SampleCount % perMinute != 0 ? 1 : 0) : 0;
    BatLevels.assign(static_cast<size_t>(minutes), TBatLevel{});

    std::array<int64_t, kMaxChannels> acc{};
    int64_t column = 0;
    int64_t inColumn = step / 2;
    int64_t minute = 0;
    bool minuteOpen = false;
    int64_t inMinute = 0;
    int64_t sum = 0;
    int32_t vmin = 0, vmax = 0;
    // Battery levels are unsigned; a damaged negative code must not wrap to a full battery.
    auto level = [](int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); };
    for (int64_t i = 0; i < SampleCount; ++i) {
        ++inColumn;
        for (int32_t c = 0; c < ChannelCount; ++c)
            acc[c] += GetSample(c, i);
        ++inMinute;
        const int32_t v = GetVbatSample(i);
        if (!minuteOpen) {
            minuteOpen = true;
            sum = 0;
            vmin = vmax = v;
        }
        sum += v;
        vmin = std::min(vmin, v);
        vmax = std::max(vmax, v);
        const bool lastIndex = i == SampleCount - 1;
        if (inMinute >= perMinute || lastIndex) {
            if (minute < minutes) {
                BatLevels[minute] = {level(sum / inMinute), level(vmin), level(vmax)};
                ++minute;
            }
            inMinute = 0;
            minuteOpen = false;
        }
        if (inColumn >= step || lastIndex) {
            if (column < columns) {
                for (int32_t c = 0; c < ChannelCount; ++c) {
                    Overview[c][column] = static_cast<int8_t>(std::clamp<int64_t>(acc[c] * 256 / divisor, -128, 127));
                    acc[c] = 0;
                }
                ++column;
            }
            inColumn = 0;
        }
    }
    if (columns > 0) {
        OverviewFirst = 0;
        OverviewLast = columns - 1;
    }
}
