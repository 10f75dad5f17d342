#include "LeftAtStart.h"

#include "AppMessageBox.h"
#include "MessageFormUnit.h"
#include "QuitState.h"
#include "platform/OwnFiles.h"
#include "platform/SweepWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <thread>

namespace LeftAtStart {

namespace {

// Where the sweep's thread brings its box: an object of the window's
// thread that lives as long as the application does. The thread posts to
// it only under the lock, and the object's end clears it under the same
// lock: a post reaches a live application or nobody.
struct TReceiver {
    std::mutex Lock;
    QObject *Target = nullptr;
};

// The card the start is putting right, told over the window while it lasts
// (a large card on a slow share takes a while): a window of its own that
// takes nothing from the user, shown once the work has lasted as a wait
// does, gone when it is done.
struct TWorkingShown {
    QPointer<QWidget> Owner;
    QString Card;
    QPointer<TMessageForm> Form; // the owner's child: gone with it, if first
    QTimer Due;

    void Show(const QString &card)
    {
        Card = card;
        if (Card.isEmpty()) {
            Due.stop();
            delete Form.data();
            return;
        }
        if (Form)
            Tell();
        else if (!Due.isActive())
            Due.start();
    }
    void Tell()
    {
        const QString text = SweepWait::WaitText(Card);
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        Form->SetText(text.left(end));
        Form->SetProgress(text.mid(end + 1), 0, 0);
    }
    void Due_()
    {
        if (Card.isEmpty() || !Owner || Form)
            return;
        Form = new TMessageForm(Owner);
        Tell();
        Form->show();
    }
};

} // namespace

QString BoxText(const QStringList &texts)
{
    return texts.join(QStringLiteral("\n\n"));
}

void Sweep(QWidget *window)
{
    const QPointer<QWidget> owner = window;
    auto receiver = std::make_shared<TReceiver>();
    if (QCoreApplication *app = QCoreApplication::instance()) {
        auto *target = new QObject(app);
        receiver->Target = target;
        QObject::connect(target, &QObject::destroyed, [receiver] {
            const std::lock_guard<std::mutex> g(receiver->Lock);
            receiver->Target = nullptr;
        });
    }
    // What the sweep is at, over the window (whose thread has it).
    std::shared_ptr<TWorkingShown> working;
    if (owner && receiver->Target) {
        working = std::make_shared<TWorkingShown>();
        working->Owner = owner;
        working->Due.setSingleShot(true);
        working->Due.setInterval(TMessageForm::kShowAfterMs);
        QObject::connect(&working->Due, &QTimer::timeout, [shown = working.get()] { shown->Due_(); });
        SweepWait::SetWorkingWatcher([receiver, working](const QString &card) {
            const std::lock_guard<std::mutex> g(receiver->Lock);
            if (receiver->Target)
                QMetaObject::invokeMethod(receiver->Target, [working, card] { working->Show(card); },
                                          Qt::QueuedConnection);
        });
    }
    // An open or a save of a card waits for the sweep of its files, from
    // now on: the lists it is yet to come to included.
    SweepWait::Begun();
    std::thread([owner, receiver, working]() mutable {
        const OwnFiles::TSwept swept = OwnFiles::SweepLeft();
        if (working)
            SweepWait::SetWorkingWatcher({});
        SweepWait::Ended();
        const QString text = BoxText(swept.Texts);
        const std::lock_guard<std::mutex> g(receiver->Lock);
        if (!receiver->Target)
            return;
        QObject *target = receiver->Target;
        // The window of the work goes before its box comes, on the window's
        // thread, whose timer it holds (and where it ends).
        if (working)
            QMetaObject::invokeMethod(target, [shown = std::move(working)] { shown->Show({}); },
                                      Qt::QueuedConnection);
        // What the box names stays noted until it has been shown.
        if (!text.isEmpty())
            QMetaObject::invokeMethod(
                target,
                [owner, text, notes = swept.Notes] {
                    AppMessageBox::ShowInfo(owner, text);
                    for (const uint64_t note : notes)
                        Told(note);
                },
                Qt::QueuedConnection);
        // Its work done, the receiver goes (on the window's thread).
        target->deleteLater();
    }).detach();
}

uint64_t NoteKept(const QString &archive, const QString &kept)
{
    if (kept.isEmpty())
        return 0;
    OwnFiles::TNote note;
    note.Kind = OwnFiles::KeptAside;
    note.Card = QFile::encodeName(archive);
    note.File = QFile::encodeName(kept);
    return OwnFiles::AddNote(note);
}

namespace {

uint64_t NoteCarryOf(char kind, const QString &card, const QString &recording, const QString &from)
{
    OwnFiles::TNote note;
    note.Kind = kind;
    note.Card = QFile::encodeName(card);
    note.File = QFile::encodeName(recording);
    if (from.startsWith(QLatin1Char('/')))
        note.From = QFile::encodeName(from);
    return OwnFiles::AddNote(note);
}

} // namespace

uint64_t NoteCarry(const QString &card, const QString &recording, const QString &from)
{
    return NoteCarryOf(OwnFiles::NotCarried, card, recording, from);
}

uint64_t NoteNotesCarry(const QString &card, const QString &notes, const QString &from)
{
    return NoteCarryOf(OwnFiles::NotesNotCarried, card, notes, from);
}

void Told(uint64_t note)
{
    // Ending at the system's word, the program shows no box: the next
    // start tells.
    if (note != 0 && !QuitState::WithoutQuestions())
        OwnFiles::DropNote(note);
}

void Drop(uint64_t note)
{
    if (note != 0)
        OwnFiles::DropNote(note);
}

} // namespace LeftAtStart
