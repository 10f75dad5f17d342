#pragma once
// Inside the raw recording reader: reading blocks forward in large pieces and
// decoding a run of them, tick by tick, into whatever the caller collects
// (the sample window, or the overview and battery minutes). One decoding rule
// serves both, so the overview is built from exactly the values the window shows.
#include "RawFileReads.h"
#include "RawFormat.h"
#include "RawUnit.h"

#include <vector>

namespace RawFormat {

// The blocks of one interval lie mostly back to back, so the file is read in
// pieces of `piece` bytes and blocks are handed out of that buffer. Reads are
// positional on the descriptor the recording was opened with at load: the
// threads that build the overview share it, and a file deleted or replaced
// under the viewer still reads as the recording that was loaded. Each
// request goes through `reads` (plain positional reads when none is given).
class TBlockReader
{
public:
    TBlockReader(int fd, int64_t piece, TRawFileReads *reads = nullptr)
        : Fd(fd), Piece(piece), Reads(reads ? reads : &TRawFileReads::Plain())
    {
    }
    TBlockReader(const TBlockReader &) = delete;
    TBlockReader &operator=(const TBlockReader &) = delete;

    // The `size` bytes at `pos`; null where the file ends early or cannot be read.
    const uint8_t *TryGet(int64_t pos, uint32_t size)
    {
        uint32_t got = 0;
        const uint8_t *p = GetPart(pos, size, got);
        return got < size ? nullptr : p;
    }

    // The bytes at `pos`: `got` tells how many of `size` the file holds now
    // (fewer where it has been cut, none past its end or on a read error).
    const uint8_t *GetPart(int64_t pos, uint32_t size, uint32_t &got)
    {
        if (Holds(pos, size)) {
            got = size;
            return Buf.data() + (pos - BufPos);
        }
        const int64_t want = std::max<int64_t>(Piece, size);
        if (int64_t(Buf.size()) < want)
            Buf.resize(static_cast<size_t>(want));
        BufPos = pos;
        Error = 0;
        BufLen = Fd >= 0 && pos >= 0 ? Reads->ReadFull(Fd, pos, Buf.data(), want, &Error) : 0;
        got = static_cast<uint32_t>(std::min<int64_t>(BufLen, size));
        return Buf.data();
    }

    // Whether the bytes at `pos` are already in the buffer (asking for them reads nothing).
    bool Holds(int64_t pos, uint32_t size) const { return pos >= BufPos && pos + size <= BufPos + BufLen; }

    // The errno of the last request to the file when it failed rather than
    // met the file's end; 0 otherwise.
    int LastError() const { return Error; }

private:
    int Fd;
    int64_t Piece;
    TRawFileReads *Reads;
    std::vector<uint8_t> Buf;
    int64_t BufPos = 0;
    int64_t BufLen = 0;
    int Error = 0;
};

// Values of one tick: up to twelve ECG channels, then accelerometer X, Y, Z and battery.
struct TTick
{
    int16_t Ecg[12];
    int16_t Accel[3];
    int16_t Vbat;
};

} // namespace RawFormat

// Decodes the data blocks from `startBlock` to `lastBlock` (data chunks only in
// V5 and V6) for samples `first` to `last`, handing each tick to
// sink(position from first, tick). Returns the number of ticks decoded: fewer
// than asked when the file, as it is now, ends or has changed before them (what
// is there up to that point is decoded).
template <class TSink>
int64_t TRawData::DecodeRange(RawFormat::TBlockReader &reader, int32_t startBlock, int32_t lastBlock, int64_t first,
                              int64_t last, TSink &&sink)
{
    using namespace RawFormat;
    int64_t n = 0;
    const int64_t count = last - first + 1;
    TTick tick{};
    if (FormatCode <= 2) {
        const int32_t ticks = FormatCode == 1 ? 400 : 1000;
        for (int32_t b = startBlock; b <= lastBlock && n < count; ++b) {
            const TBlockInfo &bi = Blocks[size_t(b)];
            uint32_t got = 0;
            const uint8_t *block = reader.GetPart(bi.FilePos, bi.Size, got);
            if (!StillIndexed(block, got, bi))
                return n;
            const int32_t whole = got < bi.Size ? std::min<int32_t>(ticks, int32_t((got - 84) / 8)) : ticks;
            const uint8_t *p = block + 84;
            for (int32_t t = 0; t < whole && n < count; ++t, p += 8, ++n) {
                for (int32_t c = 0; c < 3; ++c)
                    tick.Ecg[c] = Saturate16(EcgTrunc(S16(p + 2 * c), SampleRange));
                tick.Vbat = Saturate16(Vbat(S16(p + 6), VbatRange));
                sink(n, tick);
            }
            if (got < bi.Size)
                return n;
        }
        return n;
    }
    const bool v6 = FormatCode == 4;
    const size_t frameSize = size_t(FrameSize);
    std::vector<uint8_t> carry; // a frame begun in one chunk and finished in a later one
    carry.reserve(frameSize);
    int64_t skip = Blocks[size_t(startBlock)].Skip;
    auto frame = [&](const uint8_t *f) {
        if (v6)
            DecodeV6Frame(f, tick, n, count, sink);
        else
            DecodeV5Frame(f, tick, n, count, sink);
    };
    for (int32_t b = startBlock; b <= lastBlock && n < count; ++b) {
        const TBlockInfo &bi = Blocks[size_t(b)];
        if (bi.Kind != kDataChunk)
            continue;
        uint32_t got = 0;
        const uint8_t *p = reader.GetPart(bi.FilePos, bi.Size, got);
        if (!StillIndexed(p, got, bi))
            return n;
        p += kChunkHeader;
        size_t len = std::min<uint32_t>({bi.DataSize, bi.Size - kChunkHeader, got - kChunkHeader});
        const size_t skipped = size_t(std::min<int64_t>(skip, int64_t(len)));
        p += skipped;
        len -= skipped;
        skip -= int64_t(skipped);
        if (!carry.empty()) {
            const size_t take = std::min(len, frameSize - carry.size());
            carry.insert(carry.end(), p, p + take);
            p += take;
            len -= take;
            if (carry.size() < frameSize)
                continue;
            frame(carry.data());
            carry.clear();
        }
        for (; len >= frameSize && n < count; p += frameSize, len -= frameSize)
            frame(p);
        if (got < bi.Size)
            return n; // the file ends inside this chunk now
        if (n < count)
            carry.assign(p, p + len);
    }
    return n;
}

