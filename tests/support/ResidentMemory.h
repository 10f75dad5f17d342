#pragma once
// Resident set size of the own process, for the memory a benchmark or a
// test holds, and its peak since the last reset.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Under AddressSanitizer the process's memory holds the sanitizer's own as
// well: the shadow of every block, the red zones around it and the freed
// blocks it keeps back to catch late uses. A bound on what the program holds
// is checked where the allocator is the program's own.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizersAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizersAllocator = true;
#else
inline constexpr bool kSanitizersAllocator = false;
#endif
#else
inline constexpr bool kSanitizersAllocator = false;
#endif
inline constexpr const char *kSanitizersAllocatorText =
    "memory bound not checked: under AddressSanitizer the sanitizer's own memory counts in the process's";

// A "Key:  N kB" line of /proc/self/status, in bytes.
inline int64_t ProcStatusBytes(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    int64_t kb = 0;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, length) == 0)
            kb = std::atoll(line + length);
    std::fclose(f);
    return kb * 1024;
}

inline int64_t ResidentBytes()
{
    return ProcStatusBytes("VmRSS:");
}

// The kernel keeps the peak as VmHWM; writing 5 to clear_refs starts it
// again from the present size.
inline void ResetPeakResident()
{
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

inline int64_t PeakResidentBytes()
{
    return ProcStatusBytes("VmHWM:");
}
