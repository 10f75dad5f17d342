#pragma once
// A port clock for tests: its time moves only when the program waits or
// sleeps on it, each wait advancing it by up to one step while real time
// moves far less. Protocol time-outs of seconds therefore pass in a fraction
// of that without the test sleeping through them; a device thread that
// answers at once still answers long before any deadline.
#include "platform/SerialPort.h"

#include <atomic>
#include <functional>

class FastPortClock final : public TPortClock {
public:
    // Each wait or sleep advances the clock by at most `step` and sleeps at
    // most `realSlice` of real time.
    // `scale` multiplies every pause a caller asks for.
    explicit FastPortClock(std::chrono::milliseconds step = std::chrono::milliseconds(5),
                           std::chrono::microseconds realSlice = std::chrono::microseconds(500), int scale = 1);

    time_point Now() const override;
    void Sleep(std::chrono::milliseconds d) override;
    void WaitUntil(std::condition_variable &cv, std::unique_lock<std::mutex> &lock, time_point deadline) override;

    void Advance(std::chrono::milliseconds d);
    // While this answers true (a simulated device still owes an answer), the
    // clock holds still, so no deadline passes on a merely slow thread.
    void SetBusyCheck(std::function<bool()> busy) { m_busy = std::move(busy); }
    // Time the clock has moved since it was made.
    std::chrono::milliseconds Elapsed() const;

private:
    const time_point m_start;
    std::atomic<int64_t> m_offsetUs{0};
    std::chrono::milliseconds m_step;
    std::chrono::microseconds m_realSlice;
    int m_scale;
    std::function<bool()> m_busy;
    int m_heldWaits = 0;
    // Holds end after this many waits in a row (seconds of real time), and
    // none begins again until the device is seen idle, so a device that
    // never stops being busy cannot hang a test.
    static constexpr int kMaxHeldWaits = 20000;
    bool Held();
};
