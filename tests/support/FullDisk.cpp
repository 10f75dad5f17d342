#include "FullDisk.h"
#include "SeccompArch.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

namespace FullDisk {

namespace {

using SeccompArch::kArch;

// The system calls that put bytes somewhere, each with the argument that
// names where.
struct TWrite {
    unsigned Nr;
    int FdArg;
};

const std::vector<TWrite> &Writes()
{
    static const std::vector<TWrite> writes = {
        {__NR_write, 0},    {__NR_pwrite64, 0},  {__NR_writev, 0},          {__NR_pwritev, 0},
        {__NR_fallocate, 0}, {__NR_sendfile, 0}, {__NR_copy_file_range, 2},
#ifdef __NR_pwritev2
        {__NR_pwritev2, 0},
#endif
    };
    return writes;
}

// Returned where calls cannot be handed over: the filter refuses them all
// itself (a sanitizer's own probe of memory, written into a pipe, then fails
// too).
constexpr int kRefusedHere = -2;

// A filter for the calling thread: each of the calls above is handed to the
// thread that holds the returned descriptor to be answered; kRefusedHere,
// or -1 where the system offers no filter.
int HandWritesOver()
{
    if (kArch == 0)
        return -1;
    const unsigned n = unsigned(Writes().size());
    std::vector<sock_filter> f;
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // Each match jumps past the rest of the list and its "allow".
    for (unsigned i = 0; i < n; ++i)
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Writes()[i].Nr, (unsigned char)(n - i), 0));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    // The standard descriptors write on without a word.
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 2, 1, 0));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    const sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
    // Without the no-new-privileges mark only a privileged thread may
    // install a filter; the mark too stays on this thread alone.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    const int listener = int(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
    if (listener >= 0)
        return listener;
    f.back() = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSPC);
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0 ? kRefusedHere : -1;
}

// Whether the call writes to a file on a disk: a regular file (or a disk
// itself) at a descriptor other than the standard ones. Pipes, sockets and
// the like write on, as they do when a disk is full; so does the sanitizers'
// own probe of memory, which writes into a pipe.
bool ToADisk(const seccomp_notif &call)
{
    int fdArg = 0;
    for (const TWrite &w : Writes())
        if (int(w.Nr) == call.data.nr)
            fdArg = w.FdArg;
    const long long fd = (long long)call.data.args[fdArg];
    if (fd <= 2)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/fd/%lld", call.pid, fd);
    struct stat st {};
    if (::stat(path, &st) != 0)
        return true;
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
}

// Answers the calls handed over on `listener` (and then closes it and
// `done`) until no thread is left under the filter: writes to a disk are
// refused until `done` is signalled, once `work`'s thread has ended to its
// last destructor; then all write on. A thread that `work` started and left
// running keeps the filter it inherited, so its calls are answered as long
// as it lives.
void Answer(int listener, int done)
{
    bool refusing = true;
    for (;;) {
        pollfd p[2] = {{listener, POLLIN, 0}, {done, POLLIN, 0}};
        if (::poll(p, refusing ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (p[0].revents & POLLIN) {
            seccomp_notif call {};
            if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) {
                if (errno == EINTR || errno == ENOENT)
                    continue;
                break;
            }
            seccomp_notif_resp answer {};
            answer.id = call.id;
            if (refusing && ToADisk(call))
                answer.error = -ENOSPC;
            else
                answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            // A call whose thread has gone meanwhile is answered to nobody.
            ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
            continue;
        }
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            break;
        if (refusing && p[1].revents)
            refusing = false;
    }
    ::close(listener);
    ::close(done);
}

} // namespace

bool Run(const std::function<void()> &work)
{
    const int done = ::eventfd(0, EFD_CLOEXEC);
    if (done < 0)
        return false;
    bool ran = false;
    std::promise<int> handed;
    std::future<int> listener = handed.get_future();
    std::thread thread([&] {
        const int fd = HandWritesOver();
        handed.set_value(fd);
        if (fd >= 0 || fd == kRefusedHere) {
            ran = true;
            work();
        }
    });
    const int fd = listener.get();
    if (fd >= 0)
        std::thread([fd, done] { Answer(fd, done); }).detach();
    thread.join();
    if (fd >= 0)
        ::eventfd_write(done, 1);
    else
        ::close(done);
    return ran;
}

} // namespace FullDisk
