#pragma once
// A piece of work taken one system call at a time, so that a test can put
// another party's action at each point between its calls for certain,
// instead of starting both at once and hoping the two meet there. `work`
// runs on a thread of its own; each of its system calls waits, before the
// kernel carries it out, until `at(n)` has returned on the calling thread
// (n counts the calls of `work` from 0). A seccomp filter hands the calls
// over; it belongs to that thread alone and ends with it.
//
// `at` runs while `work` is held in the middle of whatever it does: it must
// not wait for anything `work` may hold (no allocation, no lock, no stream);
// plain system calls on prepared data only.
#include <cstdint>
#include <functional>

namespace SyscallSteps {

struct TCall {
    long Nr = -1; // as in <sys/syscall.h>
    uint64_t Args[6] = {};
};

// Whether the call names, opens, looks at, reads, writes or closes a file:
// a point where another party's action on a file can matter. Memory,
// threads, signals, clocks and sleeps are not (their number may vary with
// time and the heap).
bool TouchesFiles(const TCall &call);

// `at(n, call)` for each call of `work` while it waits (n from 0); the
// number of system calls `work` made, or -1 (without running it) where the
// system offers no way to hold them.
int Run(const std::function<void()> &work, const std::function<void(int, const TCall &)> &at);

} // namespace SyscallSteps
