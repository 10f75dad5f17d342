#include "RawDecodeThreads.h"

#include "platform/Processors.h"

#include <algorithm>
#include <system_error>

namespace RawFormat {

std::function<void(const void *, const std::function<bool()> &)> TDecodeThreads::WokenForTests;

TDecodeThreads::~TDecodeThreads()
{
    Close(true);
}

int TDecodeThreads::Cap()
{
    return std::clamp(Processors::Usable(), 2, 9) - 1;
}

void TDecodeThreads::Post(std::function<void()> job, bool first)
{
    {
        const std::lock_guard<std::mutex> g(Lock);
        if (first)
            Jobs.push_front(std::move(job));
        else
            Jobs.push_back(std::move(job));
        if (!Closing && int(Jobs.size()) > Idle && int(Threads.size()) < Cap()) {
            try {
                Threads.emplace_back([this] { Work(); });
            } catch (const std::system_error &) {
                // No thread to be had: the caller does the work.
            }
        }
    }
    Wake.notify_one();
}

bool TDecodeThreads::RunOne()
{
    std::function<void()> job;
    {
        const std::lock_guard<std::mutex> g(Lock);
        if (Jobs.empty())
            return false;
        job = std::move(Jobs.front());
        Jobs.pop_front();
    }
    job();
    return true;
}

void TDecodeThreads::Close(bool drop)
{
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard<std::mutex> g(Lock);
        Closing = true;
        if (drop)
            dropped.swap(Jobs);
    }
    Wake.notify_all();
    for (std::thread &t : Threads)
        t.join();
    Threads.clear();
}

void TDecodeThreads::Work()
{
    std::unique_lock<std::mutex> g(Lock);
    for (;;) {
        ++Idle;
        Wake.wait(g, [this] { return !Jobs.empty() || Closing; });
        --Idle;
        if (WokenForTests && !Closing) {
            g.unlock();
            WokenForTests(this, [this] {
                const std::lock_guard<std::mutex> held(Lock);
                return !Jobs.empty();
            });
            g.lock();
        }
        // The work it woke for may have been taken by another thread or by
        // the caller meanwhile: the thread waits for the next, and leaves
        // only once the pool closes.
        if (Jobs.empty()) {
            if (Closing)
                return;
            continue;
        }
        std::function<void()> job = std::move(Jobs.front());
        Jobs.pop_front();
        g.unlock();
        job();
        // What the work held goes before the lock is taken again.
        job = nullptr;
        g.lock();
    }
}

} // namespace RawFormat
