// "Печать": the print server asked whether it answers, the print dialog,
// then the sheets painted one at a time between the window's own events
// while a thread of the run's writes them, then the job's outcome. Nothing
// here waits in a loop of its own: every step is a timer's or an answer's,
// so the windows repaint, the user can stop the run, and an opening or a
// close asked for meanwhile is not run in the middle of it.
#include "ReportPreview.h"

#include "ReportDialogs.h"
#include "ReportExport.h"
#include "ReportPrintFeed.h"
#include "ReportPaper.h"
#include "ReportPrintJob.h"
#include "ReportSheet.h"
#include "Common/FolderDialogUnit.h"
#include "Common/MessageFormUnit.h"
#include "platform/BlockedCloseRequests.h"
#include "platform/PeerThread.h"
#include "platform/PrintQueue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

namespace Report {

namespace {

// How long a job the server took is followed at most, and how often it is
// asked. A printer's program that asks for a password does so once it has
// reached the printer, seconds after the server took the job.
constexpr int kFollowMs = 15000;
constexpr int kFollowStepMs = 100;
// The server is asked off the window's thread. A question asked at the end
// of the following gets this long to be answered before the job is told as
// the server last told it; its first answer before the dialog, the queue's
// state before painting and the handing over of the job get as long as the
// following.
constexpr int kLastAnswerMs = 2000;
constexpr int kAnswerMs = kFollowMs;
// After the last sheet, the turns of the event loop that the run lets pass
// before the document is handed over: a press of "Прервать" made while the
// sheet was painted reaches the button only a turn or two after the window
// system has it.
constexpr int kSettleTurns = 3;
constexpr int kSettleStepMs = 10;
// Before each sheet the painting looks whether the writing thread failed,
// and waits for it while more than this many sheets' pieces of the document
// are not yet written: a share that stalls holds the run there (with
// "Прервать"), not the memory, and a full disk ends it at the sheet that
// filled it or the one after, never later.
constexpr int kUnwrittenPieces = 1;
// A run stopped while its document was being written waits this long for
// the writing thread to remove what it wrote before the run ends: at once
// on a disk that answers; a share that holds the write is not waited for.
constexpr int kLetGoMs = 500;
const QString kRunName = QStringLiteral("ReportPrintRun");

// The window the user sees a run of `owner` from: the owner, or the window
// it was made for when it is not shown itself.
QWidget *ShownWindow(QWidget *owner)
{
    for (QWidget *w = owner; w; w = w->parentWidget())
        if (w->isWindow() && w->isVisible())
            return w;
    return nullptr;
}

void SetA4(QPrinter &printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// The PDF engine writes into this device; what it wrote since the last
// sheet is handed to the writing thread after each.
class TCollectedOutput : public QIODevice {
public:
    QByteArray Take() { return std::exchange(Bytes, QByteArray()); }

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        Bytes.append(data, qsizetype(size));
        return size;
    }
    qint64 readData(char *, qint64) override { return -1; }

private:
    QByteArray Bytes;
};

class TPrintRun : public QObject {
public:
    TPrintRun(QWidget *owner, const TPreparedPages &pages, const QString &documentName, const QString &proposedFile,
              const QString &folderKey, TPrintDone done)
        : QObject(owner), Owner(owner), Pages(pages), DocumentName(documentName), ProposedFile(proposedFile),
          FolderKey(folderKey), Done(std::move(done)), Peer(this), Writing(this)
    {
        setObjectName(kRunName);
        Limit.setSingleShot(true);
        connect(&Limit, &QTimer::timeout, this, [this] {
            // The question under way is left to its thread; its answer, if
            // it ever comes, is not waited for.
            Peer.Drop();
            if (const std::function<void()> overdue = std::move(Overdue))
                overdue();
        });
        LetGo.setSingleShot(true);
        connect(&LetGo, &QTimer::timeout, this, [this] { Conclude(); });
    }

    ~TPrintRun() override
    {
        // Gone with its owner part-way: whatever was written is dropped.
        EndDocument();
        delete Progress;
    }

