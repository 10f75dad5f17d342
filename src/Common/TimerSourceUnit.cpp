#include "TimerSourceUnit.h"

#include <QTimer>

namespace {
class QtButtonTimer : public TButtonTimer
{
public:
    QtButtonTimer()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (OnTimer)
                OnTimer();
        });
    }
    // A zero or negative interval never fires, as the forms' timers behave;
    // a zero-millisecond QTimer would fire on every pass of the event loop.
    void Start(int ms) override
    {
        if (ms <= 0)
            m_timer.stop();
        else
            m_timer.start(ms);
    }
    void Stop() override { m_timer.stop(); }
    bool Active() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class QtSource : public TTimerSource
{
public:
    std::unique_ptr<TButtonTimer> MakeTimer() override { return std::make_unique<QtButtonTimer>(); }
};
} // namespace

TTimerSource *QtTimerSource()
{
    static QtSource source;
    return &source;
}
