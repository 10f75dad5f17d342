#pragma once
// A disk that fills: while it lives, no file of this process may grow past
// `bytes`. A write beyond fails with EFBIG instead of stopping the process
// with SIGXFSZ, as a write to a full disk fails with ENOSPC; no mount and no
// privileges are needed, so it works in any container.
#include <csignal>
#include <sys/resource.h>

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        OldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &Old);
        rlimit limited = Old;
        limited.rlim_cur = bytes;
        Set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &Old);
        std::signal(SIGXFSZ, OldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;
    bool Set = false;

private:
    rlimit Old{};
    void (*OldHandler)(int) = nullptr;
};
