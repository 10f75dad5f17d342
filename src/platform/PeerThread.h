#pragma once
// Calls to a peer that may stop answering (a print server, a share) made
// off the window's thread: one thread serves the calls of one piece of work
// in order, and each answer is handed to the window's thread through the
// receiver given, which is never made to wait. The thread is detached: a
// call stuck on a peer holds only that thread and what the call itself
// holds, never the window, its close or the program's exit. Once the
// receiver is gone, or the calls are dropped, answers are thrown away.
#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class TPeerThread {
public:
    explicit TPeerThread(QObject *receiver);
    // Drops every call not yet answered; a call under way ends on its own.
    ~TPeerThread();
    TPeerThread(const TPeerThread &) = delete;
    TPeerThread &operator=(const TPeerThread &) = delete;

    // Runs `work` on the peer thread after the calls before it, then
    // `answer` with its result on the receiver's thread. `work` must hold
    // nothing of the window: it may outlive it.
    template <class R>
    void Call(std::function<R()> work, std::function<void(R)> answer)
    {
        Post([work = std::move(work), answer = std::move(answer)](const TDeliver &deliver) {
            R result = work();
            deliver([answer, result = std::move(result)] { answer(result); });
        });
    }

    // No answer is delivered any more, not even one already on its way to
    // the receiver, and calls not yet started never start.
    void Drop();

    // Hands a call to the receiver's thread from any thread, as answers
    // are handed (dropped once the receiver is gone or the calls dropped):
    // for news of work under way.
    using TPost = std::function<void(std::function<void()>)>;
    TPost Poster() const;

private:
    using TDeliver = std::function<void(std::function<void()>)>;
    using TTask = std::function<void(const TDeliver &)>;
    struct TShared;
    void Post(TTask task);

    std::shared_ptr<TShared> Shared;
};