    void Start()
    {
        // Modal windows of the run (the progress window, the dialog) keep
        // the window under them from input and from its close; a close the
        // window manager asks of it meanwhile is carried out at the end.
        if (QWidget *shown = ShownWindow(Owner))
            BlockedCloseRequests::Watch(shown, [this, shown] { Closing = shown; }, this);
        // The platform's printer and its dialog ask the print server on the
        // window's thread as they are made: they are made only once the
        // server has answered the same questions off it.
        if (!ShowProgress(QStringLiteral("Обращение к серверу печати...")))
            return;
        Waiting = true;
        AskWithin(kAnswerMs, [this] { Finish(TPrintJobCheck::ServerSilent()); });
        Peer.Call<bool>(
            [] {
                PrintQueue::AskPrinters();
                return true;
            },
            [this](bool) {
                Answered();
                Waiting = false;
                if (Aborted)
                    return Finish(QString());
                Choose();
            });
    }

private:
    // The print dialog, then the run as the user set it up.
    void Choose()
    {
        delete Progress;
        Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        SetA4(*Printer);
        Printer->setDocName(DocumentName);
        Printer->setFromTo(1, Pages.GetCount());
        const QPointer<TPrintRun> self(this);
        // The folder the form last printed a file into is looked at off the
        // window's thread (it may be on a share that has stopped answering),
        // as every dialog's start is; one not there gives the proposal's own.
        QString proposal = ProposedFile;
        QString note;
        if (!FolderKey.isEmpty()) {
            const QString folder = FileDialogs::KeptFolderThere(FolderKey, &note);
            if (!self || Ended)
                return;
            if (!folder.isEmpty())
                proposal = QDir(folder).filePath(QFileInfo(ProposedFile).fileName());
        }
        const bool accepted = ShowPrintDialog(Owner, *Printer, proposal, note);
        if (!self || Ended)
            return;
        From = 0;
        To = Pages.GetCount() - 1;
        if (Printer->printRange() == QPrinter::PageRange && Printer->fromPage() > 0) {
            From = std::max(0, Printer->fromPage() - 1);
            To = std::min(Pages.GetCount() - 1, Printer->toPage() - 1);
        }
        if (!accepted || From > To) {
            Aborted = true;
            return Finish(QString());
        }
        // The sheets are upright A4: on a page the dialog turned ("Альбомная")
        // a third of each would fall off the paper. The paper stays as
        // chosen, upright, and each sheet reaches it whole: at its own size
        // where it fits, shrunk to the paper where it does not (A5, Letter).
        Printer->setPageOrientation(QPageLayout::Portrait);
        Area = Printer->pageLayout().paintRect(QPageLayout::Millimeter).size() * kUnitsPerMm;
        Check.emplace(*Printer);
        if (Check->ToFile())
            return BeginDocument();
        // A queue that cannot take the job costs no painting; the server is
        // asked off the window's thread, under the progress window whose
        // "Прервать" ends the wait.
        if (!ShowProgress(QStringLiteral("Печать отчета...")))
            return;
        Waiting = true;
        AskWithin(kAnswerMs, [this] { Finish(TPrintJobCheck::ServerSilent()); });
        Peer.Call<PrintQueue::TQueueState>([queue = Check->QueueName()] { return PrintQueue::QueryQueue(queue); },
                                           [this](const PrintQueue::TQueueState &state) {
                                               Answered();
                                               Waiting = false;
                                               if (Aborted)
                                                   return Finish(QString());
                                               const QString failure = Check->CannotStart(state);
                                               if (!failure.isEmpty())
                                                   return Finish(failure);
                                               BeginDocument();
                                           });
    }

