#include "CardRecordingCarry.h"

#include "Common/LeftAtStart.h"
#include "Common/MessageFormUnit.h"
#include "card/CardRecording.h"
#include "card/XmlCardFile.h"
#include "fullecg/RawFileReads.h"
#include "fullecg/RecordingIds.h"
#include "fullecg/VoiceRecordUnit.h"
#include "platform/FileDigest.h"
#include "platform/FileNameFit.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CardRecordingCarry {

namespace {

// Where the file open at `fd` has its name now (a recorder may have set it
// aside since it was opened); empty when it has lost every name.
QString WhereItLies(int fd)
{
    const QString lies = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    struct stat opened {}, named {};
    if (lies.isEmpty() || ::fstat(fd, &opened) != 0 || ::lstat(QFile::encodeName(lies).constData(), &named) != 0
        || !S_ISREG(named.st_mode) || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return QString();
    return lies;
}

// Where the user finds the recording open at `shown.Fd` now: the name it
// was opened under while that still leads to it (a link's name included),
// else where it lies now; empty when it has lost every name.
QString WhereNow(const TShown &shown)
{
    struct stat opened {}, named {};
    if (::fstat(shown.Fd, &opened) == 0 && ::stat(QFile::encodeName(shown.Name).constData(), &named) == 0
        && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        return shown.Name;
    return WhereItLies(shown.Fd);
}

// Where the kernel last saw the file open at `fd`, asking nothing of the
// file system (a share may stall): empty when it has been deleted.
QString KernelPath(int fd)
{
    const QString lies = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    return lies.endsWith(QLatin1String(" (deleted)")) ? QString() : lies;
}

// Whether the file open at `shown.Fd` holds the very bytes the window read:
// its times (the inode's change time among them, which a program that puts
// the modification time back cannot), size and inode as they were, taken
// long enough after its last change, or else the digest the window's open
// took of them. `proven` keeps the state last found to hold them, so that
// a file whose time alone changed is read once, not at every look.
bool HoldsWhatWasRead(const TShown &shown, FileIdentity::TFileIdentity &proven)
{
    if (!shown.Read.Known)
        return false;
    const FileIdentity::TFileIdentity now = FileIdentity::TakeOpen(shown.Fd, false);
    if (FileIdentity::Untouched(proven, now))
        return true;
    if (!FileIdentity::SameBytes(shown.Read, shown.Fd) || FileIdentity::TakeOpen(shown.Fd, false) != now)
        return false;
    proven = now;
    proven.Digest = shown.Read.Digest;
    return true;
}

// A file of the new card's folder may be tied to the new name; one of
// another folder (a link's target, another patient's file) is copied, so
// that nothing done to it there reaches the saved card.
bool InFolderOf(const QString &file, const QString &newCard)
{
    if (file.isEmpty())
        return false;
    const QString folder = QFileInfo(file).dir().canonicalPath();
    return !folder.isEmpty() && folder == QFileInfo(newCard).dir().canonicalPath();
}

QString NotCarriedText(const QString &why, const QString &file)
{
    return QStringLiteral("Полная ЭКГ карты не сохранена рядом с новым файлом: %1:\n%2")
        .arg(why, QDir::toNativeSeparators(file));
}

// A recording that has lost every name (deleted while shown) lies nowhere
// the user could find it.
QString GoneText(const QString &why)
{
    return QStringLiteral("Полная ЭКГ карты не сохранена рядом с новым файлом: %1; файл записи удалён").arg(why);
}

QString ChangedText(const QString &file)
{
    const QString why = QStringLiteral("файл записи изменён после того, как карта его открыла");
    return file.isEmpty() ? GoneText(why) : NotCarriedText(why, file);
}

QString StoppedText(const QString &file)
{
    return file.isEmpty()
        ? GoneText(QStringLiteral("копирование прервано пользователем"))
        : NotCarriedText(QStringLiteral("копирование прервано пользователем, запись осталась под прежним именем"),
                         file);
}

FileNameFit::TSecondNameWay WayFor(const QString &lies, const QString &newCard, const TShown &shown,
                                   const TGoOn &goOn)
{
    FileNameFit::TSecondNameWay way;
    way.MayLink = InFolderOf(lies, newCard);
    way.Copy.GoOn = goOn;
    if (const std::shared_ptr<TRawFileReads> reads = shown.Reads)
        way.Copy.Read = [reads](int fd, int64_t pos, uint8_t *dest, int64_t count) {
            return reads->ReadAt(fd, pos, dest, count);
        };
    return way;
}

// The notes of the recording: beside where it lies now, else beside the
// name it was opened under; only a file of its id. Empty when it has none.
QString NotesOf(const TShown &shown, const QString &lies)
{
    QStringList candidates;
    if (!lies.isEmpty())
        candidates << VoiceFileForRaw(lies);
    candidates << VoiceFileForRaw(shown.Name);
    candidates.removeDuplicates();
    for (const QString &voice : candidates) {
        QFile notes(voice);
        if (notes.open(QIODevice::ReadOnly) && RecordingIds::VoiceOf(notes.handle(), shown.Id))
            return voice;
    }
    return QString();
}

void CarryNotes(const TShown &shown, const QString &voice, const QString &newCard, const TGoOn &goOn,
                TCarried &carried)
{
    QFile notes(voice);
    // Gone, or another exam's, since it was looked at: none to carry.
    if (!notes.open(QIODevice::ReadOnly) || !RecordingIds::VoiceOf(notes.handle(), shown.Id)) {
        LeftAtStart::Drop(std::exchange(carried.NotesNote, 0));
        return;
    }
    int error = 0;
    const FileNameFit::TSecondNameWay way = WayFor(WhereItLies(notes.handle()), newCard, shown, goOn);
    if (FileNameFit::SecondName(notes.handle(), CardRecording::VoicePath(newCard), &error, way)) {
        carried.Made << CardRecording::VoicePath(newCard);
        LeftAtStart::Drop(std::exchange(carried.NotesNote, 0));
        return;
    }
    carried.Failed = voice;
    carried.Cause = SystemErrorText::ForErrno(error);
}

// What the window and the carrying thread share; the thread may outlive the
// window's wait when the user gives the copy up during a stalled read.
struct TCarryJob {
    // Running, then either stopped by the user or done, whichever comes
    // first: a stop that comes after the work is done changes nothing, and
    // work done after a stop is dropped, so the box tells what happened.
    enum { Running, Stopped, Done };
    std::atomic<int> State{Running};
    bool Stop()
    {
        int running = Running;
        return State.compare_exchange_strong(running, Stopped);
    }
    bool Finish()
    {
        int running = Running;
        return State.compare_exchange_strong(running, Done);
    }
    std::mutex Lock;
    QObject *Receiver = nullptr; // where the window waits; null once it has stopped waiting
    TCarried Result;
    QString Where;               // where the recording lies, once the thread has looked
    TShown Shown;                // with a descriptor of the thread's own
    ~TCarryJob()
    {
        if (Shown.Fd >= 0)
            ::close(Shown.Fd);
    }
    // Runs `call` where the window waits, if it still does by then.
    template <class F>
    void Post(F call)
    {
        const std::lock_guard<std::mutex> g(Lock);
        if (Receiver)
            QMetaObject::invokeMethod(Receiver, std::move(call), Qt::QueuedConnection);
    }
};

} // namespace

TCarried CarryNow(const TShown &shown, const QString &newCard, const TGoOn &goOn)
{
    TCarried carried;
    if (shown.Fd < 0)
        return carried;
    const QString lies = WhereItLies(shown.Fd);
    const QString from = WhereNow(shown);
    // The very bytes the window read, or nothing: a file written over in
    // place keeps its inode, but not its bytes (nor, with its times put
    // back, the id of the exam it holds).
    FileIdentity::TFileIdentity proven = shown.Read;
    const auto unchanged = [&shown, &proven] { return HoldsWhatWasRead(shown, proven); };
    // Another exam now in the file is told as such, with both ids.
    const std::optional<uint32_t> id = RecordingIds::OfRaw(shown.Fd);
    if (id && id != shown.Id) {
        carried.NotCarried =
            NotCarriedText(QStringLiteral("в файле записи теперь другое исследование (идентификатор %1 вместо %2)")
                               .arg(XmlCard::MeasurementIdText(*id), XmlCard::MeasurementIdText(shown.Id)),
                           from);
        return carried;
    }
    // With the open's digest the copy compares every byte it copies with
    // it as it goes, which no time a share keeps (two-second steps, no
    // change time) can fool, and a link is made only to bytes proven the
    // same; without one, only a file untouched since can go along.
    const bool byDigest = shown.Read.Known && !shown.Read.Digest.isEmpty();
    if (!id || (!byDigest && !unchanged())) {
        carried.NotCarried = ChangedText(from);
        return carried;
    }
    FileNameFit::TSecondNameWay way = WayFor(lies, newCard, shown, goOn);
    if (byDigest) {
        way.Digest = shown.Read.Digest;
        way.Size = shown.Read.Size;
        way.BeforeLink = unchanged;
    } else {
        way.StillSame = unchanged;
    }
    // Notes that are to follow are noted before the recording takes its
    // name: a program killed between the two never tells otherwise.
    const QString voice = NotesOf(shown, lies);
    if (!voice.isEmpty())
        carried.NotesNote =
            LeftAtStart::NoteNotesCarry(newCard, CardRecording::VoicePath(newCard), voice);
    int error = 0;
    if (!FileNameFit::SecondName(shown.Fd, CardRecording::RawPath(newCard), &error, way)) {
        // The notes go only with their recording, which the box names.
        LeftAtStart::Drop(std::exchange(carried.NotesNote, 0));
        if (error == ECANCELED)
            carried.NotCarried = StoppedText(from);
        else if (error == ESTALE)
            carried.NotCarried = ChangedText(from);
        else {
            carried.Failed = from;
            carried.Cause = SystemErrorText::ForErrno(error);
            if (from.isEmpty())
                carried.NotCarried = GoneText(carried.Cause);
        }
        return carried;
    }
    carried.Made << CardRecording::RawPath(newCard);
    if (!voice.isEmpty())
        CarryNotes(shown, voice, newCard, goOn, carried);
    return carried;
}

uint64_t NoteFor(const QString &newCard, const QString &recording)
{
    return LeftAtStart::NoteCarry(newCard, CardRecording::RawPath(newCard), recording);
}

TCarried Carry(QWidget *owner, const TShown &shown, const QString &newCard, uint64_t note)
{
    if (shown.Fd < 0) {
        LeftAtStart::Drop(note);
        return {};
    }
    auto job = std::make_shared<TCarryJob>();
    job->Shown = shown;
    job->Shown.Fd = ::fcntl(shown.Fd, F_DUPFD_CLOEXEC, 0);
    if (job->Shown.Fd < 0) {
        TCarried failed;
        failed.Failed = shown.Name;
        failed.Cause = SystemErrorText::ForErrno(errno);
        failed.Note = note;
        return failed;
    }

    if (note == 0)
        note = NoteFor(newCard, shown.Name);
    // Told by the box the result goes into, unless the recording is there.
    const auto noted = [note, newCard](TCarried carried) {
        if (carried.Made.contains(CardRecording::RawPath(newCard)))
            LeftAtStart::Drop(note);
        else
            carried.Note = note;
        return carried;
    };

    QEventLoop loop;
    bool finished = false;
    // Right after the card's own write: the same window goes on, and shows
    // only once the two have lasted.
    std::unique_ptr<TMessageForm> progress = TMessageForm::Continue(owner);
    progress->SetAbort([&] {
        // Too late once the work is done: its end is on its way.
        if (job->Stop())
            loop.quit();
    });
    if (progress->windowModality() != Qt::ApplicationModal)
        progress->setWindowModality(Qt::ApplicationModal);
    progress->SetText(QStringLiteral("Сохранение полной ЭКГ рядом с картой..."));
    progress->ShowWhenLong();
    {
        const std::lock_guard<std::mutex> g(job->Lock);
        job->Receiver = &loop;
    }
    const QPointer<TMessageForm> form = progress.get();
    std::thread([job, newCard, form] {
        {
            const QString where = WhereNow(job->Shown);
            const std::lock_guard<std::mutex> g(job->Lock);
            job->Where = where;
        }
        int told = -1;
        TCarried result = CarryNow(job->Shown, newCard, [&](int64_t done, int64_t total) {
            // In tenths of a per cent, told only when that changes.
            const int permille = int(std::clamp<int64_t>(done * 1000 / std::max<int64_t>(total, 1), 0, 1000));
            if (permille != told) {
                told = permille;
                job->Post([form, permille] {
                    if (form)
                        form->SetProgress(QString(), 1000, permille);
                });
            }
            return job->State == TCarryJob::Running;
        });
        const QStringList made = result.Made;
        {
            const std::lock_guard<std::mutex> g(job->Lock);
            job->Result = std::move(result);
        }
        // Given up by a user who has been told so: nothing is left of it.
        if (!job->Finish()) {
            for (const QString &file : made)
                QFile::remove(file);
            const std::lock_guard<std::mutex> g(job->Lock);
            LeftAtStart::Drop(std::exchange(job->Result.NotesNote, 0));
            return;
        }
        job->Post([job] {
            if (job->Receiver)
                static_cast<QEventLoop *>(job->Receiver)->quit();
        });
    }).detach();
    // The progress window's first paint may already have let the end through.
    if (job->State == TCarryJob::Running)
        loop.exec();
    // The loop also ends when the program quits: the copy is stopped then,
    // unless it is done already.
    job->Stop();
    finished = job->State == TCarryJob::Done;
    {
        const std::lock_guard<std::mutex> g(job->Lock);
        job->Receiver = nullptr;
    }
    if (finished)
        TMessageForm::Linger(std::move(progress));
    progress.reset();
    const std::lock_guard<std::mutex> g(job->Lock);
    if (finished)
        return noted(job->Result);
    // The thread has looked where the recording lies before its copy could
    // be stopped, as a rule; else the kernel's word for it, which asks
    // nothing of a share that may not answer.
    TCarried given;
    given.NotCarried = StoppedText(job->Where.isEmpty() ? KernelPath(shown.Fd) : job->Where);
    return noted(given);
}

QString Text(const TCarried &carried)
{
    QString text;
    if (!carried.Made.isEmpty())
        text = QStringLiteral("\n\nПолная ЭКГ карты сохранена рядом с новым файлом:\n") +
               CardRecording::Lines(carried.Made);
    if (!carried.NotCarried.isEmpty())
        text += QStringLiteral("\n\n") + carried.NotCarried;
    if (!carried.Failed.isEmpty())
        text += QStringLiteral("\n\nФайл полной ЭКГ карты не удалось сохранить рядом с новым файлом (%1); "
                               "он остался под прежним именем:\n%2")
                    .arg(carried.Cause, QDir::toNativeSeparators(carried.Failed));
    return text;
}

} // namespace CardRecordingCarry
