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
