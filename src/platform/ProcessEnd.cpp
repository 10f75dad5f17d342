#include "ProcessEnd.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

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
    std::fflush(nullptr);
#ifdef VORN_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(exitCode);
}

} // namespace ProcessEnd
