#include "RawOpening.h"

#include "RawGiveUp.h"
#include "RecordingIds.h"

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
    std::optional<uint32_t> RecordingId;
    // Shared with a thread that lets go of what the open holds, should it
    // be given up while its pass waits in a read.
    std::shared_ptr<TRawGiveUp> GiveUp = std::make_shared<TRawGiveUp>();
    // Set by the thread before it tells the end.
    int32_t Result = 1;
    QString Failure;
    std::optional<uint32_t> OtherId;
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
            if (self->RecordingId) {
                // The file's first bytes tell whose recording it is: another
                // exam's is not read through.
                const std::shared_ptr<TRawFileReads> reads = raw.GetFileReads();
                self->OtherId = RecordingIds::OfRaw(self->FileName, reads ? *reads : TRawFileReads::Plain());
                if (self->OtherId == self->RecordingId)
                    self->OtherId.reset();
            }
            if (self->OtherId) {
                self->Result = 2;
            } else if (self->GiveUp->IsGivenUp()) {
                // Given up while the file was first looked at.
            } else if (raw.Load(self->FileName, 120) != 0) {
                self->Failure = raw.GetErrorText();
            } else {
                stage = TStage::Preparing;
                Post(self, [](THooks &h) {
                    if (h.Progress)
                        h.Progress(TStage::Preparing, 0, 0);
                });
                raw.PrepareView();
                self->Result = self->GiveUp->IsGivenUp() ? 1 : 0;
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

// The threads that open recordings, kept for the program's life and waited
// for by nobody. An open given up on a share that stopped answering keeps
// its thread until the share answers, which may be never: another open of
// the same file waits for it (it would only stop in the same place), and an
// open of any other file starts at once, on an idle thread or a new one. So
// the threads held by reads that never return are one per file that does
// not answer, however often the user gives up, and no file waits for
// another's; of the threads that come free, a few are kept for the next opens.
class TOpenThreads
{
public:
    static constexpr int kKeptIdle = 2;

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
        if (RunnableFiles() > Idle)
            std::thread([this] { Work(); }).detach();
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

    // The files waiting that no thread is reading now: each can start at once.
    int RunnableFiles() const
    {
        std::vector<QString> files;
        for (const TJob &j : Waiting)
            if (Free(j) && std::find(files.begin(), files.end(), j->FileName) == files.end())
                files.push_back(j->FileName);
        return int(files.size());
    }

    std::deque<TJob>::iterator NextRunnable()
    {
        return std::find_if(Waiting.begin(), Waiting.end(), [this](const TJob &j) { return Free(j); });
    }

    void Work()
    {
        std::unique_lock<std::mutex> g(Lock);
        for (;;) {
            auto next = NextRunnable();
            if (next == Waiting.end()) {
                if (Idle >= kKeptIdle)
                    return;
                ++Idle;
                Wake.wait(g, [&] { return (next = NextRunnable()) != Waiting.end(); });
                --Idle;
            }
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
    int Idle = 0;
};

} // namespace

TRawOpening::TRawOpening(const QString &fileName, const TRawData &like, QObject *receiver, THooks hooks,
                         std::optional<uint32_t> recordingId)
    : Shared(std::make_shared<TShared>())
{
    Shared->FileName = fileName;
    Shared->RecordingId = recordingId;
    Shared->Raw.SetFileReads(like.GetFileReads());
    Shared->Raw.SetLongestSpan(like.GetLongestSpan());
    Shared->Raw.SetGiveUp(Shared->GiveUp.get());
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
    TRawGiveUp::GiveUp(Shared->GiveUp);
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

std::optional<uint32_t> TRawOpening::OtherRecording() const
{
    return Shared->OtherId;
}
