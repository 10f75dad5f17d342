#pragma once
// Inside the raw recording reader: reading blocks forward in large pieces and
// decoding a run of them, tick by tick, into whatever the caller collects
// (the sample window, or the overview and battery minutes). One decoding rule
// serves both, so the overview is built from exactly the values the window shows.
#include "RawFileReads.h"
#include "RawFormat.h"
#include "RawReadAhead.h"
#include "RawUnit.h"
#include "platform/FileDigest.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace RawFormat {

// The blocks of one interval lie mostly back to back, so the file is read in
// pieces of `piece` bytes and blocks are handed out of that buffer. Reads are
// positional on the descriptor the recording was opened with at load: the
// threads that build the overview share it, and a file deleted or replaced
// under the viewer still reads as the recording that was loaded. Each
// request goes through `reads` (plain positional reads when none is given).
// A block that the last piece holds only the start of keeps those bytes: the
// next piece goes on where the last one ended, so a pass over the file asks
// for every byte once. A piece that someone still holds (the overview's
// decoding, while the index pass goes on) is left to them. On the index
// pass, where the file is in memory already, the next pieces are read
// meanwhile (TPiecesAhead): the bytes kept then go into the room before the
// piece read ahead, and the pass itself copies no more than those.
class TBlockReader
{
public:
    using TPiece = std::shared_ptr<TPieceBytes>;
    // A piece read already: the `Length` bytes from `Pos` of the file.
    struct THeldPiece
    {
        int64_t Pos = 0;
        int64_t Length = 0;
        TPiece Bytes;
    };

    TBlockReader(int fd, int64_t piece, TRawFileReads *reads = nullptr)
        : Fd(fd), Piece(piece), Reads(reads ? reads : &TRawFileReads::Plain())
    {
    }
    // A pass front to back over the `fileSize` bytes of the file: where the
    // file is in memory, `helpers` read the next pieces meanwhile.
    TBlockReader(int fd, int64_t piece, TRawFileReads *reads, int64_t fileSize, TAheadHelpers &helpers)
        : TBlockReader(fd, piece, reads)
    {
        Room = kMaxChunk;
        if (fd >= 0 && piece > 2 * Room) {
            Ahead = std::make_shared<TPiecesAhead>(fd, *Reads, piece - Room, fileSize, kAhead);
            Helpers = &helpers;
        }
    }
    // Bytes read already, each piece holding the bytes from its position on:
    // blocks are handed out of them alone.
    explicit TBlockReader(std::vector<THeldPiece> pieces)
        : Fd(-1), Piece(0), Reads(&TRawFileReads::Plain()), Held(std::move(pieces))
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
            return Buf->data() + (pos - BufPos);
        }
        if (!Held.empty())
            return FromHeld(pos, size, got);
        const int64_t want = std::max<int64_t>(Piece, size);
        // What the last piece holds from `pos` on is kept, not asked again.
        const int64_t keep = Buf && pos >= BufPos && pos < BufPos + BufLen ? BufPos + BufLen - pos : 0;
        if (Ahead && FromAhead(pos, size, keep, got)) {
            NoteRead();
            return Buf->data();
        }
        if (!Buf || Buf.use_count() > 1) {
            TPiece fresh = SparePiece(want);
            if (keep > 0)
                std::copy_n(Buf->data() + (pos - BufPos), keep, fresh->data());
            if (Buf && Spare.size() < kSpares)
                Spare.push_back(std::move(Buf));
            Buf = std::move(fresh);
        } else {
            if (int64_t(Buf->size()) < want)
                Buf->resize(static_cast<size_t>(want));
            if (keep > 0)
                std::memmove(Buf->data(), Buf->data() + (pos - BufPos), static_cast<size_t>(keep));
        }
        BufPos = pos;
        BufLen = keep;
        Error = 0;
        if (Fd >= 0 && pos >= 0)
            BufLen += Reads->ReadFull(Fd, pos + keep, Buf->data() + keep, want - keep, &Error);
        got = static_cast<uint32_t>(std::min<int64_t>(BufLen, size));
        NoteRead();
        AskAhead();
        return Buf->data();
    }

    // Every byte read from here on goes into `digest` too (a pass front to
    // back gives the file's digest without reading it again).
    void DigestInto(FileIdentity::TDigestStream *digest) { Digest = digest; }

    // The piece the last block came from.
    THeldPiece CurrentPiece() const { return {BufPos, BufLen, Buf}; }
    // Which piece that is, without taking it.
    const TPieceBytes *PieceBytes() const { return Buf.get(); }
    int64_t PiecePos() const { return BufPos; }

    // Whether the bytes at `pos` are already in the buffer (asking for them reads nothing).
    bool Holds(int64_t pos, uint32_t size) const { return Buf && pos >= BufPos && pos + size <= BufPos + BufLen; }

    // The errno of the last request to the file when it failed rather than
    // met the file's end; 0 otherwise.
    int LastError() const { return Error; }

    // The pass was given up while it waits for the piece it reads now: the
    // pieces kept for later and those read ahead go; that one stays with
    // the read that fills it.
    void LetGoOfSpares()
    {
        std::vector<TPiece>().swap(Spare);
        Ahead.reset();
        Helpers = nullptr;
    }

