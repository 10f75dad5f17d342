#pragma once
// A hand-driven clock for controls that take a TTimerSource: time moves only
// when a test calls Advance, and due timers fire in time order.
#include "Common/TimerSourceUnit.h"

#include <cstdint>
#include <vector>

class ManualTimerSource : public TTimerSource
{
public:
    std::unique_ptr<TButtonTimer> MakeTimer() override;
    // Moves the clock forward by ms, firing every timer that falls due on the way.
    void Advance(int64_t ms);
    int64_t Now() const { return m_now; }
    // Timer firings since the source was made.
    int64_t Fired() const { return m_fired; }

private:
    friend class ManualTimer;
    int64_t m_now = 0;
    int64_t m_fired = 0;
    std::vector<class ManualTimer *> m_timers;
};
