#include "PeerThread.h"

#include <thread>

struct TPeerThread::TShared {
    std::mutex Lock;
    std::condition_variable Queued;
    std::deque<TTask> Tasks;
    // Null once the receiver is gone or the calls were dropped.
    QObject *Receiver = nullptr;
    bool Running = false;

    static void Deliver(const std::shared_ptr<TShared> &self, std::function<void()> call)
    {
        // Posted under the lock: the receiver cannot be destroyed between
        // the check and the post, and a call posted before it goes is
        // removed with its other posted events. A call posted before the
        // calls were dropped waits in the receiver's queue all the same: it
        // looks again when its turn comes, so nothing of a dropped run
        // reaches the receiver after the drop.
        const std::lock_guard<std::mutex> g(self->Lock);
        if (self->Receiver)
            QMetaObject::invokeMethod(
                self->Receiver,
                [self, call = std::move(call)] {
                    {
                        const std::lock_guard<std::mutex> still(self->Lock);
                        if (!self->Receiver)
                            return;
                    }
                    call();
                },
                Qt::QueuedConnection);
    }

    static void Serve(const std::shared_ptr<TShared> &self)
    {
        const TDeliver deliver = [self](std::function<void()> call) { Deliver(self, std::move(call)); };
        while (true) {
            TTask task;
            {
                std::unique_lock<std::mutex> g(self->Lock);
                if (self->Tasks.empty() || !self->Receiver) {
                    self->Tasks.clear();
                    self->Running = false;
                    return;
                }
                task = std::move(self->Tasks.front());
                self->Tasks.pop_front();
            }
            task(deliver);
        }
    }
};

TPeerThread::TPeerThread(QObject *receiver) : Shared(std::make_shared<TShared>())
{
    Shared->Receiver = receiver;
    // Direct: run inside the receiver's destructor, before its posted
    // events are removed.
    QObject::connect(receiver, &QObject::destroyed, [shared = std::weak_ptr<TShared>(Shared)] {
        if (const auto s = shared.lock()) {
            const std::lock_guard<std::mutex> g(s->Lock);
            s->Receiver = nullptr;
        }
    });
}

TPeerThread::~TPeerThread()
{
    Drop();
}

void TPeerThread::Drop()
{
    const std::lock_guard<std::mutex> g(Shared->Lock);
    Shared->Receiver = nullptr;
    Shared->Tasks.clear();
}

TPeerThread::TPost TPeerThread::Poster() const
{
    return [shared = Shared](std::function<void()> call) { TShared::Deliver(shared, std::move(call)); };
}

void TPeerThread::Post(TTask task)
{
    const std::lock_guard<std::mutex> g(Shared->Lock);
    if (!Shared->Receiver)
        return;
    Shared->Tasks.push_back(std::move(task));
    if (Shared->Running)
        return;
    Shared->Running = true;
    // A thread per run of calls: it leaves when it has nothing to do, so a
    // stuck call keeps one thread and later work gets one of its own.
    std::thread([shared = Shared] { TShared::Serve(shared); }).detach();
}
