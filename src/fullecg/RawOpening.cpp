#include "RawOpening.h"

#include <QMetaObject>
#include <QObject>

#include <exception>
#include <mutex>
#include <thread>

struct TRawOpening::TShared
{
    TRawData Raw;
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

    static void Run(const std::shared_ptr<TShared> &self, const QString &fileName)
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
            if (raw.Load(fileName, 120) != 0) {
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
        Post(self, [](THooks &h) {
            if (h.Finished)
                h.Finished();
        });
    }
};

TRawOpening::TRawOpening(const QString &fileName, const TRawData &like, QObject *receiver, THooks hooks)
    : Shared(std::make_shared<TShared>())
{
    Shared->Raw.SetFileReads(like.GetFileReads());
    Shared->Raw.SetLongestSpan(like.GetLongestSpan());
    Shared->Raw.SetCancelFlag(&Shared->Cancel);
    Shared->Receiver = receiver;
    Shared->Hooks = std::move(hooks);
    // The thread keeps the shared part alive for as long as it runs, also
    // after the open has been given up.
    std::thread([shared = Shared, fileName] { TShared::Run(shared, fileName); }).detach();
}

TRawOpening::~TRawOpening()
{
    Cancel();
}

void TRawOpening::Cancel()
{
    Shared->Cancel = true;
    Shared->Detach();
}

int32_t TRawOpening::TakeResult(TRawData &into, QString &failure)
{
    Shared->Detach();
    into.TakeRecording(Shared->Raw);
    failure = Shared->Result == 0 ? QString() : Shared->Failure;
    return Shared->Result;
}
