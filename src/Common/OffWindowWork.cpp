#include "OffWindowWork.h"

#include "MessageFormUnit.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>

#include <memory>

bool TWorkStop::Stop()
{
    const std::lock_guard<std::mutex> g(Lock);
    if (Placing)
        return false;
    IsStopped = true;
    return true;
}

bool TWorkStop::BeginPlacing()
{
    {
        const std::lock_guard<std::mutex> g(Lock);
        if (IsStopped)
            return false;
        Placing = true;
    }
    if (OnPlacing)
        OnPlacing();
    return true;
}

namespace OffWindowWork {

bool HasWindows()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

bool Wait(QWidget *owner, const QString &text, const std::shared_ptr<TWorkStop> &stop,
          const std::function<void(TPeerThread &peer, std::function<void()> answered)> &start)
{
    QEventLoop loop;
    bool answered = false;
    bool stopped = false;
    // Modal: the windows under it take no input, so a click made meanwhile
    // does not land on whatever the work's end shows there.
    auto progress = std::make_unique<TMessageForm>(owner);
    progress->setWindowModality(Qt::ApplicationModal);
    progress->SetAbort([&] {
        if (stop->Stop()) {
            stopped = true;
            loop.quit();
        }
    });
    const QPointer<TMessageForm> shown = progress.get();
    QObject receiver;
    TPeerThread peer(&receiver);
    const TPeerThread::TPost post = peer.Poster();
    // Once the result is being placed, the button goes: a press could no
    // longer stop it.
    stop->OnPlacing = [post, &shown] {
        post([&shown] {
            if (shown)
                shown->SetAbort({});
        });
    };
    progress->show();
    progress->SetText(text);
    start(peer, [&] {
        answered = true;
        loop.quit();
    });
    while (!answered && !stopped)
        loop.exec();
    progress.reset();
    return answered;
}

} // namespace OffWindowWork
