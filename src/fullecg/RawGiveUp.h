#pragma once
// An open given up while its pass over the file waits in a read (a share
// that stopped answering mid-file) lets go of what it holds at once: its
// decoding threads, the overview built so far, the pieces it read and its
// index. Only the thread in the read waits for the share, with the piece
// the read fills. When that read returns at last, the pass stops right
// there and touches nothing it held.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

class TRawGiveUp
{
public:
    TRawGiveUp() = default;
    TRawGiveUp(const TRawGiveUp &) = delete;
    TRawGiveUp &operator=(const TRawGiveUp &) = delete;

    // Set once the open is given up.
    const std::atomic<bool> &Flag() const { return GivenUp; }
    bool IsGivenUp() const { return GivenUp.load(); }

    // Gives the open up. Where its pass waits in a read, what it holds is let
    // go of on a thread of its own: the decoding threads end their current
    // run first, which the caller (the window) does not wait for.
    static void GiveUp(const std::shared_ptr<TRawGiveUp> &self);

    // Something the pass holds that may go while it waits in a read; held
    // from construction to destruction, on the pass's thread. With no
    // give-up (nullptr), nothing.
    class THolding
    {
    public:
        THolding(TRawGiveUp *owner, std::function<void()> release);
        ~THolding();
        THolding(const THolding &) = delete;
        THolding &operator=(const THolding &) = delete;

    private:
        TRawGiveUp *Owner;
        std::list<std::function<void()>>::iterator Entry;
    };

    // A request of the pass to the file, on the pass's thread: what the pass
    // holds may go meanwhile. Fails the load (RawFormat::TRawFailure) when
    // the open was given up before the request or while it waited.
    int64_t Read(const std::function<int64_t()> &request);

private:
    void Release();

    std::atomic<bool> GivenUp{false};
    std::mutex Lock;
    // The latest first: what was taken last goes first.
    std::list<std::function<void()>> Holdings;
    bool InRead = false;
};
