// A file system of a chosen behaviour under a test program's own calls,
// loaded with LD_PRELOAD into a child the test starts: every call that
// changes a file in the watched folders is counted, and the program can be
// killed right before the K-th (as a crash, a kill or a power cut stops it
// at any step), or that call can fail with a chosen errno. The watched
// folders can also answer as a share without the rename flag, a stick
// without hard links or modes, or a read-only medium.
//
//   VORN_SHIM_WATCH      folders, separated by ':' (nothing else is touched)
//   VORN_SHIM_COUNT      a file the count of calls so far is written to
//   VORN_SHIM_KILL_AT    K: SIGKILL right before the K-th call
//   VORN_SHIM_FAIL_AT    K:errno: the K-th call fails so
//   VORN_SHIM_HOLD_AT    K:path: right before the K-th call, path + ".held"
//                        is made (holding the id of the thread held) and
//                        the call waits until path stands (a step made as
//                        slow as the test wants)
//   VORN_SHIM_NO_FLAGS   renameat2 with flags answers EINVAL
//   VORN_SHIM_NO_LINKS   link answers EPERM
//   VORN_SHIM_LINK_ERR   errno every link answers (ENOSPC, EEXIST)
//   VORN_SHIM_NO_MODES   chmod, fchmod and utimensat answer ENOSYS
//   VORN_SHIM_READONLY   every change in the first watched folder answers
//                        EROFS
//   VORN_SHIM_WRITES     a file the number of each call that writes bytes
//                        into a file of the first watched folder is added to
//   VORN_SHIM_WRITE_SIZES the same, each as "<call> <bytes asked to write>"
//   VORN_SHIM_CUT_SEED   S: where the K-th call (VORN_SHIM_KILL_AT) writes
//                        bytes, a part of them drawn from S goes in first
//                        (as the kernel ends a killed write part-way)
//   VORN_SHIM_NO_LOCKS   errno every open-file-description lock call
//                        (F_OFD_SETLK, F_OFD_SETLKW, F_OFD_GETLK) on a
//                        watched file answers (ENOLCK, EINVAL): a share
//                        mounted without locks
//   VORN_SHIM_NO_LOCKFILE errno a new file named ".….~lock" in a watched
//                        folder answers (EACCES, EROFS): a card's lock file
//                        that cannot be made, all else written as before
//
// Its own work goes to the kernel directly, never through itself.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

struct TShim {
    bool Ready = false;
    char Watch[8][4096] {};
    int Watches = 0;
    const char *CountFile = nullptr;
    const char *WritesFile = nullptr;
    const char *WriteSizesFile = nullptr;
    long KillAt = 0;
    long FailAt = 0;
    int FailErrno = 0;
    long HoldAt = 0;
    const char *HoldPath = nullptr;
    bool NoFlags = false;
    bool NoLinks = false;
    int LinkErr = 0;
    bool NoModes = false;
    bool ReadOnly = false;
    int NoLocks = 0;
    int NoLockFile = 0;
    unsigned long long CutSeed = 0;
    long Count = 0;
};

TShim &Shim()
{
    static TShim shim;
    if (!shim.Ready) {
        shim.Ready = true;
        if (const char *w = std::getenv("VORN_SHIM_WATCH")) {
            const char *p = w;
            while (*p && shim.Watches < 8) {
                const char *end = std::strchr(p, ':');
                const size_t n = end ? size_t(end - p) : std::strlen(p);
                if (n > 0 && n < 4095) {
                    std::memcpy(shim.Watch[shim.Watches], p, n);
                    shim.Watch[shim.Watches][n] = 0;
                    ++shim.Watches;
                }
                if (!end)
                    break;
                p = end + 1;
            }
        }
        shim.CountFile = std::getenv("VORN_SHIM_COUNT");
        shim.WritesFile = std::getenv("VORN_SHIM_WRITES");
        shim.WriteSizesFile = std::getenv("VORN_SHIM_WRITE_SIZES");
        if (const char *k = std::getenv("VORN_SHIM_KILL_AT"))
            shim.KillAt = std::atol(k);
        if (const char *f = std::getenv("VORN_SHIM_FAIL_AT")) {
            shim.FailAt = std::atol(f);
            if (const char *colon = std::strchr(f, ':'))
                shim.FailErrno = std::atoi(colon + 1);
        }
        if (const char *h = std::getenv("VORN_SHIM_HOLD_AT")) {
            shim.HoldAt = std::atol(h);
            if (const char *colon = std::strchr(h, ':'))
                shim.HoldPath = colon + 1;
        }
        shim.NoFlags = std::getenv("VORN_SHIM_NO_FLAGS") != nullptr;
        shim.NoLinks = std::getenv("VORN_SHIM_NO_LINKS") != nullptr;
        if (const char *l = std::getenv("VORN_SHIM_LINK_ERR"))
            shim.LinkErr = std::atoi(l);
        shim.NoModes = std::getenv("VORN_SHIM_NO_MODES") != nullptr;
        shim.ReadOnly = std::getenv("VORN_SHIM_READONLY") != nullptr;
        if (const char *l = std::getenv("VORN_SHIM_NO_LOCKS"))
            shim.NoLocks = std::atoi(l);
        if (const char *l = std::getenv("VORN_SHIM_NO_LOCKFILE"))
            shim.NoLockFile = std::atoi(l);
        if (const char *c = std::getenv("VORN_SHIM_CUT_SEED"))
            shim.CutSeed = std::strtoull(c, nullptr, 10);
    }
    return shim;
}