    void BeginDocument()
    {
        QString path = Printer->outputFileName();
        if (!Check->ToFile()) {
            Spool = std::make_unique<QTemporaryDir>();
            if (!Spool->isValid())
                return Finish(QStringLiteral("Не удалось создать временный файл задания печати: ") +
                              Spool->errorString() + QLatin1Char('.'));
            path = Spool->filePath(QStringLiteral("report.pdf"));
        }
        Path = path;
        // Shown before the writing begins: the window's first paint lets
        // events through, the writing thread's news among them.
        if (!Progress && !ShowProgress(QStringLiteral("Печать отчета...")))
            return;
        const QPointer<TPrintRun> self(this);
        Progress->SetProgress(QString(), To - From + 1, 0);
        if (!self || Ended)
            return;
        Feed = std::make_unique<TDocumentFeed>(Path, Writing.Poster(),
                                               [this](const TDocumentFeed::TNews &news) { Heard(news); });
        Output = std::make_unique<TCollectedOutput>();
        Output->open(QIODevice::WriteOnly);
        Pdf = std::make_unique<QPdfWriter>(Output.get());
        Pdf->setResolution(Printer->resolution());
        Pdf->setPageLayout(Printer->pageLayout());
        Pdf->setTitle(Printer->docName());
        Pdf->setCreator(Printer->creator());
        if (!Painter.begin(Pdf.get()))
            return Finish(NotComposed());
        Next = From;
        QTimer::singleShot(0, this, [this] { PaintNext(); });
    }

    // False when the run ended (or went) while the window was being shown.
    bool ShowProgress(const QString &text)
    {
        Progress = new TMessageForm(Owner);
        Progress->setWindowModality(Qt::ApplicationModal);
        Progress->SetAbort([this] {
            // Once the file is being put in place, it is too late.
            if (Feed && !Feed->Stop())
                return;
            Aborted = true;
            // Waiting for the server or the writing thread, nothing of the
            // run's own is under way: it ends at once (after the button's
            // own click is over).
            if (Waiting)
                QTimer::singleShot(0, this, [this] {
                    if (Waiting)
                        Finish(QString());
                });
        });
        // The server mostly answers at once: the window shows only for a
        // wait that lasts, with its text from its first paint.
        const QPointer<TPrintRun> self(this);
        Progress->SetText(text);
        Progress->ShowWhenLong();
        return self && !Ended;
    }

    // The question just asked gets `ms` to be answered; `overdue` runs when
    // it has not been.
    void AskWithin(int ms, std::function<void()> overdue)
    {
        Overdue = std::move(overdue);
        Limit.start(ms);
    }
    void Answered()
    {
        Limit.stop();
        Overdue = nullptr;
    }

    QString WriteFailure(const QString &cause) const
    {
        if (Check->ToFile())
            return QStringLiteral("Не удалось записать файл ") + Path + QStringLiteral(": ") + cause + QLatin1Char('.');
        return QStringLiteral("Не удалось записать временный файл задания печати: ") + cause + QLatin1Char('.');
    }

    QString NotComposed() const
    {
        if (Check->ToFile())
            return WriteFailure(QStringLiteral("документ не удалось составить"));
        return QStringLiteral("Не удалось начать печать на принтере «") + Printer->printerName() +
               QStringLiteral("».");
    }

    void EndDocument()
    {
        if (Painter.isActive())
            Painter.end();
        Pdf.reset();
        Output.reset();
        Feed.reset(); // not placed: its thread removes what it wrote
        Spool.reset();
    }

    void PaintNext()
    {
        if (Ended)
            return;
        if (Aborted)
            return Finish(QString());
        if (const QString failure = Feed->Failure(); !failure.isEmpty())
            return Finish(WriteFailure(failure));
        // A share that takes the document slower than it is painted holds
        // the painting here until the writing thread catches up.
        if (Feed->Unwritten() > kUnwrittenPieces) {
            Waiting = true;
            return;
        }
        Progress->ShowIfDue();
        if (Next > From)
            Pdf->newPage();
        PaintOnPaper(Painter, Pages.Sheet(Next), Printer->resolution() / kUnitsPerInch, Area);
        // The engine writes a sheet's pictures as they come, and the sheet
        // itself when the next begins.
        Feed->Add(Output->Take());
        const int count = To - From + 1;
        const int done = Next - From + 1;
        const QPointer<TPrintRun> self(this);
        Progress->SetProgress(QStringLiteral("Лист %1 из %2").arg(done).arg(count), count, done);
        if (!self || Ended)
            return;
        if (++Next <= To) {
            QTimer::singleShot(0, this, [this] { PaintNext(); });
            return;
        }
        const bool ended = Painter.end();
        Pdf.reset();
        if (!ended)
            return Finish(NotComposed());
        Feed->Add(Output->Take());
        Output.reset();
        Settle(0);
    }

