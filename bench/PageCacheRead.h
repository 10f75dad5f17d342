#pragma once
// The yardstick the raw recording benchmarks report beside their own figures:
// reading the same file once from the page cache, as `cat` does (128 KiB
// reads into one buffer), inside the benchmark's own process.
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Seconds one read of the whole file took; aborts when it cannot be read.
inline double PageCacheReadSeconds(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    std::vector<char> buf(128 * 1024);
    const auto t0 = std::chrono::steady_clock::now();
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0)
            std::abort();
        if (n == 0)
            break;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::close(fd);
    return s;
}

// The best of a few reads: the first warms the cache, the rest measure it.
inline double BestPageCacheReadSeconds(const QString &path, int reads = 3)
{
    double best = PageCacheReadSeconds(path);
    for (int k = 0; k < reads; ++k)
        best = std::min(best, PageCacheReadSeconds(path));
    return best;
}
