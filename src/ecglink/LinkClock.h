#pragma once
// Time as the recorder links see it: deadlines and the fixed pauses of the
// protocols. The program uses the wall clock; tests drive a clock by hand so
// that no test sleeps through a recorder's time-out.
#include <cstdint>

class TLinkClock
{
public:
    virtual ~TLinkClock() = default;
    virtual int64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

// Monotonic milliseconds and a real sleep of the calling thread.
TLinkClock &SystemLinkClock();