// Whether the `got` bytes read at a block of the index still begin as that
// block did when the file was indexed (for V4 up to its sample data): when
// the file has been cut or written over since, decoding stops there.
inline bool TRawData::StillIndexed(const uint8_t *b, uint32_t got, const TBlockInfo &bi) const
{
    using namespace RawFormat;
    if (FormatCode <= 2)
        return got >= 84 && U32(b) == kMagic && U32(b + 4) == bi.Kind && U32(b + 8) == RecordingId &&
               U32(b + 20) == bi.DataSize;
    return got >= uint32_t(kChunkHeader) && U32(b) == kMagic && U32(b + 4) == bi.Kind && U32(b + 8) == RecordingId &&
           U32(b + 12) == bi.Size && U32(b + 16) == bi.DataSize;
}

template <class TSink>
void TRawData::DecodeV5Frame(const uint8_t *frame, RawFormat::TTick &tick, int64_t &n, int64_t count, TSink &sink)
{
    using namespace RawFormat;
    const int32_t step = SampleRate / 100;
    const int32_t words = step * ChannelCount + 4;
    const uint8_t *trailer = frame + 2 * (words - 4);
    tick.Accel[0] = Saturate16(Accel(S16(trailer), AccelRange));
    tick.Accel[1] = Saturate16(Accel(S16(trailer + 2), AccelRange));
    tick.Accel[2] = Saturate16(Accel(S16(trailer + 4), AccelRange));
    tick.Vbat = Saturate16(Vbat(S16(trailer + 6), VbatRange));
    const int32_t channels = std::min(ChannelCount, 3);
    const uint8_t *p = frame;
    for (int32_t t = 0; t < step && n < count; ++t, ++n) {
        for (int32_t c = 0; c < channels; ++c, p += 2)
            tick.Ecg[c] = Saturate16(EcgTrunc(S16(p), SampleRange));
        sink(n, tick);
    }
}

template <class TSink>
void TRawData::DecodeV6Frame(const uint8_t *frame, RawFormat::TTick &tick, int64_t &n, int64_t count, TSink &sink)
{
    using namespace RawFormat;
    const int32_t step = SampleRate / 100;
    // A sink that takes whole frames (the overview's) skips the tick-by-tick
    // hand-over, which would be most of the pass's time.
    if constexpr (requires { sink.WholeV6Frame(frame, n, step); }) {
        const auto ticks = static_cast<int32_t>(std::min<int64_t>(step, count - n));
        if (sink.WholeV6Frame(frame, n, ticks)) {
            n += ticks;
            return;
        }
    }
    const uint8_t *trailer = frame + FrameSize - 8;
    tick.Accel[0] = Saturate16(Accel(Packed12(trailer, 0), AccelRange));
    tick.Accel[1] = Saturate16(Accel(Packed12(trailer, 1), AccelRange));
    tick.Accel[2] = Saturate16(Accel(Packed12(trailer, 2), AccelRange));
    tick.Vbat = Saturate16(Vbat(Packed12(trailer, 3), VbatRange));
    // Every value of the frame first, pair by pair (the pair position restarts
    // at every frame), then the ticks: this runs for every sample of a day.
    const int32_t perTick = ChannelCount == 12 ? 8 : ChannelCount;
    const int32_t codes = step * perTick;
    int64_t m[80 * 8 + 1];
    const int64_t range = SampleRange;
    const uint8_t *b = frame;
    for (int32_t k = 0; k < codes; k += 2, b += 3) {
        m[k] = (int64_t(b[0] + 256 * (b[1] & 0x0F)) - 2048) * range >> 12;
        m[k + 1] = (int64_t((b[1] >> 4) + 16 * b[2]) - 2048) * range >> 12;
    }
    const int64_t *v = m;
    if (ChannelCount == 12) {
        for (int32_t t = 0; t < step && n < count; ++t, ++n, v += 8) {
            const int64_t m6 = v[6], m7 = v[7];
            const int64_t mean = (m6 + m7) / 3;
            tick.Ecg[0] = Saturate16(m7 - m6);
            tick.Ecg[1] = Saturate16(-m6);
            tick.Ecg[2] = Saturate16(-m7);
            tick.Ecg[3] = Saturate16(m6 - m7 / 2);
            tick.Ecg[4] = Saturate16(m7 - m6 / 2);
            tick.Ecg[5] = Saturate16((-m6 - m7) / 2);
            for (int32_t k = 0; k < 6; ++k)
                tick.Ecg[6 + k] = Saturate16(v[k] - mean);
            sink(n, tick);
        }
        return;
    }
    for (int32_t t = 0; t < step && n < count; ++t, ++n, v += perTick) {
        for (int32_t c = 0; c < perTick; ++c)
            tick.Ecg[c] = Saturate16(v[c]);
        sink(n, tick);
    }
}
