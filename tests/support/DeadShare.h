#pragma once
// A share whose server stopped (TSlowShare::Stop): every look-up under it
// waits, as on a hard-mounted share that went away. What a test of the
// window needs around one: the threads waiting on it, and a rescue for a
// window that waits on it itself.
#include "../../bench/SlowShareMount.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/syscall.h>

namespace DeadShare {

// Threads of this process waiting in a look-up of a path or a listing.
inline int ThreadsInALookUp()
{
    const QList<long> calls = {
        SYS_statx, SYS_newfstatat, SYS_openat, SYS_getdents64, SYS_faccessat, SYS_readlinkat, SYS_statfs,
        SYS_getxattr, SYS_lgetxattr,
#ifdef SYS_faccessat2
        SYS_faccessat2,
#endif
#ifdef SYS_openat2
        SYS_openat2,
#endif
#ifdef SYS_stat
        SYS_stat, SYS_lstat, SYS_access, SYS_readlink,
#endif
    };
    int n = 0;
    for (const QString &t : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(t));
        if (!call.open(QIODevice::ReadOnly))
            continue;
        bool number = false;
        const long nr = call.readAll().split(' ').value(0).toLong(&number);
        if (number && calls.contains(nr))
            ++n;
    }
    return n;
}

// Should the window's thread itself wait on the stopped share, nobody is
// left to say so: after a generous time the share is let go on, and the
// test learns that it had to be.
class TRescue
{
public:
    explicit TRescue(TSlowShare &share)
        : Thread([this, &share] {
              std::unique_lock<std::mutex> g(Lock);
              if (!Told.wait_for(g, std::chrono::seconds(30), [this] { return Done; })) {
                  Rescued = true;
                  share.Resume();
              }
          })
    {
    }
    ~TRescue() { Stop(); }

    // Whether the window got here without the share being let go on.
    bool WindowAnswered()
    {
        Stop();
        return !Rescued;
    }

private:
    void Stop()
    {
        {
            const std::lock_guard<std::mutex> g(Lock);
            Done = true;
        }
        Told.notify_all();
        if (Thread.joinable())
            Thread.join();
    }

    std::mutex Lock;
    std::condition_variable Told;
    bool Done = false;
    std::atomic<bool> Rescued{false};
    std::thread Thread;
};

} // namespace DeadShare
