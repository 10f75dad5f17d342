#include "QuitState.h"

#include <atomic>
#include <vector>

namespace QuitState {

namespace {
std::atomic<bool> Ending{false};

struct TRegistered {
    const TWaitStop *Wait;
    std::function<void()> Stop;
    bool Pressed = false;
};

// Outermost first. Only the window's thread touches it.
std::vector<TRegistered> &Waits()
{
    static std::vector<TRegistered> waits;
    return waits;
}
} // namespace

void BeginWithoutQuestions() { Ending = true; }

bool WithoutQuestions() { return Ending; }

TWaitStop::TWaitStop(std::function<void()> stop) { Waits().push_back({this, std::move(stop)}); }

TWaitStop::~TWaitStop()
{
    std::vector<TRegistered> &waits = Waits();
    for (auto it = waits.begin(); it != waits.end(); ++it)
        if (it->Wait == this) {
            waits.erase(it);
            return;
        }
}

bool StopWaits()
{
    std::vector<TRegistered> &waits = Waits();
    if (waits.empty())
        return false;
    TRegistered &innermost = waits.back();
    if (!innermost.Pressed) {
        innermost.Pressed = true;
        // The stop may run the window's events: the list is not looked at
        // after it.
        const std::function<void()> stop = innermost.Stop;
        if (stop)
            stop();
    }
    return true;
}

} // namespace QuitState
