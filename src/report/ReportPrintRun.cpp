// "Печать": the print dialog, then the sheets written one at a time between
// the window's own events, then the job's outcome. Nothing here waits in a
// loop of its own: every step is a timer's, so the windows repaint, the
// user can stop the run, and an opening or a close asked for meanwhile is
// not run in the middle of it.
#include "ReportPreview.h"

#include "ReportDialogs.h"
#include "ReportPrintJob.h"
#include "ReportSheet.h"
#include "Common/AtomicSave.h"
#include "Common/MessageFormUnit.h"
#include "platform/BlockedCloseRequests.h"
#include "platform/PeerThread.h"
#include "platform/SystemErrorText.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <memory>

namespace Report {

namespace {

// How long a job the server took is followed at most, and how often it is
// asked. A printer's program that asks for a password does so once it has
// reached the printer, seconds after the server took the job.
constexpr int kFollowMs = 15000;
constexpr int kFollowStepMs = 100;
// The server is asked off the window's thread. A question asked at the end
// of the following gets this long to be answered before the job is told as
// the server last told it; the queue's state before painting and the
// handing over of the job get as long as the following.
constexpr int kLastAnswerMs = 2000;
constexpr int kAnswerMs = kFollowMs;
// After the last sheet, the turns of the event loop that the run lets pass
// before the document is handed over: a press of "Прервать" made while the
// sheet was painted reaches the button only a turn or two after the window
// system has it.
constexpr int kSettleTurns = 3;
constexpr int kSettleStepMs = 10;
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

// The PDF engine writes into this device; every write goes to the file at
// once and is checked, and the first that fails is kept for the run to see
// after the sheet that made it.
class TCheckedOutput : public QIODevice {
public:
    explicit TCheckedOutput(AtomicSave::TPieceWriter &writer) : Writer(writer) {}
    int Errno = 0; // of the first write that failed; 0 while all went

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        if (Errno != 0)
            return -1;
        errno = 0;
        if (!Writer.Write(data, size)) {
            Errno = errno != 0 ? errno : EIO;
            return -1;
        }
        return size;
    }
    qint64 readData(char *, qint64) override { return -1; }

private:
    AtomicSave::TPieceWriter &Writer;
};

class TPrintRun : public QObject {
public:
    TPrintRun(QWidget *owner, const TPreparedPages &pages, std::unique_ptr<QPrinter> printer, int from, int to,
              TPrintDone done)
        : QObject(owner), Owner(owner), Pages(pages), Printer(std::move(printer)), Check(*Printer), From(from),
          To(to), Done(std::move(done)), Peer(this)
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
    }

    ~TPrintRun() override
    {
        // Gone with its owner part-way: whatever was written is dropped.
        EndDocument();
        delete Progress;
    }

    void Start()
    {
        if (Check.ToFile())
            return BeginDocument();
        // A queue that cannot take the job costs no painting; the server is
        // asked off the window's thread, under the progress window whose
        // "Прервать" ends the wait.
        if (!ShowProgress())
            return;
        Asking = true;
        AskWithin(kAnswerMs, [this] {
            PrintQueue::TQueueState silent;
            silent.ServerError = QStringLiteral("не отвечает");
            Finish(Check.CannotStart(silent));
        });
        Peer.Call<PrintQueue::TQueueState>([queue = Check.QueueName()] { return PrintQueue::QueryQueue(queue); },
                                           [this](const PrintQueue::TQueueState &state) {
                                               Answered();
                                               Asking = false;
                                               if (Aborted)
                                                   return Finish(QString());
                                               const QString failure = Check.CannotStart(state);
                                               if (!failure.isEmpty())
                                                   return Finish(failure);
                                               BeginDocument();
                                           });
    }

private:
    void BeginDocument()
    {
        QString path = Printer->outputFileName();
        if (!Check.ToFile()) {
            Spool = std::make_unique<QTemporaryDir>();
            if (!Spool->isValid())
                return Finish(QStringLiteral("Не удалось создать временный файл задания печати: ") +
                              Spool->errorString() + QLatin1Char('.'));
            path = Spool->filePath(QStringLiteral("report.pdf"));
        }
        Path = path;
        Writer = std::make_unique<AtomicSave::TPieceWriter>(path);
        QString error;
        if (!Writer->Open(&error))
            return Finish(WriteFailure(error));
        Output = std::make_unique<TCheckedOutput>(*Writer);
        Output->open(QIODevice::WriteOnly);
        Pdf = std::make_unique<QPdfWriter>(Output.get());
        Pdf->setResolution(Printer->resolution());
        Pdf->setPageLayout(Printer->pageLayout());
        Pdf->setTitle(Printer->docName());
        Pdf->setCreator(Printer->creator());
        if (!Painter.begin(Pdf.get()))
            return Finish(NotComposed());
        if (!Progress && !ShowProgress())
            return;
        Next = From;
        QTimer::singleShot(0, this, [this] { PaintNext(); });
    }