private:
    // Pieces given out are taken back once their holders let go: a new
    // buffer for every piece would have the system zero megabytes each time.
    static constexpr size_t kSpares = 16;
    // Pieces read ahead of the one the pass walks.
    static constexpr size_t kAhead = 6;

    TPiece SparePiece(int64_t want)
    {
        for (TPiece &p : Spare)
            if (p.use_count() == 1) {
                // Their last reads of it come before what is written into it now.
                std::atomic_thread_fence(std::memory_order_acquire);
                TPiece piece = std::move(p);
                std::swap(p, Spare.back());
                Spare.pop_back();
                piece->Restart();
                if (int64_t(piece->size()) < want)
                    piece->resize(static_cast<size_t>(want));
                return piece;
            }
        return std::make_shared<TPieceBytes>(static_cast<size_t>(want), Room);
    }

    // The next piece from those read ahead, when it is the one that goes on
    // from `pos` + `keep` and the block at `pos` fits it with the bytes kept.
    bool FromAhead(int64_t pos, uint32_t size, int64_t keep, uint32_t &got)
    {
        TPiece next;
        int64_t read = 0;
        bool whole = false;
        const int64_t ahead = Piece - Room;
        if (pos < 0 || keep > Room || size > keep + ahead || !Ahead->Take(pos + keep, next, read, whole))
            return false;
        if (keep > 0)
            next->CarryIn(Buf->data() + (pos - BufPos), size_t(keep));
        if (Buf && Spare.size() < kSpares)
            Spare.push_back(std::move(Buf));
        Buf = std::move(next);
        BufPos = pos;
        BufLen = keep + read;
        Error = 0;
        if (!whole) {
            // The rest is not in memory: it is read here, and from now on
            // every piece, as without reading ahead.
            Ahead->Stop();
            BufLen += Reads->ReadFull(Fd, pos + BufLen, Buf->data() + BufLen, keep + ahead - BufLen, &Error);
        }
        got = static_cast<uint32_t>(std::min<int64_t>(BufLen, size));
        AskAhead();
        return true;
    }

    void NoteRead() const
    {
        if (Digest && Buf)
            Digest->Add(BufPos, Buf->data(), BufLen);
    }

    // Asks for the pieces after the last one read, up to a few ahead.
    void AskAhead()
    {
        int64_t pos = 0;
        while (Ahead && Ahead->Wanted(BufPos + BufLen, pos)) {
            Ahead->Ask(pos, SparePiece(Piece));
            Helpers->PieceAsked(Ahead);
        }
    }

    const uint8_t *FromHeld(int64_t pos, uint32_t size, uint32_t &got)
    {
        for (const THeldPiece &h : Held)
            if (pos >= h.Pos && pos + size <= h.Pos + h.Length) {
                Buf = h.Bytes;
                BufPos = h.Pos;
                BufLen = h.Length;
                got = size;
                return Buf->data() + (pos - BufPos);
            }
        got = 0;
        return nullptr;
    }

    int Fd;
    int64_t Piece;
    TRawFileReads *Reads;
    // Bytes kept before a piece read ahead, for a block it holds the end of.
    int64_t Room = 0;
    std::shared_ptr<TPiecesAhead> Ahead;
    TAheadHelpers *Helpers = nullptr;
    std::vector<THeldPiece> Held;
    std::vector<TPiece> Spare;
    TPiece Buf;
    int64_t BufPos = 0;
    int64_t BufLen = 0;
    int Error = 0;
    FileIdentity::TDigestStream *Digest = nullptr;
};

// Values of one tick: up to twelve ECG channels, then accelerometer X, Y, Z and battery.
struct TTick
{
    int16_t Ecg[12];
    int16_t Accel[3];
    int16_t Vbat;
};

} // namespace RawFormat

