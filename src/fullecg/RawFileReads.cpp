#include "RawFileReads.h"

#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>

int64_t TRawFileReads::ReadAt(int fd, int64_t pos, uint8_t *dest, int64_t count)
{
    for (;;) {
        const ssize_t r = ::pread(fd, dest, static_cast<size_t>(count), static_cast<off_t>(pos));
        if (r < 0 && errno == EINTR)
            continue;
        return r;
    }
}

int64_t TRawFileReads::ReadFull(int fd, int64_t pos, uint8_t *dest, int64_t count, int *error)
{
    int64_t done = 0;
    if (error)
        *error = 0;
    while (done < count) {
        const int64_t r = ReadAt(fd, pos + done, dest + done, count - done);
        if (r < 0 && error)
            *error = errno != 0 ? errno : EIO;
        if (r <= 0)
            break;
        done += r;
    }
    return done;
}

int64_t TRawFileReads::ReadHeld(int, int64_t, uint8_t *, int64_t)
{
    return -1;
}

namespace {

// The file itself: what is in memory already can be asked for alone.
class TPlainReads final : public TRawFileReads
{
public:
    int64_t ReadHeld(int fd, int64_t pos, uint8_t *dest, int64_t count) override
    {
        iovec v{dest, static_cast<size_t>(count)};
        for (;;) {
            const ssize_t r = ::preadv2(fd, &v, 1, static_cast<off_t>(pos), RWF_NOWAIT);
            if (r < 0 && errno == EINTR)
                continue;
            return r;
        }
    }
};

} // namespace

TRawFileReads &TRawFileReads::Plain()
{
    // Holds nothing: the threads that read a recording may share it. Never
    // destroyed, as an open stuck in a read outlives the program's exit.
    static TRawFileReads *plain = new TPlainReads;
    return *plain;
}

void TFileDescriptor::Close()
{
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
}
