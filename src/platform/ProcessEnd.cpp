#include "ProcessEnd.h"

#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VORN_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_LEAK_CHECK 1
#endif
#endif
#ifdef VORN_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace ProcessEnd {

namespace {

std::mutex &Lock()
{
    static std::mutex lock;
    return lock;
}

// Never destroyed: it must outlive every static that registers with it.
std::vector<std::function<void()>> &Cleanups()
{
    static auto *cleanups = new std::vector<std::function<void()>>;
    return *cleanups;
}

// The threads the system lists for this process that Qt named as a pool's.
std::vector<long> PooledThreads()
{
    std::vector<long> ids;
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return ids;
    while (const dirent *entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char name[32] = {};
        const ssize_t got = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        if (got > 0 && std::strncmp(name, "Thread (pooled)", 15) == 0)
            ids.push_back(std::atol(entry->d_name));
    }
    ::closedir(tasks);
    return ids;
}

bool HasLeft(long thread)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld", thread);
    return ::access(path, F_OK) != 0;
}

// Qt's shared pool keeps its threads a while after their work (the picture
// exports' makers, the image routines' helpers), and the application object
// ends them as it goes; a process whose application object lives to its end
// (a test program's) still has them, and one may leave, its time up, just as
// the process ends. They are ended here, and waited for until the system no
// longer lists them: the pool takes a thread for ended once its work is over,
// a little before the thread has left, and a thread leaving while a leak
// checker looks can bring the checker down. A thread of another pool that
// its owner still keeps is not this one's to end: it gets a short wait alone.
void EndSharedPool()
{
    const std::vector<long> pooled = PooledThreads();
    QThreadPool *pool = pooled.empty() ? nullptr : QThreadPool::globalInstance();
    if (!pool)
        return;
    pool->waitForDone();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (const long thread : pooled)
        while (!HasLeft(thread) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

void AtEnd(std::function<void()> cleanup)
{
    const std::lock_guard guard(Lock());
    Cleanups().push_back(std::move(cleanup));
}

void End(int exitCode)
{
    std::vector<std::function<void()>> cleanups;
    {
        const std::lock_guard guard(Lock());
        cleanups.swap(Cleanups());
    }
    for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it)
        (*it)();
    EndSharedPool();
    std::fflush(nullptr);
#ifdef VORN_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(exitCode);
}

} // namespace ProcessEnd
