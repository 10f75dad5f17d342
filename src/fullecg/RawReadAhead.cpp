/*
 * Pieces are queued twice, in file order: Asked belongs to the pass and needs no lock, ToRead is
 * shared with the helpers under Lock. Ask fills both, ReadOne empties ToRead from the front, and
 * Take hands pieces back in the order asked. The reading itself runs outside the lock.
 */
#include "RawReadAhead.h"

#include <algorithm>

namespace RawFormat {

TPiecesAhead::TPiecesAhead(int fd, TRawFileReads &reads, int64_t piece, int64_t fileSize, size_t depth)
    : Fd(fd), Reads(reads), Piece(piece), FileSize(fileSize), Depth(depth)
{
}

bool TPiecesAhead::Wanted(int64_t from, int64_t &pos) const
{
    if (Stopped || Asked.size() >= Depth)
        return false;
    // With pieces of 4 bytes and a file of 10, the places are 0, 4 and 8; 12 is past the end.
    pos = Asked.empty() ? from : Asked.back()->Pos + Piece;
    return pos < FileSize;
}

void TPiecesAhead::Ask(int64_t pos, TPiece piece)
{
    auto ask = std::make_shared<TAsk>();
    ask->Pos = pos;
    ask->Bytes = std::move(piece);
    // Must come before the queueing: a helper may start writing at data() once the lock is
    // released.
    ask->Bytes->Ahead();
    Asked.push_back(ask);
    const std::lock_guard<std::mutex> g(Lock);
    ToRead.push_back(std::move(ask));
    Unread.store(ToRead.size(), std::memory_order_relaxed);
}

bool TPiecesAhead::Take(int64_t pos, TPiece &piece, int64_t &got, bool &whole)
{
    if (Asked.empty())
        return false;
    if (Asked.front()->Pos != pos) {
        // The pass went elsewhere: what is being read is let go (a helper
        // reading it now drops it when done).
        Asked.clear();
        const std::lock_guard<std::mutex> g(Lock);
        ToRead.clear();
        Unread.store(0, std::memory_order_relaxed);
        return false;
    }
    const std::shared_ptr<TAsk> ask = std::move(Asked.front());
    Asked.pop_front();
    {
        std::unique_lock<std::mutex> g(Lock);
        // Not taken up yet: the pass reads it itself rather than wait.
        if (!ToRead.empty() && ToRead.front() == ask) {
            ToRead.pop_front();
            Unread.store(ToRead.size(), std::memory_order_relaxed);
            g.unlock();
            Read(*ask);
        } else {
            Done.wait(g, [&ask] { return ask->Done; });
        }
    }
    piece = std::move(ask->Bytes);
    got = std::max<int64_t>(ask->Got, 0);
    whole = got == std::min(Piece, FileSize - pos);
    return true;
}

void TPiecesAhead::Stop()
{
    // Pieces already asked for are still read and can be taken.
    Stopped = true;
}

bool TPiecesAhead::ReadOne()
{
    std::shared_ptr<TAsk> ask;
    {
        const std::lock_guard<std::mutex> g(Lock);
        // Waiting() looks without the lock, so the piece it saw may be gone by now.
        if (ToRead.empty())
            return false;
        ask = std::move(ToRead.front());
        ToRead.pop_front();
        Unread.store(ToRead.size(), std::memory_order_relaxed);
    }
    Read(*ask);
    {
        const std::lock_guard<std::mutex> g(Lock);
        // Set under the lock, so that a waiting Take neither misses the wake-up nor sees Got
        // unfinished.
        ask->Done = true;
    }
    Done.notify_all();
    return true;
}

void TPiecesAhead::Read(TAsk &ask) const
{
    uint8_t *dest = ask.Bytes->data();
    const int64_t want = std::min(Piece, FileSize - ask.Pos);
    int64_t got = 0;
    while (got < want) {
        const int64_t r = Reads.ReadHeld(Fd, ask.Pos + got, dest + got, want - got);
        // Got then stays short of the piece, and Take reports it as not whole.
        if (r <= 0)
            break;
        got += r;
    }
    ask.Got = got;
}

} // namespace RawFormat
