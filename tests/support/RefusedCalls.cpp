/*
 * Makes chosen system calls fail with a set errno by installing a seccomp filter, so that a
 * caller's error handling can be run without a special file system. Install builds the filter from
 * one block per requested refusal and puts it on the calling thread. Such a filter cannot be taken
 * off again, so Run installs it on a thread of its own that ends with the work.
 */
#include "RefusedCalls.h"
#include "SeccompArch.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <thread>
#include <vector>

namespace RefusedCalls {

namespace {

using SeccompArch::kArch;

// The low half of a call's argument: flags fit in it.
constexpr unsigned ArgLow(int i)
{
    // The filter loads 32-bit words, while each argument takes 64 bits; on a little-endian machine
    // the low half comes first.
    return unsigned(offsetof(seccomp_data, args) + sizeof(__u64) * unsigned(i));
}

} // namespace

bool Install(int refusals)
{
    if (kArch == 0)
        return false;
    std::vector<sock_filter> f;
    const sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    // Call numbers differ between architectures, so a call made under another one jumps to the
    // allow instead of being compared.
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
    f.push_back(allow);
    if (refusals & RenameFlags) {
        // renameat2(olddirfd, oldpath, newdirfd, newpath, flags): any flag → EINVAL.
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        // Jump counts are relative to the next instruction: another call skips the three that
        // follow. Flags of 0 skip only the return, leaving 0 in the accumulator, which is why each
        // later block loads the call number again.
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3));
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(4)));
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL));
    }
    if (refusals & HardLinks) {
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#ifdef __NR_link
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 1, 0));
#else
        // Without a plain link call this slot repeats linkat, so the block keeps its length and
        // the jump counts hold in both cases.
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0));
#endif
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    }
    if (refusals & Opens) {
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#ifdef __NR_open
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 1, 0));
#else
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0));
#endif
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 1));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES));
    }
    if (refusals & Modes) {
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        const unsigned calls[] = {
#ifdef __NR_chmod
            __NR_chmod,
#endif
            __NR_fchmod, __NR_fchmodat, __NR_utimensat,
#ifdef __NR_fchmodat2
            __NR_fchmodat2,
#endif
        };
        const unsigned count = unsigned(sizeof calls / sizeof calls[0]);
        // The list's length depends on the platform, so each jump to the errno return is computed.
        // With five calls the first skips 5 instructions and the last 1; when none matches, the
        // jump after the loop steps over the return.
        for (unsigned i = 0; i < count; ++i)
            f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i], __u8(count - i), 0));
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JA, 1, 0, 0));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
    }
    if (refusals & Unlinks) {
        f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#ifdef __NR_unlink
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unlink, 1, 0));
#else
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unlinkat, 1, 0));
#endif
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unlinkat, 0, 1));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOTCONN));
    }
    // A call that no block refused ends here; the kernel rejects a filter that does not end in a
    // return.
    f.push_back(allow);
    const sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
    // Without the no-new-privileges mark only a privileged thread may
    // install a filter.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool Run(int refusals, const std::function<void()> &work)
{
    bool ran = false;
    // The join below keeps the captured references valid and makes ran readable without a lock.
    // True means only that the filter was installed and work was called; work must report its own
    // outcome.
    std::thread thread([&] {
        if (Install(refusals)) {
            ran = true;
            work();
        }
    });
    thread.join();
    return ran;
}

} // namespace RefusedCalls
