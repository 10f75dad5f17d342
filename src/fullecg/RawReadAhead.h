#pragma once
// The pieces a pass over a raw recording reads the file into, and the
// threads that read the next pieces while the pass walks the current one.
#include "RawFileReads.h"
#include "RawUnit.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace RawFormat {

// A piece's bytes: memory the system hands out as the read fills it, with
// nothing written into it first (a pass reads a few hundred megabytes through
// pieces of a few megabytes). A piece read ahead at a fixed place holds its
// bytes after its first `room` bytes: these take the start of a block that
// the piece before holds only the start of, so that block is handed out
// whole. (The size stays a number of large pages: the system then gives
// large pages for all of it.)
class TPieceBytes
{
public:
    explicit TPieceBytes(size_t size, size_t room = 0) : Block(size), Total(size), Room(room) {}
    // Where the piece's bytes begin.
    uint8_t *data() const { return Base() + Front; }
    size_t size() const { return Total - Front; }
    void resize(size_t size)
    {
        if (size <= this->size())
            return;
        TZeroedBlock grown(Front + size);
        std::memcpy(grown.Data(), Block.Data(), Total);
        Block = std::move(grown);
        Total = Front + size;
    }
    // Read from its start again (a piece taken back for another read).
    void Restart() { Front = 0; }
    // Read ahead: its bytes go after the room, from data() on.
    void Ahead() { Front = Room; }
    // The `keep` bytes at `from` come before the bytes read ahead.
    void CarryIn(const uint8_t *from, size_t keep)
    {
        std::memcpy(Base() + Room - keep, from, keep);
        Front = Room - keep;
    }

private:
    uint8_t *Base() const { return static_cast<uint8_t *>(Block.Data()); }

    TZeroedBlock Block;
    size_t Total;
    size_t Room;
    size_t Front = 0;
};

// Reading ahead of a pass, where the file is already in memory: pieces at
// fixed places, one after the other, each read by a thread that has nothing
// else to do (TAheadHelpers) or, where none has taken it up yet, by the pass
// itself. They are read only from what the system holds already
// (TRawFileReads::ReadHeld), never waiting for the file, so a pass given up
// is never held by them; where the file is not all in memory the pass reads
// the rest itself, as without them.
class TPiecesAhead
{
public:
    using TPiece = std::shared_ptr<TPieceBytes>;

    TPiecesAhead(int fd, TRawFileReads &reads, int64_t piece, int64_t fileSize, size_t depth);
    TPiecesAhead(const TPiecesAhead &) = delete;
    TPiecesAhead &operator=(const TPiecesAhead &) = delete;

    // The pass's side.
    // Whether another piece should be read ahead, and where: `pos` is then
    // where the last one asked for ends (or, with none asked, `from`).
    bool Wanted(int64_t from, int64_t &pos) const;
    // `piece` (with room for the carried bytes) gets the bytes at `pos`.
    void Ask(int64_t pos, TPiece piece);
    // The piece asked for at `pos`, once read: true with the `got` bytes
    // read of it, and `whole` where that is all the piece holds of the file
    // (else the rest is not in memory); false when the next piece asked for
    // is not at `pos` — what was asked is then dropped.
    bool Take(int64_t pos, TPiece &piece, int64_t &got, bool &whole);
    // Nothing more is read ahead (the file is not in memory).
    void Stop();

    // The helpers' side: whether a piece waits to be read, and reading the
    // first that does (false where none did).
    bool Waiting() const { return Unread.load(std::memory_order_relaxed) > 0; }
    bool ReadOne();

private:
    struct TAsk
    {
        int64_t Pos = 0;
        TPiece Bytes;
        int64_t Got = -1;
        bool Done = false;
    };

    void Read(TAsk &ask) const;

    const int Fd;
    TRawFileReads &Reads;
    const int64_t Piece;
    const int64_t FileSize;
    const size_t Depth;

    // What the pass asked for, in the order of the file: the pass's alone.
    std::deque<std::shared_ptr<TAsk>> Asked;
    bool Stopped = false;

    mutable std::mutex Lock;
    std::condition_variable Done;
    // Asked and not yet taken up, the first first.
    std::deque<std::shared_ptr<TAsk>> ToRead;
    std::atomic<size_t> Unread{0};
};

// Threads that read the pieces asked for ahead when they have nothing else to do.
class TAheadHelpers
{
public:
    // `ahead` has a piece waiting to be read.
    virtual void PieceAsked(const std::shared_ptr<TPiecesAhead> &ahead) = 0;

protected:
    ~TAheadHelpers() = default;
};

} // namespace RawFormat