// The watched folder `path` is in: its index, or -1.
int Under(const char *path)
{
    TShim &s = Shim();
    for (int i = 0; i < s.Watches; ++i) {
        const size_t n = std::strlen(s.Watch[i]);
        if (std::strncmp(path, s.Watch[i], n) == 0 && (path[n] == '/' || path[n] == 0))
            return i;
    }
    return -1;
}

int FdUnder(int fd)
{
    if (Shim().Watches == 0 || fd < 0)
        return -1;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const long n = syscall(SYS_readlinkat, AT_FDCWD, link, path, sizeof path - 1);
    if (n <= 0)
        return -1;
    path[n] = 0;
    return Under(path);
}

int AtUnder(int dirfd, const char *name)
{
    if (Shim().Watches == 0 || !name)
        return -1;
    if (name[0] == '/')
        return Under(name);
    char base[4096];
    if (dirfd == AT_FDCWD) {
        if (syscall(SYS_getcwd, base, sizeof base) <= 0)
            return -1;
    } else {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const long n = syscall(SYS_readlinkat, AT_FDCWD, link, base, sizeof base - 1);
        if (n <= 0)
            return -1;
        base[n] = 0;
    }
    char whole[8192];
    std::snprintf(whole, sizeof whole, "%s/%s", base, name);
    return Under(whole);
}

