#pragma once
// Resident set size of the benchmark's own process, for the memory a benchmark holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

inline int64_t StatusBytes(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    int64_t kb = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0)
            kb = std::atoll(line + n);
    std::fclose(f);
    return kb * 1024;
}

inline int64_t ResidentBytes()
{
    return StatusBytes("VmRSS:");
}

// The most the process has held since it started or since the last
// ResetPeakResident.
inline int64_t PeakResidentBytes()
{
    return StatusBytes("VmHWM:");
}

// Starts a new peak from what the process holds now.
inline void ResetPeakResident()
{
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}