    // What the writing thread tells.
    void Heard(const TDocumentFeed::TNews &news)
    {
        if (news.Kind == TDocumentFeed::TNews::Ended) {
            FeedEnded = true;
            if (Ended)
                Conclude();
            return;
        }
        if (Ended)
            return;
        switch (news.Kind) {
        case TDocumentFeed::TNews::Progress:
            if (Waiting && Output && Feed && Feed->Unwritten() <= kUnwrittenPieces) {
                Waiting = false;
                QTimer::singleShot(0, this, [this] { PaintNext(); });
            }
            return;
        case TDocumentFeed::TNews::Placing:
            // From here the run cannot be stopped: the button goes, so a
            // press can no longer seem to be ignored.
            if (Progress)
                Progress->SetAbort({});
            return;
        case TDocumentFeed::TNews::Failed: return Finish(WriteFailure(news.Failure));
        case TDocumentFeed::TNews::Placed:
            Waiting = false;
            Feed.reset();
            if (Check->ToFile()) {
                FileDialogs::KeepFolder(FolderKey, QFileInfo(Path).absolutePath());
                return Finish(QString());
            }
            return HandOver();
        case TDocumentFeed::TNews::Ended: return;
        }
    }

    // The document is whole but nothing has left yet: a press of "Прервать"
    // still stops the run. It waits for the press made while the last sheet
    // was painted, and for a press held on the button, to be let go, before
    // the file may be put in place.
    void Settle(int turn)
    {
        if (Ended)
            return;
        if (Aborted)
            return Finish(QString());
        const QPushButton *abort = Progress ? Progress->AbortButton() : nullptr;
        if (turn < kSettleTurns || (abort && abort->isDown())) {
            QTimer::singleShot(kSettleStepMs, this, [this, turn] { Settle(turn + 1); });
            return;
        }
        // What the share has not yet taken is written with "Прервать" still
        // at hand.
        const QPointer<TPrintRun> self(this);
        if (Progress && Feed->Unwritten() > 0)
            Progress->SetProgress(QStringLiteral("Запись файла..."), To - From + 1, To - From + 1);
        if (!self || Ended)
            return;
        Waiting = true;
        Feed->Close();
    }

    void HandOver()
    {
        const QPointer<TPrintRun> self(this);
        if (Progress)
            Progress->SetText(QStringLiteral("Передача задания принтеру..."));
        if (!self || Ended)
            return;
        // The server reads the document from the spool while it takes the
        // job; a run that stops waiting for it leaves the file to the call,
        // which holds it open.
        AskWithin(kAnswerMs, [this] {
            Finish(QStringLiteral("Сервер печати не ответил, принял ли он задание для принтера «") +
                   Check->QueueName() +
                   QStringLiteral("». Проверьте очередь принтера, прежде чем печатать отчет снова."));
        });
        Peer.Call<TPrintJobCheck::TSubmitted>(
            [job = Check->Job(*Printer, Path)] { return TPrintJobCheck::Submit(job); },
            [this](const TPrintJobCheck::TSubmitted &submitted) {
                Answered();
                Spool.reset();
                const QString failure = Check->Submitted(submitted);
                if (!failure.isEmpty())
                    return Finish(failure);
                Following.start();
                // Whatever the server does, the following ends in its time:
                // a question it leaves unanswered is not waited for.
                AskWithin(kFollowMs + kLastAnswerMs, [this] { Judge(nullptr); });
                FollowJob();
            });
    }

    void FollowJob()
    {
        if (Ended)
            return;
        Peer.Call<TPrintJobCheck::TAnswer>(
            [queue = Check->QueueName(), id = Check->JobId()] { return TPrintJobCheck::Ask(queue, id); },
            [this](const TPrintJobCheck::TAnswer &answer) { Judge(&answer); });
    }

