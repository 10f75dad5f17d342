/*
 * Holds a thread at each of its system calls through a seccomp user-notification filter. Run
 * starts the thread, which puts the filter on itself and passes the listener descriptor back
 * through an atomic; the calling thread then receives each call, shows it to `at` and tells the
 * kernel to carry it out. The loop ends when the filtered thread is gone.
 */
#include "SyscallSteps.h"
#include "SeccompArch.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <thread>

namespace SyscallSteps {

namespace {

using SeccompArch::kArch;

// Apart from -1, which already means no filter, and from descriptors, which are never negative.
constexpr int kNotYet = -2;

// Every system call of the calling thread handed to the returned
// descriptor's holder; -1 where the system offers no such filter.
int HandCallsOver()
{
    if (kArch == 0)
        return -1;
    // On a match the jump skips one instruction, the ALLOW, and lands on USER_NOTIF; calls of
    // another architecture fall through to ALLOW and are not held.
    sock_filter f[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof f / sizeof f[0]), f};
    // Without this the kernel refuses a filter from an unprivileged thread. It comes before the
    // filter, so it is not held itself.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    return int(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

} // namespace

bool TouchesFiles(const TCall &call)
{
    switch (call.Nr) {
#ifdef __NR_open
    // Architectures without open lack these older calls too, so one check covers the group.
    case __NR_open:
    case __NR_creat:
    case __NR_stat:
    case __NR_lstat:
    case __NR_rename:
    case __NR_link:
    case __NR_unlink:
    case __NR_mkdir:
    case __NR_rmdir:
    case __NR_access:
    case __NR_readlink:
#endif
    case __NR_openat:
#ifdef __NR_openat2
    case __NR_openat2:
#endif
    case __NR_close:
    case __NR_read:
    case __NR_pread64:
    case __NR_write:
    case __NR_pwrite64:
    case __NR_lseek:
    case __NR_fstat:
    case __NR_newfstatat:
    case __NR_statx:
    case __NR_fcntl:
    case __NR_flock:
    case __NR_renameat:
    case __NR_renameat2:
    case __NR_linkat:
    case __NR_unlinkat:
    case __NR_mkdirat:
    case __NR_faccessat:
    case __NR_readlinkat:
    case __NR_getdents64:
    case __NR_fsync:
    case __NR_fdatasync:
    case __NR_ftruncate:
        return true;
    default:
        return false;
    }
}

int Run(const std::function<void()> &work, const std::function<void(int, const TCall &)> &at)
{
    // Handed over without a system call of the held thread's: a wake-up
    // through the kernel would itself wait for the one it wakes.
    std::atomic<int> listener{kNotYet};
    std::atomic<bool> worked{false};
    std::thread thread([&] {
        const int fd = HandCallsOver();
        listener.store(fd < 0 ? -1 : fd);
        if (fd >= 0) {
            work();
            // Calls after this point, such as those of the thread's exit, are still answered but
            // neither counted nor shown to `at`.
            worked.store(true);
        }
    });
    int fd;
    while ((fd = listener.load()) == kNotYet)
        std::this_thread::yield();
    int calls = 0;
    if (fd >= 0) {
        // Answers until no thread is left under the filter.
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (p.revents & POLLIN) {
                // Zeroed anew each time round, as the kernel rejects a notification buffer that is
                // not.
                seccomp_notif call {};
                if (::ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) {
                    // ENOENT means the held call went away before it was received, for example
                    // through a signal.
                    if (errno == EINTR || errno == ENOENT)
                        continue;
                    break;
                }
                if (!worked.load()) {
                    TCall held;
                    held.Nr = call.data.nr;
                    for (int i = 0; i < 6; ++i)
                        held.Args[i] = call.data.args[i];
                    at(calls++, held);
                }
                seccomp_notif_resp answer {};
                answer.id = call.id;
                answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
                ::ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &answer);
                continue;
            }
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
                break;
        }
        ::close(fd);
    }
    // Joined only after the listener is closed: a call still held after an early break then fails
    // instead of waiting forever.
    thread.join();
    return fd >= 0 ? calls : -1;
}

} // namespace SyscallSteps