    // False when the run ended while the window was being shown.
    bool ShowProgress()
    {
        // Modal: the window under it takes no input (and no close) while
        // the sheets it owns are printed. A close the window manager asks
        // of that window meanwhile is kept and carried out at the end.
        if (QWidget *shown = ShownWindow(Owner))
            BlockedCloseRequests::Watch(shown, [this, shown] { Closing = shown; }, this);
        Progress = new TMessageForm(Owner);
        Progress->setWindowModality(Qt::ApplicationModal);
        Progress->SetAbort([this] {
            Aborted = true;
            // Waiting for the server, nothing of the run's own is under way:
            // it ends at once (after the button's own click is over).
            if (Asking)
                QTimer::singleShot(0, this, [this] {
                    if (Asking)
                        Finish(QString());
                });
        });
        Progress->SetProgress(QString(), To - From + 1, 0);
        Progress->show();
        // The window's first text waits for it to be mapped, letting the
        // window system's events through: the run may have ended meanwhile.
        const QPointer<TPrintRun> self(this);
        Progress->SetText(QStringLiteral("Печать отчета..."));
        return bool(self);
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
        if (Check.ToFile())
            return QStringLiteral("Не удалось записать файл ") + Path + QStringLiteral(": ") + cause + QLatin1Char('.');
        return QStringLiteral("Не удалось записать временный файл задания печати: ") + cause + QLatin1Char('.');
    }

    QString NotComposed() const
    {
        if (Check.ToFile())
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
        Writer.reset(); // not committed: its temporary file goes
        Spool.reset();
    }

    void PaintNext()
    {
        if (Aborted)
            return Finish(QString());
        if (Next > From)
            Pdf->newPage();
        Pages.Sheet(Next).Paint(Painter, Printer->resolution() / kUnitsPerInch);
        // The engine writes a sheet's pictures as they come, and the sheet
        // itself when the next begins: a full disk shows here, not at the end.
        if (Output->Errno != 0)
            return Finish(WriteFailure(SystemErrorText::ForErrno(Output->Errno)));
        const int count = To - From + 1;
        const int done = Next - From + 1;
        const QPointer<TPrintRun> self(this);
        Progress->SetProgress(QStringLiteral("Лист %1 из %2").arg(done).arg(count), count, done);
        if (!self)
            return;
        if (++Next <= To) {
            QTimer::singleShot(0, this, [this] { PaintNext(); });
            return;
        }
        const bool ended = Painter.end();
        Pdf.reset();
        if (Output->Errno != 0)
            return Finish(WriteFailure(SystemErrorText::ForErrno(Output->Errno)));
        if (!ended)
            return Finish(NotComposed());
        Output.reset();
        Settle(0);
    }

    // The document is whole but nothing has left yet: a press of "Прервать"
    // still stops the run. It waits for the press made while the last sheet
    // was painted, and for a press held on the button, to be let go.
    void Settle(int turn)
    {
        if (Aborted)
            return Finish(QString());
        const QPushButton *abort = Progress ? Progress->AbortButton() : nullptr;
        if (turn < kSettleTurns || (abort && abort->isDown())) {
            QTimer::singleShot(kSettleStepMs, this, [this, turn] { Settle(turn + 1); });
            return;
        }
        HandOver();
    }

