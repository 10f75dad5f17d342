#pragma once
// Timers behind an interface, so that controls with their own timing (the
// repeat button) run on Qt timers in the program and on a hand-driven clock in
// tests.
#include <functional>
#include <memory>

class TButtonTimer
{
public:
    virtual ~TButtonTimer() = default;
    // (Re)starts the timer: OnTimer fires every `ms` milliseconds until Stop;
    // an interval of 0 or less stops it instead.
    virtual void Start(int ms) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    std::function<void()> OnTimer;
};

class TTimerSource
{
public:
    virtual ~TTimerSource() = default;
    virtual std::unique_ptr<TButtonTimer> MakeTimer() = 0;
};

// The program's timer source: QTimer under the hood. Lives for the process.
TTimerSource *QtTimerSource();