// One call that changes a watched file: counted, and killed or failed as
// asked. 0 to go on, else the errno to answer.
int Changing(int watch)
{
    TShim &s = Shim();
    ++s.Count;
    if (s.CountFile) {
        const int fd = int(syscall(SYS_openat, AT_FDCWD, s.CountFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (fd >= 0) {
            char text[32];
            const int n = std::snprintf(text, sizeof text, "%ld\n", s.Count);
            syscall(SYS_write, fd, text, size_t(n));
            syscall(SYS_close, fd);
        }
    }
    if (s.KillAt > 0 && s.Count == s.KillAt)
        syscall(SYS_kill, syscall(SYS_getpid), SIGKILL);
    if (s.HoldAt > 0 && s.Count == s.HoldAt && s.HoldPath) {
        char held[4200];
        std::snprintf(held, sizeof held, "%s.held", s.HoldPath);
        const int fd = int(syscall(SYS_openat, AT_FDCWD, held, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        if (fd >= 0) {
            // The thread held, so that a test can tell the program's own
            // thread from a worker's.
            char tid[32];
            const int n = std::snprintf(tid, sizeof tid, "%ld\n", long(syscall(SYS_gettid)));
            syscall(SYS_write, fd, tid, size_t(n));
            syscall(SYS_close, fd);
        }
        struct stat st {};
        const struct timespec pause = {0, 5000000};
        while (syscall(SYS_newfstatat, AT_FDCWD, s.HoldPath, &st, 0) != 0)
            syscall(SYS_nanosleep, &pause, nullptr);
    }
    if (s.FailAt > 0 && s.Count == s.FailAt)
        return s.FailErrno;
    return s.ReadOnly && watch == 0 ? EROFS : 0;
}

// How many of a write's `size` bytes go in before its kill, when the next
// call is the one killed and a cut is asked for: some, never all (0 where
// the call is not to be cut).
size_t CutLength(int watch, size_t size)
{
    TShim &s = Shim();
    if (watch == 0 && s.WritesFile) {
        const int fd = int(syscall(SYS_openat, AT_FDCWD, s.WritesFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        if (fd >= 0) {
            char text[32];
            const int n = std::snprintf(text, sizeof text, "%ld\n", s.Count + 1);
            syscall(SYS_write, fd, text, size_t(n));
            syscall(SYS_close, fd);
        }
    }
    if (watch == 0 && s.WriteSizesFile) {
        const int fd =
            int(syscall(SYS_openat, AT_FDCWD, s.WriteSizesFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        if (fd >= 0) {
            char text[48];
            const int n = std::snprintf(text, sizeof text, "%ld %zu\n", s.Count + 1, size);
            syscall(SYS_write, fd, text, size_t(n));
            syscall(SYS_close, fd);
        }
    }
    if (s.CutSeed == 0 || s.KillAt <= 0 || s.Count + 1 != s.KillAt || size < 2)
        return 0;
    unsigned long long x = s.CutSeed * 0x9E3779B97F4A7C15ull + (unsigned long long)s.KillAt;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    return size_t(1 + x % (size - 1));
}

long Fail(int err)
{
    errno = err;
    return -1;
}

bool Creates(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0; }

// A card's lock file: ".<card>.~lock".
bool LockFileName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    const size_t n = std::strlen(name);
    constexpr char kTail[] = ".~lock";
    return name[0] == '.' && n > sizeof kTail && std::strcmp(name + n - (sizeof kTail - 1), kTail) == 0;
}

} // namespace

// The mode an open passes only with O_CREAT or O_TMPFILE.
#define TAKE_MODE(flags, mode)                                                                                       \
    mode_t mode = 0;                                                                                                 \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                           \
        va_list ap;                                                                                                  \
        va_start(ap, flags);                                                                                         \
        mode = mode_t(va_arg(ap, int));                                                                              \
        va_end(ap);                                                                                                  \
    }

extern "C" {

int openat(int dirfd, const char *path, int flags, ...)
{
    TAKE_MODE(flags, mode);
    if (const int at = Creates(flags) ? AtUnder(dirfd, path) : -1; at >= 0) {
        if (const int err = Changing(at))
            return int(Fail(err));
        if (Shim().NoLockFile && (flags & O_CREAT) && LockFileName(path))
            return int(Fail(Shim().NoLockFile));
    }
    return int(syscall(SYS_openat, dirfd, path, flags, mode));
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    TAKE_MODE(flags, mode);
    return openat(dirfd, path, flags, mode);
}

int open(const char *path, int flags, ...)
{
    TAKE_MODE(flags, mode);
    return openat(AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    TAKE_MODE(flags, mode);
    return openat(AT_FDCWD, path, flags, mode);
}

int creat(const char *path, mode_t mode) { return openat(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

ssize_t write(int fd, const void *data, size_t size)
{
    if (const int at = FdUnder(fd); at >= 0) {
        if (const size_t part = CutLength(at, size))
            syscall(SYS_write, fd, data, part);
        if (const int err = Changing(at))
            return Fail(err);
    }
    return syscall(SYS_write, fd, data, size);
}

ssize_t copy_file_range(int in, loff_t *inAt, int out, loff_t *outAt, size_t size, unsigned int flags)
{
    if (const int at = FdUnder(out); at >= 0) {
        if (const size_t part = CutLength(at, size))
            syscall(SYS_copy_file_range, in, inAt, out, outAt, part, flags);
        if (const int err = Changing(at))
            return Fail(err);
    }
    return syscall(SYS_copy_file_range, in, inAt, out, outAt, size, flags);
}

ssize_t pwrite(int fd, const void *data, size_t size, off_t at)
{
    if (const int watch = FdUnder(fd); watch >= 0) {
        if (const size_t part = CutLength(watch, size))
            syscall(SYS_pwrite64, fd, data, part, at);
        if (const int err = Changing(watch))
            return Fail(err);
    }
    return syscall(SYS_pwrite64, fd, data, size, at);
}

ssize_t pwrite64(int fd, const void *data, size_t size, off_t at) { return pwrite(fd, data, size, at); }

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    if (const int at = FdUnder(fd); at >= 0) {
        size_t total = 0;
        for (int i = 0; i < count; ++i)
            total += iov[i].iov_len;
        size_t part = CutLength(at, total);
        for (int i = 0; i < count && part > 0; ++i) {
            const size_t take = std::min(part, iov[i].iov_len);
            syscall(SYS_write, fd, iov[i].iov_base, take);
            part -= take;
        }
        if (const int err = Changing(at))
            return Fail(err);
    }
    return syscall(SYS_writev, fd, iov, count);
}

int ftruncate(int fd, off_t size)
{
    if (const int at = FdUnder(fd); at >= 0)
        if (const int err = Changing(at))
            return int(Fail(err));
    return int(syscall(SYS_ftruncate, fd, size));
}

int ftruncate64(int fd, off_t size) { return ftruncate(fd, size); }

int renameat2(int olddir, const char *from, int newdir, const char *to, unsigned int flags)
{
    if (const int at = std::max(AtUnder(olddir, from), AtUnder(newdir, to)); at >= 0) {
        if (flags != 0 && Shim().NoFlags)
            return int(Fail(EINVAL));
        if (const int err = Changing(at))
            return int(Fail(err));
    }
    return int(syscall(SYS_renameat2, olddir, from, newdir, to, flags));
}

int renameat(int olddir, const char *from, int newdir, const char *to) { return renameat2(olddir, from, newdir, to, 0); }

int rename(const char *from, const char *to) { return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0); }

int linkat(int olddir, const char *from, int newdir, const char *to, int flags)
{
    if (const int at = std::max(AtUnder(olddir, from), AtUnder(newdir, to)); at >= 0) {
        if (Shim().NoLinks)
            return int(Fail(EPERM));
        if (Shim().LinkErr)
            return int(Fail(Shim().LinkErr));
        if (const int err = Changing(at))
            return int(Fail(err));
    }
    return int(syscall(SYS_linkat, olddir, from, newdir, to, flags));
}

int link(const char *from, const char *to) { return linkat(AT_FDCWD, from, AT_FDCWD, to, 0); }

int unlinkat(int dir, const char *path, int flags)
{
    if (const int at = AtUnder(dir, path); at >= 0)
        if (const int err = Changing(at))
            return int(Fail(err));
    return int(syscall(SYS_unlinkat, dir, path, flags));
}

int unlink(const char *path) { return unlinkat(AT_FDCWD, path, 0); }

int rmdir(const char *path) { return unlinkat(AT_FDCWD, path, AT_REMOVEDIR); }

int mkdirat(int dir, const char *path, mode_t mode)
{
    if (const int at = AtUnder(dir, path); at >= 0)
        if (const int err = Changing(at))
            return int(Fail(err));
    return int(syscall(SYS_mkdirat, dir, path, mode));
}

int mkdir(const char *path, mode_t mode) { return mkdirat(AT_FDCWD, path, mode); }

int fchmod(int fd, mode_t mode)
{
    if (const int at = FdUnder(fd); at >= 0) {
        if (Shim().NoModes)
            return int(Fail(ENOSYS));
        if (const int err = Changing(at))
            return int(Fail(err));
    }
    return int(syscall(SYS_fchmod, fd, mode));
}

int fchmodat(int dir, const char *path, mode_t mode, int flags)
{
    if (const int at = AtUnder(dir, path); at >= 0) {
        if (Shim().NoModes)
            return int(Fail(ENOSYS));
        if (const int err = Changing(at))
            return int(Fail(err));
    }
    (void)flags;
    return int(syscall(SYS_fchmodat, dir, path, mode));
}

int chmod(const char *path, mode_t mode) { return fchmodat(AT_FDCWD, path, mode, 0); }

namespace {

int ChangeTimes(int dir, const char *path, const struct timespec *times, int flags)
{
    if (const int at = path ? AtUnder(dir, path) : FdUnder(dir); at >= 0) {
        if (Shim().NoModes)
            return int(Fail(ENOSYS));
        if (const int err = Changing(at))
            return int(Fail(err));
    }
    return int(syscall(SYS_utimensat, dir, path, times, flags));
}

} // namespace

int utimensat(int dir, const char *path, const struct timespec times[2], int flags)
{
    return ChangeTimes(dir, path, times, flags);
}

int futimens(int fd, const struct timespec times[2]) { return ChangeTimes(fd, nullptr, times, 0); }

// Every command goes to the kernel as asked; only the open-file-description
// locks of a watched file answer as a medium without locks does.
int fcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if ((cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW || cmd == F_OFD_GETLK) && Shim().NoLocks && FdUnder(fd) >= 0)
        return int(Fail(Shim().NoLocks));
    return int(syscall(SYS_fcntl, fd, cmd, arg));
}

int fcntl64(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    return fcntl(fd, cmd, arg);
}

} // extern "C"
