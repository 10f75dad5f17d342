/*
 * Gives the recorder links real time: one timer, started at the first request and shared by all
 * callers, and a sleep that skips non-positive pauses.
 */
#include "LinkClock.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

class TSystemLinkClock : public TLinkClock
{
public:
    TSystemLinkClock() { m_timer.start(); }
    int64_t NowMs() override { return m_timer.elapsed(); }
    void SleepMs(int ms) override
    {
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }

private:
    QElapsedTimer m_timer;
};

} // namespace

TLinkClock &SystemLinkClock()
{
    static TSystemLinkClock clock;
    return clock;
}
