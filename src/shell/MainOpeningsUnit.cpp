// The main window's openings one after another: the start's own file, the
// files later starts hand over and the host launch wait in one queue until
// nothing else runs a loop of its own, so that no window is ever built or
// freed inside another's construction, menu, drag or question.
#include "MainUnit.h"

#include "Common/AppMessageBox.h"
#include "Common/MailDialogUnit.h"
#include "Common/MessageFormUnit.h"
#include "Common/OffWindowWork.h"
#include "platform/SystemErrorText.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTimer>

#include <utility>

#include <cerrno>

#include <sys/stat.h>

namespace {

// A drag runs a loop of its own until the drop; its object lives under the
// widget it started from until Qt frees it afterwards.
bool DragRunning()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->findChild<QDrag *>())
            return true;
    return false;
}

// A progress window lets timers and posted events run while a card loads
// behind it, until the window system has shown it; one due to show holds
// the windows under it already. One kept a moment after its wait is over
// runs nothing.
bool ProgressWindowShown()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *progress = qobject_cast<TMessageForm *>(window);
            progress && progress->Waiting() && !progress->Lingers())
            return true;
    return false;
}

// A modal window other than a progress window kept on screen only until it
// can be read: its wait is over, and a box shown now takes it away.
bool ModalShown()
{
    QWidget *modal = QApplication::activeModalWidget();
    const auto *kept = qobject_cast<TMessageForm *>(modal);
    return modal && !(kept && kept->Lingers());
}

} // namespace

bool TVornDesk_MainForm::MustWait() const
{
    return OpeningDepth > 0 || Closing || Committing || AppMessageBox::OpenBoxCount() > 0 || TMailForm::SendsRunning() > 0
           || ModalShown() || QApplication::activePopupWidget() != nullptr
           || ProgressWindowShown() || DragRunning();
}

void TVornDesk_MainForm::WMCopyData(int code, const QString &path)
{
    if (code == 1) {
        RestoreApplication();
        return;
    }
    if (code != 2)
        return;
    QueueOpening({{FileKindOfForwarded(path), path}, true});
}

void TVornDesk_MainForm::OpenChosenCard(const QString &path)
{
    QueueOpening({{TCommandLineRequest::CardFile, path}, false});
}

void TVornDesk_MainForm::QueueOpening(const TOpening &opening)
{
    PendingOpenings << opening;
    if (Closed)
        HandPendingToNewStarts();
    else
        RunPendingOpenings();
}

void TVornDesk_MainForm::RunPendingOpenings()
{
    if (Closed || Destroyed)
        return;
    while (CloseWaiting || !PendingOpenings.isEmpty()) {
        // The walk that runs an opening takes the next one itself once it is
        // over; a timer falling due inside it only looks again later.
        if (MustWait()) {
            DeferredTimer->start();
            return;
        }
        // A close asked for while an opening ran comes before the openings
        // that waited meanwhile: the user wanted to leave before they came.
        if (CloseWaiting) {
            CloseWaiting = false;
            close();
            if (Closed)
                return;
            continue;
        }
        RunOpening(PendingOpenings.takeFirst());
    }
}

void TVornDesk_MainForm::RunOpening(const TOpening &opening)
{
    const QScopedValueRollback<int> running(OpeningDepth, OpeningDepth + 1);
    const QString &path = opening.Request.Path;
    // The host waits for the result of its own card: opening another one
    // would ask to close that card and could end the task for the host.
    if (opening.HandedOver && Launch.HostResultPending()) {
        AppMessageBox::ShowInfo(this, QStringLiteral("Во время выполнения задания базы данных другие файлы не "
                                                     "открываются:\n") + path);
        return;
    }
    // A launch file that cannot be read starts no task, as the host expects.
    if (opening.Request.Kind != TCommandLineRequest::LaunchFile && HasUnreachableBytes(path)) {
        AppMessageBox::ShowError(this, UnreachableNameMessage(path));
        return;
    }
    // A card's opening reads the file behind its own progress window; a dump
    // or a patient file, the start's own or one handed over by a later
    // start, is looked at the same way first, since it may lie on a share
    // that stops answering.
    const bool looked = opening.Request.Kind == TCommandLineRequest::RamFile
                        || opening.Request.Kind == TCommandLineRequest::PatientFile;
    if (looked && !HandedFileIsThere(path))
        return;
    switch (opening.Request.Kind) {
    case TCommandLineRequest::None: break;
    case TCommandLineRequest::LaunchFile: LoadLaunchContext(path); break;
    case TCommandLineRequest::RamFile: OpenRamFile(path); break;
    case TCommandLineRequest::PatientFile: OpenRegEcgWindow(path); break;
    case TCommandLineRequest::CardFile: OpenCardFile(path, nullptr); break;
    }
}

bool TVornDesk_MainForm::HandedFileIsThere(const QString &path)
{
    // The system's cause where it has one other than a missing name: a share
    // gone away is told as such, not as a file that is not there.
    struct TLook {
        int Error = 0;
        bool File = false;
    } look;
    if (!OffWindowWork::Run<TLook>(
            this, QStringLiteral("Проверка файла..."),
            [path](TWorkStop &) {
                TLook l;
                struct stat st {};
                if (::stat(QFile::encodeName(path).constData(), &st) != 0)
                    l.Error = errno;
                else
                    l.File = S_ISREG(st.st_mode);
                return l;
            },
            look))
        return false;
    if (look.Error != 0 && look.Error != ENOENT && look.Error != ENOTDIR) {
        AppMessageBox::ShowError(this, QStringLiteral("Ошибка при открытии файла:\n") + SystemErrorText::ForErrno(look.Error)
                                           + QStringLiteral("\n(") + path + QLatin1Char(')'));
        return false;
    }
    if (!look.File)
        AppMessageBox::ShowError(this, QStringLiteral("Файл не найден:\n") + path);
    return look.File;
}

void TVornDesk_MainForm::HandPendingToNewStarts()
{
    // This window has stopped taking requests; a file a later start handed
    // over meanwhile (say while the exit question was on screen) goes to a
    // start of its own, which finds nobody listening and runs the program.
    const QList<TOpening> pending = std::exchange(PendingOpenings, {});
    for (const TOpening &opening : pending) {
        if (!opening.HandedOver)
            continue;
        if (!StartOwnProgram || !StartOwnProgram(opening.Request.Path))
            AppMessageBox::ShowError(nullptr, QStringLiteral("Программа завершает работу, и файл не открыт:\n")
                                                  + opening.Request.Path);
    }
}
