#pragma once
// A file system that refuses what some file systems refuse, for one piece of
// work, whatever file system the test runs on: the kernel answers the
// system calls as a network share (NFS, sshfs, a FUSE mount) or a FAT
// stick answers them. A seccomp filter does it; it belongs to the thread
// that installs it and the threads that thread starts afterwards, and can
// never be taken back, so a test that needs it on the window's own thread
// runs in a child process of its own (ChildProcess::RunTest).
#include <functional>

namespace RefusedCalls {

enum TRefusal {
    // A rename told not to replace (renameat2 with RENAME_NOREPLACE)
    // answers EINVAL, as on NFS and sshfs; a plain rename goes on.
    RenameFlags = 1,
    // Hard links answer EPERM, as on a FAT stick.
    HardLinks = 2,
    // Every file opened answers EACCES, as a file another account keeps
    // for itself does (the tests run as root, whom permissions do not stop).
    Opens = 4,
    // Modes and times cannot be set (chmod, fchmod, utimensat answer
    // ENOSYS), as on a FAT or exFAT stick mounted through FUSE.
    Modes = 8,
    // Removals answer ENOTCONN, as on a share whose connection was lost.
    Unlinks = 16,
};

// Installs the refusals on the calling thread (and those it starts later);
// false where the system offers no way to.
bool Install(int refusals);

// Runs `work` on a thread of its own with the refusals and waits for it;
// false (without running it) where they cannot be installed.
bool Run(int refusals, const std::function<void()> &work);

} // namespace RefusedCalls
