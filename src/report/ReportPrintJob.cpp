#include "ReportPrintJob.h"

#include "Common/AppMessageBox.h"
#include "platform/PrintQueue.h"

#include <QPrintEngine>
#include <QPrinter>

namespace Report {

namespace {

QString Named(const QString &queue)
{
    return QStringLiteral("«") + queue + QStringLiteral("»");
}

QString Unreachable(const QString &cause)
{
    return QStringLiteral("Сервер печати недоступен") +
           (cause.isEmpty() ? QString() : QStringLiteral(" (") + cause + QLatin1Char(')')) + QLatin1Char('.');
}

// The dialog's settings as the server takes them with a job: the paper, the
// copies, both sides, the colour choice (a PDF is written in colour), and
// the options of the dialog's own page for the printer.
PrintQueue::TJobOptions JobOptions(const QPrinter &printer)
{
    PrintQueue::TJobOptions options;
    options.emplace_back("media", printer.pageLayout().pageSize().key().toUtf8());
    if (printer.copyCount() > 1) {
        options.emplace_back("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies())
            options.emplace_back("Collate", "True");
    }
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: options.emplace_back("sides", "one-sided"); break;
    case QPrinter::DuplexAuto:
    case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
    }
    if (printer.colorMode() == QPrinter::GrayScale)
        options.emplace_back("print-color-mode", "monochrome");
    // The platform's engine keeps that page's choices as name, value, …
    constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    const QStringList pairs = printer.printEngine()->property(kCupsOptions).toStringList();
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        options.emplace_back(pairs[i].toUtf8(), pairs[i + 1].toUtf8());
    return options;
}

} // namespace

TPrintJobCheck::TPrintJobCheck(const QPrinter &printer)
{
    // A printer the platform no longer finds (its server went away while
    // the dialog was open) is turned into a PDF output without a file: it is
    // still the queue the user chose, and asked about as one.
    File = !printer.outputFileName().isEmpty();
    if (!File)
        Queue = printer.printerName();
}

QString TPrintJobCheck::QueueFailure(const PrintQueue::TQueueState &state) const
{
    if (!state.ServerReached)
        return Unreachable(state.ServerError);
    if (!state.Known)
        return QStringLiteral("Принтер ") + Named(Queue) + QStringLiteral(" не найден на сервере печати.");
    if (!state.Accepting)
        return QStringLiteral("Принтер ") + Named(Queue) + QStringLiteral(" не принимает задания: его очередь закрыта.");
    return QString();
}

QString TPrintJobCheck::ServerSilent()
{
    return Unreachable(QStringLiteral("не отвечает"));
}

QString TPrintJobCheck::CannotStart(const PrintQueue::TQueueState &state) const
{
    return File ? QString() : QueueFailure(state);
}

TPrintJobCheck::TJob TPrintJobCheck::Job(const QPrinter &printer, const QString &path) const
{
    return {Queue, path, printer.docName(), JobOptions(printer)};
}

TPrintJobCheck::TSubmitted TPrintJobCheck::Submit(const TJob &job)
{
    TSubmitted submitted;
    submitted.JobId = PrintQueue::SubmitFile(job.Queue, job.Path, job.Title, job.Options);
    // The server's answer to the job belongs to this thread's last request:
    // it is read before anything else is asked.
    submitted.Status = PrintQueue::LastStatus();
    if (submitted.Status.Failed())
        submitted.Queue = PrintQueue::QueryQueue(job.Queue);
    return submitted;
}

QString TPrintJobCheck::Submitted(const TSubmitted &submitted)
{
    Id = submitted.JobId;
    const PrintQueue::TStatus &status = submitted.Status;
    if (status.Failed()) {
        // The state of the queue says best why (refusing, gone); the
        // server's own words are given when it does not.
        const QString failure = QueueFailure(submitted.Queue);
        if (!failure.isEmpty())
            return failure;
        if (status.Forbidden())
            return QStringLiteral("Нет прав на печать на принтере ") + Named(Queue) + QLatin1Char('.');
        return QStringLiteral("Сервер печати не принял задание: ") + status.Cause() + QLatin1Char('.');
    }
    if (Id <= 0)
        return QStringLiteral("Задание не поступило в очередь принтера ") + Named(Queue) + QLatin1Char('.');
    return QString();
}

TPrintJobCheck::TAnswer TPrintJobCheck::Ask(const QString &queue, int jobId)
{
    TAnswer answer;
    answer.Job = PrintQueue::QueryJob(jobId);
    // A stopped queue keeps a waiting job until it is started.
    if (PrintQueue::Turn(answer.Job) == PrintQueue::TJobTurn::Waiting)
        answer.QueueStopped = PrintQueue::QueryQueue(queue).Stopped;
    return answer;
}

TPrintJobCheck::TFollow TPrintJobCheck::Follow(const TAnswer *answer, bool last)
{
    using PrintQueue::TJobTurn;
    PrintQueue::TJobState job = answer ? answer->Job : PrintQueue::TJobState();
    // A server that stops answering may yet come back; at the end the job is
    // told as the server last told it.
    const bool silent = !job.Known;
    if (!silent)
        LastState = job;
    else if (!last)
        return TFollow::Again;
    else
        job = LastState;
    const TJobTurn turn = PrintQueue::Turn(job);
    const QString queued = QStringLiteral("Задание поставлено в очередь принтера ") + Named(Queue) + QStringLiteral(". ");
    const QString since = silent ? QStringLiteral(" Сервер печати с тех пор не отвечает.") : QString();
    switch (turn) {
    case TJobTurn::Done: return TFollow::Printed;
    case TJobTurn::Held:
        // Released meanwhile (an operator, a password given), the job prints:
        // only the server's word at the end tells.
        if (!last)
            return TFollow::Again;
        // Printed again, the report would come out twice once the job is
        // released: it is told as waiting, with what it waits for.
        WaitingText = queued + PrintQueue::HoldReason(job) + since;
        return TFollow::Waiting;
    case TJobTurn::Printing:
        // The printer's program may yet give the job back to be held (it
        // asks for a password once it has reached the printer) or fail on
        // it: only the server's last word, or the whole time, tells.
        if (!last)
            return TFollow::Again;
        WaitingText = QStringLiteral("Задание передано принтеру ") + Named(Queue) +
                      (silent ? QStringLiteral(" и печаталось, когда сервер печати перестал отвечать: выполнено ли "
                                               "оно, неизвестно.")
                              : QStringLiteral(" и еще печатается: сервер печати пока не сообщил, что оно выполнено."));
        return TFollow::Waiting;
    case TJobTurn::Stopping:
    case TJobTurn::Failed:
        if (turn == TJobTurn::Stopping && !last)
            return TFollow::Again;
        FailureText = QStringLiteral("Задание печати на принтере ") + Named(Queue) + QStringLiteral(" не выполнено: ") +
                      PrintQueue::FailureReason(job) + QLatin1Char('.');
        return TFollow::Failed;
    case TJobTurn::Waiting:
        // A stopped queue keeps the job and prints it once started: printed
        // again, the report would come out twice.
        if (!silent && answer->QueueStopped) {
            WaitingText = queued + QStringLiteral("Принтер остановлен: отчет будет напечатан, когда принтер запустят.");
            return TFollow::Waiting;
        }
        if (!last)
            return TFollow::Again;
        WaitingText = queued + QStringLiteral("Отчет будет напечатан, когда до него дойдет очередь.") + since;
        return TFollow::Waiting;
    case TJobTurn::Unknown: break;
    }
    // The server took the job and told nothing of it since.
    WaitingText = QStringLiteral("Задание передано принтеру ") + Named(Queue) +
                  QStringLiteral(", но сервер печати не сообщил, принято ли оно к печати.");
    return TFollow::Waiting;
}

void ShowPrintFailure(QWidget *owner, const QString &cause)
{
    AppMessageBox::Show(owner, QStringLiteral("Отчет не напечатан.\n") + cause, QStringLiteral("Ошибка"),
                        AppMessageBox::IconError);
}

void ShowPrintWaiting(QWidget *owner, const QString &text)
{
    AppMessageBox::Show(owner, text, QStringLiteral("Инфо"), AppMessageBox::IconInformation);
}

} // namespace Report
