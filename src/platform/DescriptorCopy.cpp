#include "DescriptorCopy.h"

#include "SequentialReads.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace DescriptorCopy {

namespace {

int64_t PlainRead(int fd, int64_t pos, uint8_t *dest, int64_t count)
{
    for (;;) {
        const ssize_t n = ::pread(fd, dest, size_t(count), off_t(pos));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

int WriteAll(int out, const uint8_t *data, int64_t size)
{
    for (int64_t done = 0; done < size;) {
        const ssize_t w = ::write(out, data + done, size_t(size - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return w < 0 ? errno : ENOSPC;
        done += w;
    }
    return 0;
}

// The kernel copies from file to file itself, without the bytes passing
// through the program (a share may even copy on the server): piece by
// piece, so that the progress is told and the copy can be stopped. False
// when it cannot copy these two files at all (nothing was written then).
bool KernelCopy(int in, int out, int64_t total, const THooks &hooks, int &err)
{
    loff_t at = 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, &at, out, nullptr, size_t(SequentialReads::kPiece), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (at == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
                            || errno == EBADF))
                return false;
            err = errno;
            return true;
        }
        if (n == 0) {
            err = 0;
            return true;
        }
        if (hooks.GoOn && !hooks.GoOn(int64_t(at), total)) {
            err = ECANCELED;
            return true;
        }
    }
}

} // namespace

int Copy(int in, int out, const THooks &hooks)
{
    struct stat st {};
    const int64_t total = ::fstat(in, &st) == 0 ? int64_t(st.st_size) : 0;
    int kernelErr = 0;
    if (!hooks.Read && KernelCopy(in, out, total, hooks, kernelErr))
        return kernelErr;
    // A large file in large pieces, a small one in one piece of its size.
    std::vector<uint8_t> buffer(size_t(std::clamp<int64_t>(total + 1, 1 << 16, SequentialReads::kPiece)));
    SequentialReads::ReadingThrough(in);
    int err = 0;
    for (int64_t at = 0;;) {
        const int64_t n = hooks.Read ? hooks.Read(in, at, buffer.data(), int64_t(buffer.size()))
                                     : PlainRead(in, at, buffer.data(), int64_t(buffer.size()));
        if (n < 0) {
            err = errno ? errno : EIO;
            break;
        }
        if (n == 0)
            break;
        if ((err = WriteAll(out, buffer.data(), n)) != 0)
            break;
        at += n;
        if (hooks.GoOn && !hooks.GoOn(at, total)) {
            err = ECANCELED;
            break;
        }
    }
    SequentialReads::ReadingHereAndThere(in);
    return err;
}

} // namespace DescriptorCopy
