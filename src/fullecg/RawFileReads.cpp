#include "RawFileReads.h"

#include <cerrno>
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

TRawFileReads &TRawFileReads::Plain()
{
    // Holds nothing: the threads that read a recording may share it. Never
    // destroyed, as an open stuck in a read outlives the program's exit.
    static TRawFileReads *plain = new TRawFileReads;
    return *plain;
}

void TFileDescriptor::Close()
{
    if (Fd >= 0)
        ::close(Fd);
    Fd = -1;
}
