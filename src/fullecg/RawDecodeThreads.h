#pragma once
// The threads that decode a recording's overview beside the thread that
// walks the file (the load's index pass, or PrepareView's pass). A thread is
// started as work comes while none is free, up to one per processor besides
// the caller's, and stays until the pool closes: work handed over never
// waits for a thread that has left. The caller does waiting work itself
// rather than wait for a thread, so the work gets done whatever the threads
// are doing.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace RawFormat {

class TDecodeThreads
{
public:
    TDecodeThreads() = default;
    // Closes the pool, dropping the work that waits.
    ~TDecodeThreads();
    TDecodeThreads(const TDecodeThreads &) = delete;
    TDecodeThreads &operator=(const TDecodeThreads &) = delete;

    // The most threads a pool starts: the processors less the caller's, 1 to 8.
    static int Cap();

    // `job` is done by a thread of the pool; with `first`, before the work
    // that waits already.
    void Post(std::function<void()> job, bool first = false);
    // Does the work that waits first here; false when none waits.
    bool RunOne();
    // No more work comes: the threads end once the work they do is done,
    // after the work that waits, or with `drop` dropping it.
    void Close(bool drop);

    // Tests only: called by a thread of `pool` each time it wakes for work
    // while the pool is open, with no lock held, before it looks for the
    // work; `workWaits` tells whether work waits for a thread then. Set
    // while no pool works.
    static std::function<void(const void *pool, const std::function<bool()> &workWaits)> WokenForTests;

private:
    void Work();

    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<std::function<void()>> Jobs;
    std::vector<std::thread> Threads;
    int Idle = 0;
    bool Closing = false;
};

} // namespace RawFormat