    void Judge(const TPrintJobCheck::TAnswer *answer)
    {
        if (Ended)
            return;
        switch (Check->Follow(answer, !answer || Following.elapsed() >= kFollowMs)) {
        case TPrintJobCheck::TFollow::Again: QTimer::singleShot(kFollowStepMs, this, [this] { FollowJob(); }); return;
        case TPrintJobCheck::TFollow::Failed: return Finish(Check->Failure());
        case TPrintJobCheck::TFollow::Printed:
        case TPrintJobCheck::TFollow::Waiting: return Finish(QString());
        }
    }

    // Ends the run: `failure` told, or the job's waiting told, or nothing
    // for a run the user stopped or one that printed.
    void Finish(const QString &failure)
    {
        if (Ended)
            return;
        Ended = true;
        Waiting = false;
        Answered();
        // Nothing of a question still under way reaches the run from here,
        // the boxes below included.
        Peer.Drop();
        Failure = failure;
        if (Painter.isActive())
            Painter.end();
        Pdf.reset();
        Output.reset();
        // What the writing thread wrote goes before the run is told ended,
        // unless the share holds it.
        if (Feed && !FeedEnded) {
            Feed->Stop();
            if (Progress)
                Progress->SetAbort({});
            LetGo.start(kLetGoMs);
            return;
        }
        Conclude();
    }

    void Conclude()
    {
        if (Concluded)
            return;
        Concluded = true;
        LetGo.stop();
        Writing.Drop();
        setObjectName(QString());
        EndDocument();
        delete Progress;
        const QPointer<TPrintRun> self(this);
        bool printed = false;
        if (!Failure.isEmpty()) {
            ShowPrintFailure(Owner, Failure);
        } else if (!Aborted) {
            printed = true;
            if (Check && !Check->Waiting().isEmpty())
                ShowPrintWaiting(Owner, Check->Waiting());
        }
        if (!self) // the owner went while the box was up
            return;
        const TPrintDone done = std::move(Done);
        const QPointer<QWidget> closing = Closing;
        deleteLater();
        if (done)
            done(printed);
        // What the print left of the window (a failure, a stop) ends as the
        // user asked while it ran.
        if (closing && closing->isVisible())
            closing->close();
    }

    QPointer<QWidget> Owner;
    const TPreparedPages &Pages;
    const QString DocumentName;
    const QString ProposedFile;
    const QString FolderKey;
    std::unique_ptr<QPrinter> Printer;
    std::optional<TPrintJobCheck> Check;
    int From = 0;
    int To = 0;
    QSizeF Area; // the paper's printable area, report units
    TPrintDone Done;
    QString Path;
    std::unique_ptr<QTemporaryDir> Spool; // the document of a run to a queue
    std::unique_ptr<TDocumentFeed> Feed;
    bool FeedEnded = false; // the writing thread has ended
    std::unique_ptr<TCollectedOutput> Output;
    std::unique_ptr<QPdfWriter> Pdf;
    QPainter Painter;
    QPointer<TMessageForm> Progress;
    int Next = 0;
    bool Aborted = false;
    QElapsedTimer Following;
    TPeerThread Peer;    // the questions to the server
    TPeerThread Writing; // the news of the writing thread
    // The time a question to the server gets, and what is done when it ends.
    QTimer Limit;
    std::function<void()> Overdue;
    // Nothing of the run's own is under way on the window's thread: it
    // waits for the server or for the writing thread.
    bool Waiting = false;
    bool Ended = false;
    QString Failure; // told once the run has ended
    QTimer LetGo;
    bool Concluded = false;
    // The window the user sees the run from, once a close was asked of it.
    QPointer<QWidget> Closing;
};

} // namespace

bool PrintRunning(const QWidget *owner)
{
    return owner && owner->findChild<QObject *>(kRunName, Qt::FindDirectChildrenOnly);
}

void PrintSheets(QWidget *owner, const TPreparedPages &pages, const QString &documentName, const QString &proposedFile,
                 TPrintDone done, const QString &folderKey)
{
    if (pages.GetCount() == 0) {
        ShowNothingToPrint(owner);
        if (done)
            done(false);
        return;
    }
    (new TPrintRun(owner, pages, documentName, proposedFile, folderKey, std::move(done)))->Start();
}

} // namespace Report
