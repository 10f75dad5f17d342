#pragma once
// Work on a share or a server (a write, a check of a folder) run off the
// window's thread behind the program's progress window, whose "Прервать"
// gives the work up at once: the window takes no input meanwhile, and the
// work, should it still wait on its peer, ends on its own and leaves
// nothing (it reads the stop between its steps and before it puts anything
// in place).
#include "platform/PeerThread.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

class QWidget;

// What the window and work running off its thread share about stopping.
// Once the work has begun putting its result in place (the renames of a
// save) it can no longer be stopped.
class TWorkStop {
public:
    // The user stops the work: true when nothing of it will be put in
    // place, false when it is already being placed (it then ends as done).
    bool Stop();
    bool Stopped() const { return IsStopped; }
    // The work, right before it places its result: false when stopped, and
    // then nothing is placed.
    bool BeginPlacing();
    // Told (on the work's thread) once the placing has begun.
    std::function<void()> OnPlacing;
    // The work waits on something it names (another program's work on
    // the same file): the progress window says so from now on (a second
    // line after a line break).
    void Tell(const QString &text) const
    {
        if (OnText)
            OnText(text);
    }
    std::function<void(const QString &text)> OnText;

private:
    std::mutex Lock;
    std::atomic<bool> IsStopped{false};
    bool Placing = false;
};

namespace OffWindowWork {

// Runs `work` off the window's thread under a modal progress window of
// `owner` with `text` and "Прервать", and waits for it with the window's
// events served. True with the work's result; false when the user stopped
// it (the work is then left to end on its own, told by its TWorkStop).
template <class R>
bool Run(QWidget *owner, const QString &text, std::function<R(TWorkStop &stop)> work, R &result);

bool HasWindows();

// At the program's end, once its windows are closed: a write given up (or
// failed) while a share held it ends, and removes its temporary file, only
// when the share answers. The end waits for that under a window that says
// so and lets the user go without waiting; what is still left then is
// removed once the share answers, after the program has ended. The retry
// of left temporaries (RemoveLeftTemporaries) is stopped first.
void LetHeldWritesEnd();

// A write that ended (failed, or given up by the user) on a share that went
// away leaves its temporary file listed (NewFile): from now on it is tried
// again off the window's thread, every second, until the share answers and
// it is gone, rather than at the program's end. Called by the write's own
// thread once it has ended; nothing is done when nothing is left, or once
// the program's end has begun.
void RemoveLeftTemporaries();
// The program's end: no attempt of that retry begins from now on, and none
// is waited for (one a dead share holds ends with the process); what it
// did not remove stays listed, for the remover. Also run at the process's
// end (ProcessEnd), before the hand-over to the remover.
void StopRemovingLeft();
// Tests: whether that retry's thread is still there (one a share holds
// included, also once stopped).
bool RemovingLeftForTest();

// The untyped core of Run: `start` hands the work to a peer thread whose
// answer ends the wait by `answered`.
bool Wait(QWidget *owner, const QString &text, const std::shared_ptr<TWorkStop> &stop,
          const std::function<void(TPeerThread &peer, std::function<void()> answered)> &start);

template <class R>
bool Run(QWidget *owner, const QString &text, std::function<R(TWorkStop &stop)> work, R &result)
{
    auto stop = std::make_shared<TWorkStop>();
    // Without windows there is no window to keep answering: the work runs
    // where it is asked for.
    if (!HasWindows()) {
        result = work(*stop);
        return true;
    }
    return Wait(owner, text, stop, [&](TPeerThread &peer, std::function<void()> answered) {
        peer.Call<R>([work = std::move(work), stop] { return work(*stop); },
                     [&result, answered](const R &r) {
                         result = r;
                         answered();
                     });
    });
}

} // namespace OffWindowWork
