#pragma once
// A folder made read-only with chmod stops every user but root: root's
// capabilities pass over the permission bits. Tests that need a folder the
// program cannot write in (and run as root in CI) hold the calling thread to
// the bits while this object lives: the capabilities that override them
// leave the thread's effective set and come back at its end (they stay
// permitted, so the thread may raise them again). For any other user the
// bits apply already and nothing changes. Only the calling thread is
// affected; what the test drives must run on it.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class TPermissionBitsApply {
public:
    TPermissionBitsApply()
    {
        if (::geteuid() != 0 || !Get(Saved))
            return;
        __user_cap_data_struct reduced[2] = {Saved[0], Saved[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        Changed = Set(reduced);
    }
    ~TPermissionBitsApply()
    {
        if (Changed)
            Set(Saved);
    }
    TPermissionBitsApply(const TPermissionBitsApply &) = delete;
    TPermissionBitsApply &operator=(const TPermissionBitsApply &) = delete;

    // False when root's override could not be set aside (the test then
    // cannot show a refused write).
    bool Applies() const { return ::geteuid() != 0 || Changed; }

private:
    static bool Get(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capget, &header, data) == 0;
    }
    static bool Set(__user_cap_data_struct (&data)[2])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    __user_cap_data_struct Saved[2] = {};
    bool Changed = false;
};
