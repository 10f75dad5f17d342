#include "SequentialReads.h"

#include <fcntl.h>

namespace SequentialReads {

// Advice only: a file system that takes none reads as before, so a refusal
// is nothing to tell anybody.
void ReadingThrough(int fd)
{
    if (fd >= 0)
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void ReadingHereAndThere(int fd)
{
    if (fd >= 0)
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_NORMAL);
}

} // namespace SequentialReads
