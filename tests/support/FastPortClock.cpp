#include "FastPortClock.h"

#include <algorithm>
#include <thread>

FastPortClock::FastPortClock(std::chrono::milliseconds step, std::chrono::microseconds realSlice, int scale)
    : m_start(std::chrono::steady_clock::now())
    , m_step(step)
    , m_realSlice(realSlice)
    , m_scale(scale)
{
}

TPortClock::time_point FastPortClock::Now() const
{
    return m_start + std::chrono::microseconds(m_offsetUs.load());
}

void FastPortClock::Advance(std::chrono::milliseconds d)
{
    m_offsetUs += std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

std::chrono::milliseconds FastPortClock::Elapsed() const
{
    return std::chrono::milliseconds(m_offsetUs.load() / 1000);
}

bool FastPortClock::Held()
{
    if (!m_busy || !m_busy()) {
        m_heldWaits = 0;
        return false;
    }
    // A device busy past the limit is stuck: the clock runs on until it is
    // seen idle again, so that every deadline passes and the test ends.
    if (m_heldWaits >= kMaxHeldWaits)
        return false;
    ++m_heldWaits;
    return true;
}

void FastPortClock::Sleep(std::chrono::milliseconds d)
{
    std::this_thread::sleep_for(std::min<std::chrono::microseconds>(m_realSlice, d));
    if (!Held())
        Advance(d * m_scale);
}

void FastPortClock::WaitUntil(std::condition_variable &cv, std::unique_lock<std::mutex> &lock, time_point deadline)
{
    const auto now = Now();
    if (deadline <= now)
        return;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
    const auto woke = cv.wait_for(lock, std::min(m_realSlice, left));
    // Time moves only when nothing arrived, so data already on its way is
    // seen before a deadline the clock would otherwise rush past.
    if (woke == std::cv_status::timeout && !Held())
        Advance(std::chrono::duration_cast<std::chrono::milliseconds>(std::min<std::chrono::microseconds>(left, m_step)) +
                std::chrono::milliseconds(left < m_step ? 1 : 0));
}