// The open reads the file once: while the index pass goes through it, the
// pieces it has read and indexed are handed, run of blocks by run of blocks,
// to threads that decode them into the overview and the battery minutes at
// once, and what the pass has moved past is not read again. Where the
// overview goes is known only once the index is complete, so each run keeps
// its columns until then.
class TRawData::TOverviewFeed final : public RawFormat::TAheadHelpers
{
public:
    // The recording's format, rate, channels, ranges and frame size are set.
    explicit TOverviewFeed(TRawData &raw, int64_t fileSize);
    // Given up (the load failed or stopped): waits for the runs being
    // decoded, drops the rest.
    ~TOverviewFeed();
    TOverviewFeed(const TOverviewFeed &) = delete;
    TOverviewFeed &operator=(const TOverviewFeed &) = delete;

    // Data block `block` of interval `interval` is indexed and lies whole in
    // the piece `reader` handed it out of; the interval's samples up to
    // `last` lie whole in its blocks indexed so far.
    void Add(const RawFormat::TBlockReader &reader, int32_t block, int32_t interval, int64_t last);
    // The interval's data has ended.
    void EndInterval();
    // The index is complete (sample count and intervals set): the overview
    // and battery minutes go into the recording for PrepareView.
    void Finish();
    // Its threads read the pieces of the pass asked for ahead first.
    void PieceAsked(const std::shared_ptr<RawFormat::TPiecesAhead> &ahead) override;

    struct TState;

private:
    std::unique_ptr<TState> S;
};

// Decodes the `count` blocks from `blocks` on (data chunks only in V5 and
// V6; the first holds sample `first`) for samples `first` to `last`, handing each tick to
// sink(position from first, tick). Returns the number of ticks decoded: fewer
// than asked when the file, as it is now, ends or has changed before them (what
// is there up to that point is decoded).
template <class TSink>
int64_t TRawData::DecodeRange(RawFormat::TBlockReader &reader, const TBlockInfo *blocks, int64_t blockCount,
                              int64_t first, int64_t last, TSink &&sink)
{
    using namespace RawFormat;
    int64_t n = 0;
    const int64_t count = last - first + 1;
    TTick tick{};
    if (FormatCode <= 2) {
        const int32_t ticks = FormatCode == 1 ? 400 : 1000;
        for (int64_t b = 0; b < blockCount && n < count; ++b) {
            const TBlockInfo &bi = blocks[b];
            uint32_t got = 0;
            const uint8_t *block = reader.GetPart(bi.FilePos, bi.Size, got);
            if (!StillIndexed(block, got, bi))
                return n;
            const int32_t whole = got < bi.Size ? std::min<int32_t>(ticks, int32_t((got - 84) / 8)) : ticks;
            const uint8_t *p = block + 84;
            // A sink that takes runs of ticks (the overview's) gets the block's so.
            if constexpr (requires { sink.WholeV4Ticks(p, int64_t(1), n); }) {
                const int64_t run = std::min<int64_t>(whole, count - n);
                if (run > 0 && sink.WholeV4Ticks(p, run, n)) {
                    n += run;
                    if (got < bi.Size)
                        return n;
                    continue;
                }
            }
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
    if (blockCount <= 0)
        return 0;
    int64_t skip = blocks[0].Skip;
    auto frame = [&](const uint8_t *f) {
        if (v6)
            DecodeV6Frame(f, tick, n, count, sink);
        else
            DecodeV5Frame(f, tick, n, count, sink);
    };
    for (int64_t b = 0; b < blockCount && n < count; ++b) {
        const TBlockInfo &bi = blocks[b];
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
        // A sink that takes runs of whole frames (the overview's) gets them so.
        if constexpr (requires { sink.WholeV6Frames(p, int64_t(1), n); }) {
            const int64_t step = SampleRate / 100;
            const int64_t whole = v6 && step > 0 ? std::min<int64_t>(int64_t(len / frameSize), (count - n) / step) : 0;
            if (whole > 0 && sink.WholeV6Frames(p, whole, n)) {
                p += size_t(whole) * frameSize;
                len -= size_t(whole) * frameSize;
                n += whole * step;
            }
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
    if (got < BlockHeadSize())
        return false;
    if (FormatCode <= 2)
        return U32(b) == kMagic && U32(b + 4) == bi.Kind && U32(b + 8) == RecordingId && U32(b + 20) == bi.DataSize;
    return U32(b) == kMagic && U32(b + 4) == bi.Kind && U32(b + 8) == RecordingId &&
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
