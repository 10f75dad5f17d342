/*
 * Keeps a clock that Advance moves, with each timer entering itself in the source's list when made
 * and leaving it when destroyed, so the source has to outlive its timers.
 */
#include "ManualTimerSource.h"

#include <algorithm>

class ManualTimer : public TButtonTimer
{
public:
    explicit ManualTimer(ManualTimerSource *source) : m_source(source)
    {
        source->m_timers.push_back(this);
    }
    ~ManualTimer() override
    {
        auto &v = m_source->m_timers;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    void Start(int ms) override
    {
        if (ms <= 0) {
            m_active = false;
            return;
        }
        m_interval = ms;
        m_due = m_source->m_now + m_interval;
        m_active = true;
    }
    void Stop() override { m_active = false; }
    bool Active() const override { return m_active; }

    ManualTimerSource *m_source;
    int64_t m_interval = 1;
    int64_t m_due = 0;
    bool m_active = false;
};

std::unique_ptr<TButtonTimer> ManualTimerSource::MakeTimer()
{
    return std::make_unique<ManualTimer>(this);
}

void ManualTimerSource::Advance(int64_t ms)
{
    const int64_t target = m_now + ms;
    for (;;) {
        ManualTimer *next = nullptr;
        for (ManualTimer *t : m_timers)
            if (t->m_active && t->m_due <= target && (!next || t->m_due < next->m_due))
                next = t;
        if (!next)
            break;
        m_now = next->m_due;
        // Set before the callback, so that a Start or Stop in OnTimer has the last word. With
        // interval 100 from time 0, Advance(250) fires at 100 and 200 and leaves the next due at
        // 300.
        next->m_due += next->m_interval;
        ++m_fired;
        if (next->OnTimer)
            next->OnTimer();
    }
    m_now = target;
}
