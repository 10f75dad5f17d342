#pragma once
// The program asked by the system to end (a logout, a shutdown, a kill: see
// platform/QuitSignals.h). It ends as a quit does, but nobody is there to
// answer: from then on no box is shown (each answers as its Escape would),
// a changed card's window closes without saving and without its question,
// and the end does not wait for a write a share holds (what it leaves goes
// to the remover, as after "Выйти, не дожидаясь").
#include <functional>

namespace QuitState {

void BeginWithoutQuestions();
bool WithoutQuestions();

// A wait whose way out is a stop of its own rather than the progress
// window's "Прервать" (a dialog's "Отмена" during a send, a read-out's
// stop). While it lives, the end at the system's word presses that stop as
// the user would, and then waits for the wait to end. Made and destroyed on
// the window's thread, the inner wait after the outer.
class TWaitStop {
public:
    explicit TWaitStop(std::function<void()> stop);
    ~TWaitStop();
    TWaitStop(const TWaitStop &) = delete;
    TWaitStop &operator=(const TWaitStop &) = delete;
};

// The end's turn at these waits: the innermost one still under way has its
// stop pressed (once); true while any is under way, so the end waits.
bool StopWaits();

} // namespace QuitState
