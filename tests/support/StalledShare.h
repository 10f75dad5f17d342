#pragma once
// A network share that stops answering, for the raw recording's open: every
// request for bytes at or past `From` waits until the test lets the share go
// on. A share that goes away while a recording is shown. And a way to act on
// the GUI thread from inside the loop that runs while such an open waits.
// A file whose very opening waits, wherever it is opened from.
#include "fullecg/RawFileReads.h"

#include <QFile>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TStalledShare : public TRawFileReads
{
public:
    explicit TStalledShare(int64_t from) : From(from) {}
    // A request is waiting.
    std::atomic<bool> Stalled{false};
    // Requests waiting now.
    std::atomic<int> Waiting{0};

    int64_t ReadAt(int fd, int64_t pos, uint8_t *dest, int64_t count) override
    {
        if (pos >= From) {
            std::unique_lock<std::mutex> g(Lock);
            Stalled = true;
            ++Waiting;
            Going.wait(g, [this] { return Released; });
            --Waiting;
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

// A file that does not answer at all, whoever opens it and however: a
// named pipe nobody writes to, whose opening for reading waits until a
// writer comes (as the first request to a share that stopped waits). Should
// the window's own thread wait on it, nobody would be left to say so: a
// watcher lets it go on when the window has not told it answered within a
// generous time, so that a failing test ends. Release lets every opening of
// it go on (reading it then fails at once).
class TStalledPipe
{
public:
    explicit TStalledPipe(const QString &path)
        : Made(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0), Path(path), Watcher([this] {
              std::unique_lock<std::mutex> g(Lock);
              if (!Told.wait_for(g, std::chrono::seconds(30), [this] { return Answer || Ended; }))
                  Open();
          })
    {
    }
    ~TStalledPipe()
    {
        {
            const std::lock_guard<std::mutex> g(Lock);
            Ended = true;
        }
        Told.notify_all();
        Watcher.join();
        if (Writer >= 0)
            ::close(Writer);
        QFile::remove(Path);
    }
    TStalledPipe(const TStalledPipe &) = delete;
    TStalledPipe &operator=(const TStalledPipe &) = delete;

    const bool Made;

    // The window answers: whether the pipe still held its reader then.
    bool Answered()
    {
        bool held = false;
        {
            const std::lock_guard<std::mutex> g(Lock);
            Answer = true;
            held = Writer < 0;
        }
        Told.notify_all();
        return held;
    }
    void Release()
    {
        const std::lock_guard<std::mutex> g(Lock);
        Open();
    }

private:
    // A writer of its own: readers' openings go on, and their reads fail.
    void Open()
    {
        if (Writer < 0)
            Writer = ::open(QFile::encodeName(Path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }

    const QString Path;
    std::mutex Lock;
    std::condition_variable Told;
    bool Answer = false;
    bool Ended = false;
    int Writer = -1;
    std::thread Watcher;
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
