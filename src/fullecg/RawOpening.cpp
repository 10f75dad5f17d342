#include "RawOpening.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

struct TRawOpening::TShared
{
    TRawData Raw;
    QString FileName;
    std::atomic<bool> Cancel{false};
    // Set by the thread before it tells the end.
    int32_t Result = 1;
    QString Failure;
    std::mutex Lock;
    QObject *Receiver = nullptr;
    THooks Hooks;

    bool Attached()
    {
        const std::lock_guard<std::mutex> g(Lock);
        return Receiver != nullptr;
    }

    void Detach()
    {
        const std::lock_guard<std::mutex> g(Lock);
        Receiver = nullptr;
    }

    // Hands `call` to the receiver's thread while someone waits there; it
    // runs only if they still do by then.
    template <class F>
    static void Post(const std::shared_ptr<TShared> &self, F call)
    {
        const std::lock_guard<std::mutex> g(self->Lock);
        if (self->Receiver)
            QMetaObject::invokeMethod(
                self->Receiver,
                [self, call = std::move(call)] {
                    if (self->Attached())
                        call(self->Hooks);
                },
                Qt::QueuedConnection);
    }

    static void Run(const std::shared_ptr<TShared> &self)
    {
        TRawData &raw = self->Raw;
        std::atomic<TStage> stage{TStage::Loading};
        raw.SetProgressHandler([&self, &stage](int64_t done, int64_t total) {
            Post(self, [s = stage.load(), done, total](THooks &h) {
                if (h.Progress)
                    h.Progress(s, done, total);
            });
        });
        try {
            if (raw.Load(self->FileName, 120) != 0) {
                self->Failure = raw.GetErrorText();
            } else {
                stage = TStage::Preparing;
                Post(self, [](THooks &h) {
                    if (h.Progress)
                        h.Progress(TStage::Preparing, 0, 0);
                });
                raw.PrepareView();
                self->Result = self->Cancel ? 1 : 0;
            }
        } catch (const std::exception &e) {
            self->Failure = QString::fromLocal8Bit(e.what());
        }
        raw.SetProgressHandler(nullptr);
        // Given up: what was read goes now, not when the next open comes.
        if (!self->Attached())
            raw.Clear();
        Post(self, [](THooks &h) {
            if (h.Finished)
                h.Finished();
        });
    }
};

namespace {

using TJob = std::shared_ptr<TRawOpening::TShared>;

// The threads that open recordings: a few, kept for the program's life and
// waited for by nobody. An open given up on a share that stopped answering
// keeps its thread until the share answers, which may be never: another open
// of the same file waits for it (it would only stop in the same place), an
// open of another file takes another thread, and beyond a few such threads
// an open waits for one of them to come free, so however often the user
// gives up, the threads do not pile up.
class TOpenThreads
{
public:
    static constexpr int kMaxThreads = 4;

    static TOpenThreads &Get()
    {
        // Never destroyed: the exit waits for no thread stuck in a read.
        static TOpenThreads *threads = new TOpenThreads;
        return *threads;
    }

    void Submit(TJob job)
    {
        const std::lock_guard<std::mutex> g(Lock);
        Waiting.push_back(std::move(job));
        const auto runnable = std::count_if(Waiting.begin(), Waiting.end(), [this](const TJob &j) { return Free(j); });
        if (runnable > Idle && Threads < kMaxThreads) {
            ++Threads;
            std::thread([this] { Work(); }).detach();
        }
        Wake.notify_all();
    }

    // A job that has not started is dropped: nothing of it runs.
    void Withdraw(const TJob &job)
    {
        const std::lock_guard<std::mutex> g(Lock);
        Waiting.erase(std::remove(Waiting.begin(), Waiting.end(), job), Waiting.end());
    }

private:
    bool Free(const TJob &job) const
    {
        return std::find(Running.begin(), Running.end(), job->FileName) == Running.end();
    }

    void Work()
    {
        std::unique_lock<std::mutex> g(Lock);
        for (;;) {
            ++Idle;
            auto next = Waiting.end();
            Wake.wait(g, [&] {
                next = std::find_if(Waiting.begin(), Waiting.end(), [this](const TJob &j) { return Free(j); });
                return next != Waiting.end();
            });
            --Idle;
            TJob job = std::move(*next);
            Waiting.erase(next);
            Running.push_back(job->FileName);
            const QString name = job->FileName;
            g.unlock();
            TRawOpening::TShared::Run(job);
            // The recording, the file and the reads go with the last holder.
            job.reset();
            g.lock();
            Running.erase(std::find(Running.begin(), Running.end(), name));
            Wake.notify_all();
        }
    }

    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<TJob> Waiting;
    std::vector<QString> Running;
    int Threads = 0;
    int Idle = 0;
};

} // namespace

TRawOpening::TRawOpening(const QString &fileName, const TRawData &like, QObject *receiver, THooks hooks)
    : Shared(std::make_shared<TShared>())
{
    Shared->FileName = fileName;
    Shared->Raw.SetFileReads(like.GetFileReads());
    Shared->Raw.SetLongestSpan(like.GetLongestSpan());
    Shared->Raw.SetCancelFlag(&Shared->Cancel);
    Shared->Receiver = receiver;
    Shared->Hooks = std::move(hooks);
    TOpenThreads::Get().Submit(Shared);
}

TRawOpening::~TRawOpening()
{
    Cancel();
}

void TRawOpening::Cancel()
{
    Shared->Cancel = true;
    Shared->Detach();
    TOpenThreads::Get().Withdraw(Shared);
}

int32_t TRawOpening::TakeResult(TRawData &into, QString &failure)
{
    Shared->Detach();
    into.TakeRecording(Shared->Raw);
    failure = Shared->Result == 0 ? QString() : Shared->Failure;
    return Shared->Result;
}
