#include "DescriptorCopy.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace DescriptorCopy {

int Copy(int in, int out)
{
    std::vector<char> buffer(1 << 20);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(in, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return w < 0 ? errno : ENOSPC;
            done += w;
        }
        at += n;
    }
}

} // namespace DescriptorCopy
