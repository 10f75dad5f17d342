#include "FullDisk.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <thread>
#include <vector>

namespace FullDisk {

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

// A seccomp filter for the calling thread: the system calls that put bytes
// into a file, on a descriptor above 2, return ENOSPC.
bool RefuseWrites()
{
    if (kArch == 0)
        return false;
    const unsigned writes[] = {
        __NR_write, __NR_pwrite64, __NR_writev, __NR_pwritev, __NR_fallocate, __NR_sendfile, __NR_copy_file_range,
#ifdef __NR_pwritev2
        __NR_pwritev2,
#endif
    };
    const unsigned n = sizeof writes / sizeof writes[0];
    std::vector<sock_filter> f;
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    // Each match jumps to the descriptor check after the list and the
    // "allow" that ends it.
    for (unsigned i = 0; i < n; ++i)
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, writes[i], (unsigned char)(n - i), 0));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 2, 0, 1));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSPC));
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
    // Without the no-new-privileges mark only a privileged thread may
    // install a filter; the mark too stays on this thread alone.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

} // namespace

bool Run(const std::function<void()> &work)
{
    bool ran = false;
    std::thread thread([&] {
        if (RefuseWrites()) {
            ran = true;
            work();
        }
    });
    thread.join();
    return ran;
}

} // namespace FullDisk
