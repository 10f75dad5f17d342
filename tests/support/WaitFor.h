#pragma once
// Waiting in tests: pump the event loop until a condition holds, with a
// generous deadline, instead of pumping for a fixed time and then asserting.
// A busy machine makes the first slower; it never makes it wrong.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace TestWait {

// Pumps events until pred() holds or the
// deadline passes; returns the last value of pred().
template <typename Pred>
bool WaitFor(Pred &&pred, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    // A short heartbeat wakes the loop for conditions that other threads
    // change without posting anything to this one.
    QTimer heartbeat;
    heartbeat.start(2);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Proves that everything queued before the call has been handled: posts a
// marker to the back of the queue and pumps until it arrives. Use it where a
// test must show that something does NOT happen in reply to queued work.
inline bool DrainPostedEvents(int timeoutMs = 10000)
{
    bool arrived = false;
    QTimer::singleShot(0, qApp, [&arrived] { arrived = true; });
    return WaitFor([&arrived] { return arrived; }, timeoutMs);
}

} // namespace TestWait
