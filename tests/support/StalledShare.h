#pragma once
// A network share that stops answering, for the raw recording's open: every
// request for bytes at or past `From` waits until the test lets the share go
// on. A share that goes away while a recording is shown. And a way to act on
// the GUI thread from inside the loop that runs while such an open waits.
#include "fullecg/RawFileReads.h"

#include <QTimer>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>

class TStalledShare : public TRawFileReads
{
public:
    explicit TStalledShare(int64_t from) : From(from) {}
    // A request is waiting.
    std::atomic<bool> Stalled{false};

    int64_t ReadAt(int fd, int64_t pos, uint8_t *dest, int64_t count) override
    {
        if (pos >= From) {
            std::unique_lock<std::mutex> g(Lock);
            Stalled = true;
            Going.wait(g, [this] { return Released; });
        }
        return TRawFileReads::ReadAt(fd, pos, dest, count);
    }

    void Release()
    {
        const std::lock_guard<std::mutex> g(Lock);
        Released = true;
        Going.notify_all();
    }

private:
    int64_t From;
    std::mutex Lock;
    std::condition_variable Going;
    bool Released = false;
};

// A share that goes away and comes back: while `Error` is set, every request
// fails with it (as reads on a lost NFS or SMB mount fail with EIO, ESTALE or
// ENOTCONN); set back to 0, the share answers again.
class TGoneShare : public TRawFileReads
{
public:
    std::atomic<int> Error{0};

    int64_t ReadAt(int fd, int64_t pos, uint8_t *dest, int64_t count) override
    {
        if (const int e = Error.load()) {
            errno = e;
            return -1;
        }
        return TRawFileReads::ReadAt(fd, pos, dest, count);
    }
};

namespace StalledShare {

// Runs `act` on the GUI thread once `ready` holds, looking every few
// milliseconds from inside whatever loop runs then; calls `giveUp` instead
// when it never holds, so that a failing test ends.
inline void WhenReady(std::function<bool()> ready, std::function<void()> act, std::function<void()> giveUp,
                      int attempts = 4000)
{
    QTimer::singleShot(5, [=] {
        if (ready())
            act();
        else if (attempts > 0)
            WhenReady(ready, act, giveUp, attempts - 1);
        else
            giveUp();
    });
}

} // namespace StalledShare
