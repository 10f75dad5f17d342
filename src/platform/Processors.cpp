#include "Processors.h"

#include <sched.h>

#include <cerrno>
#include <thread>

namespace Processors {

namespace {

int AskSystem()
{
    // A set grown until the kernel takes it: machines with more processors
    // than the default set holds refuse a smaller one with EINVAL.
    for (int bits = CPU_SETSIZE; bits <= (1 << 16); bits *= 2) {
        cpu_set_t *set = CPU_ALLOC(bits);
        if (!set)
            break;
        const size_t size = CPU_ALLOC_SIZE(bits);
        CPU_ZERO_S(size, set);
        const bool got = sched_getaffinity(0, size, set) == 0;
        const int count = got ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got)
            return count;
        if (errno != EINVAL)
            break;
    }
    return int(std::thread::hardware_concurrency());
}

} // namespace

int Usable()
{
    static const int count = [] {
        const int n = AskSystem();
        return n > 0 ? n : 1;
    }();
    return count;
}

} // namespace Processors
