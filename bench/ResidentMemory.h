#pragma once
// Resident set size of the benchmark's own process, for the memory a benchmark holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

inline int64_t ResidentBytes()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    int64_t kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kb = std::atoll(line + 6);
    std::fclose(f);
    return kb * 1024;
}
