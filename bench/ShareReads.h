#pragma once
// A network share as the raw recording benchmarks see it: every request for
// bytes the machine does not hold yet waits `delay` for the server's answer
// (as NFS or SMB with the page cache on: what was read once is served
// locally after that). Beside it, the plain read of the same file through
// the same share, front to back in requests of a megabyte, for scale.
#include "fullecg/RawFileReads.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TShareReads : public TRawFileReads
{
public:
    TShareReads(int64_t fileSize, std::chrono::microseconds delay)
        : Delay(delay), Held(size_t(fileSize / kPage + 1), false)
    {
    }

    std::atomic<int64_t> Requests{0};
    std::atomic<int64_t> ServerRequests{0};

    int64_t ReadAt(int fd, int64_t pos, uint8_t *dest, int64_t count) override
    {
        ++Requests;
        if (Fetch(pos, count)) {
            ++ServerRequests;
            std::this_thread::sleep_for(Delay);
        }
        return TRawFileReads::ReadAt(fd, pos, dest, count);
    }

private:
    static constexpr int64_t kPage = 4096;

    // Whether the request needs the server: some of its bytes are not held yet.
    bool Fetch(int64_t pos, int64_t count)
    {
        const std::lock_guard<std::mutex> g(Lock);
        bool fetch = false;
        const size_t last = std::min(Held.size() - 1, size_t((pos + std::max<int64_t>(count, 1) - 1) / kPage));
        for (size_t p = size_t(pos / kPage); p <= last; ++p) {
            fetch = fetch || !Held[p];
            Held[p] = true;
        }
        return fetch;
    }

    std::chrono::microseconds Delay;
    std::mutex Lock;
    std::vector<bool> Held;
};

// Seconds a loop of 1 MiB reads takes through the whole file at `path`,
// each request through the reads that `through` makes for a file of its size.
template <class TMakeReads>
double ReadThroughSeconds(const QString &path, TMakeReads &&through)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    struct stat st{};
    ::fstat(fd, &st);
    const auto reads = through(int64_t(st.st_size));
    std::vector<uint8_t> buf(1 << 20);
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t pos = 0;;) {
        const int64_t n = reads->ReadAt(fd, pos, buf.data(), int64_t(buf.size()));
        if (n < 0)
            std::abort();
        if (n == 0)
            break;
        pos += n;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::close(fd);
    return s;
}

// Seconds one plain read of the whole file through a share that answers each
// request in `delay` takes.
inline double ShareReadSeconds(const QString &path, std::chrono::microseconds delay)
{
    return ReadThroughSeconds(path, [delay](int64_t size) { return std::make_unique<TShareReads>(size, delay); });
}
