#include "OffWindowWork.h"

#include "MessageFormUnit.h"
#include "QuitState.h"
#include "platform/NewFile.h"
#include "platform/ProcessEnd.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <system_error>
#include <thread>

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
    // does not land on whatever the work's end shows there. A wait right
    // after another goes on in the same window.
    std::unique_ptr<TMessageForm> progress = TMessageForm::Continue(owner);
    if (progress->windowModality() != Qt::ApplicationModal)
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
    stop->OnText = [post, &shown](const QString &said) {
        post([&shown, said] {
            if (!shown)
                return;
            const qsizetype end = said.indexOf(QLatin1Char('\n'));
            shown->SetText(said.left(end));
            shown->SetProgress(end < 0 ? QString() : said.mid(end + 1), 0, 0);
        });
    };
    // Most such waits end at once: the window shows only for one that lasts.
    progress->SetText(text);
    progress->ShowWhenLong();
    start(peer, [&] {
        answered = true;
        loop.quit();
    });
    while (!answered && !stopped)
        loop.exec();
    // A wait the user stopped ends its chain: its window goes at once.
    if (answered)
        TMessageForm::Linger(std::move(progress));
    progress.reset();
    return answered;
}

} // namespace OffWindowWork

namespace OffWindowWork {

void LetHeldWritesEnd()
{
    // The end hands what is left to the remover: no retry of its own goes
    // on beside it.
    StopRemovingLeft();
    // Ending at the system's word (QuitState) nobody is there to wait or to
    // let go: what is held goes to the remover at once.
    if (NewFile::Held().isEmpty() || !HasWindows() || QuitState::WithoutQuestions())
        return;
    QEventLoop loop;
    std::unique_ptr<TMessageForm> shown;
    QElapsedTimer waited;
    waited.start();
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const QList<QByteArray> held = NewFile::Held();
        if (held.isEmpty() || QuitState::WithoutQuestions()) {
            loop.quit();
            return;
        }
        // A write that ends at once needs no window.
        if (shown || waited.elapsed() < 500)
            return;
        QStringList folders;
        for (const QByteArray &file : held) {
            const QString folder = QDir::toNativeSeparators(QFileInfo(QFile::decodeName(file)).absolutePath());
            if (!folders.contains(folder))
                folders << folder;
        }
        shown = std::make_unique<TMessageForm>();
        shown->setWindowModality(Qt::ApplicationModal);
        shown->SetAbort([&] { loop.quit(); });
        if (QPushButton *go = shown->AbortButton())
            go->setText(QStringLiteral("Выйти, не дожидаясь"));
        // The texts before the window shows: its first paint may serve events.
        shown->SetText(QStringLiteral("Ожидание завершения записи..."));
        shown->SetProgress(QStringLiteral("Папка не отвечает: ") + folders.join(QStringLiteral(", ")), 0, 0);
        shown->show();
    });
    look.start(50);
    loop.exec();
}

} // namespace OffWindowWork

namespace OffWindowWork {

namespace {

// The temporaries whose removal failed, to be tried again (not one whose
// name another's file took: that one waits for the next start, which names
// it).
QList<QByteArray> Left() { return NewFile::Left(); }

// The one retry of the left temporaries: one thread at most, which waits
// between its attempts on a condition the program's end wakes it by. The
// end never waits for it: an attempt a share holds is given up, ends when
// the share answers (or with the process), and does nothing more; what it
// did not remove stays listed for the remover. Never destroyed, as that
// thread may outlive everything else.
class TLeftRetry {
public:
    void Start()
    {
        {
            const std::lock_guard<std::mutex> g(Lock);
            if (Running || IsStopped || Left().isEmpty())
                return;
            Running = true;
            // Latest registered, it runs before the hand-over to the
            // remover registered with the first listed temporary.
            if (!AtEnd) {
                AtEnd = true;
                ProcessEnd::AtEnd([this] { Stop(); });
            }
        }
        try {
            std::thread([this] { Retry(); }).detach();
        } catch (const std::system_error &) {
            // Without a thread the file goes as before: with a later file
            // made in its folder, or after the program's end.
            const std::lock_guard<std::mutex> g(Lock);
            Running = false;
        }
    }

    void Stop()
    {
        {
            const std::lock_guard<std::mutex> g(Lock);
            IsStopped = true;
        }
        Told.notify_all();
    }

    bool IsRunning()
    {
        const std::lock_guard<std::mutex> g(Lock);
        return Running;
    }

private:
    void Retry()
    {
        std::unique_lock<std::mutex> g(Lock);
        for (;;) {
            // Told under the lock: a write that leaves a file after this
            // look finds the thread still running.
            if (Told.wait_for(g, std::chrono::seconds(1), [this] { return IsStopped.load(); }) || Left().isEmpty()) {
                Running = false;
                return;
            }
            g.unlock();
            NewFile::RemoveLeft({}, [this] { return !IsStopped; });
            g.lock();
        }
    }

    std::mutex Lock;
    std::condition_variable Told;
    bool Running = false;
    bool AtEnd = false;
    std::atomic<bool> IsStopped{false};
};

TLeftRetry &LeftRetry()
{
    static auto *retry = new TLeftRetry;
    return *retry;
}

} // namespace

void RemoveLeftTemporaries() { LeftRetry().Start(); }

void StopRemovingLeft() { LeftRetry().Stop(); }

bool RemovingLeftForTest() { return LeftRetry().IsRunning(); }

} // namespace OffWindowWork