    void HandOver()
    {
        // From here the run cannot be stopped: the button goes before
        // anything leaves, so a press can no longer seem to be ignored.
        if (Progress)
            Progress->SetAbort({});
        QString error;
        const bool placed = Writer->Commit(&error);
        Writer.reset();
        if (!placed)
            return Finish(WriteFailure(error));
        if (Check.ToFile())
            return Finish(QString());

        const QPointer<TPrintRun> self(this);
        if (Progress)
            Progress->SetText(QStringLiteral("Передача задания принтеру..."));
        if (!self)
            return;
        // The server reads the document from the spool while it takes the
        // job; a run that stops waiting for it leaves the file to the call,
        // which holds it open.
        AskWithin(kAnswerMs, [this] {
            Finish(QStringLiteral("Сервер печати не ответил, принял ли он задание для принтера «") +
                   Check.QueueName() +
                   QStringLiteral("». Проверьте очередь принтера, прежде чем печатать отчет снова."));
        });
        Peer.Call<TPrintJobCheck::TSubmitted>(
            [job = Check.Job(*Printer, Path)] { return TPrintJobCheck::Submit(job); },
            [this](const TPrintJobCheck::TSubmitted &submitted) {
                Answered();
                Spool.reset();
                const QString failure = Check.Submitted(submitted);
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
        Peer.Call<TPrintJobCheck::TAnswer>(
            [queue = Check.QueueName(), id = Check.JobId()] { return TPrintJobCheck::Ask(queue, id); },
            [this](const TPrintJobCheck::TAnswer &answer) { Judge(&answer); });
    }

    void Judge(const TPrintJobCheck::TAnswer *answer)
    {
        if (Ended)
            return;
        switch (Check.Follow(answer, !answer || Following.elapsed() >= kFollowMs)) {
        case TPrintJobCheck::TFollow::Again: QTimer::singleShot(kFollowStepMs, this, [this] { FollowJob(); }); return;
        case TPrintJobCheck::TFollow::Failed: return Finish(Check.Failure());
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
        Answered();
        Peer.Drop();
        setObjectName(QString());
        EndDocument();
        delete Progress;
        const QPointer<TPrintRun> self(this);
        bool printed = false;
        if (!failure.isEmpty()) {
            ShowPrintFailure(Owner, failure);
        } else if (!Aborted) {
            printed = true;
            if (!Check.Waiting().isEmpty())
                ShowPrintWaiting(Owner, Check.Waiting());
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
    std::unique_ptr<QPrinter> Printer;
    TPrintJobCheck Check;
    const int From;
    const int To;
    TPrintDone Done;
    QString Path;
    std::unique_ptr<QTemporaryDir> Spool; // the document of a run to a queue
    std::unique_ptr<AtomicSave::TPieceWriter> Writer;
    std::unique_ptr<TCheckedOutput> Output;
    std::unique_ptr<QPdfWriter> Pdf;
    QPainter Painter;
    QPointer<TMessageForm> Progress;
    int Next = 0;
    bool Aborted = false;
    QElapsedTimer Following;
    TPeerThread Peer;
    // The time a question to the server gets, and what is done when it ends.
    QTimer Limit;
    std::function<void()> Overdue;
    bool Asking = false; // the queue's state is being asked before painting
    bool Ended = false;
    // The window the user sees the run from, once a close was asked of it.
    QPointer<QWidget> Closing;
};

} // namespace

bool PrintRunning(const QWidget *owner)
{
    return owner && owner->findChild<QObject *>(kRunName, Qt::FindDirectChildrenOnly);
}

void PrintSheets(QWidget *owner, const TPreparedPages &pages, const QString &documentName, const QString &proposedFile,
                 TPrintDone done)
{
    if (pages.GetCount() == 0) {
        if (done)
            done(false);
        return;
    }
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    SetA4(*printer);
    printer->setDocName(documentName);
    printer->setFromTo(1, pages.GetCount());
    if (!ShowPrintDialog(owner, *printer, proposedFile)) {
        if (done)
            done(false);
        return;
    }
    int from = 0, to = pages.GetCount() - 1;
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        from = std::max(0, printer->fromPage() - 1);
        to = std::min(pages.GetCount() - 1, printer->toPage() - 1);
    }
    if (from > to) {
        if (done)
            done(false);
        return;
    }
    (new TPrintRun(owner, pages, std::move(printer), from, to, std::move(done)))->Start();
}

} // namespace Report
