#include "ReportPrintJob.h"

#include "ReportPreview.h"
#include "Common/AppMessageBox.h"
#include "Common/AtomicSave.h"
#include "platform/PrintQueue.h"
#include "platform/SystemErrorText.h"

#include <QPdfWriter>
#include <QPrinter>

#include <cerrno>

namespace Report {

namespace {

QString Named(const QString &queue)
{
    return QStringLiteral("«") + queue + QStringLiteral("»");
}

// The PDF engine writes into this device; every write goes to the file at
// once and is checked, which the platform's own file output of a print run
// does not do (a full disk there leaves a cut file and a run that "ended").
class TCheckedOutput : public QIODevice {
public:
    explicit TCheckedOutput(const AtomicSave::TWriteFunction &write) : Write(write) {}
    int Errno = 0; // of the first write that failed; 0 while all went

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        if (Errno != 0)
            return -1;
        errno = 0;
        if (!Write(data, size)) {
            Errno = errno != 0 ? errno : EIO;
            return -1;
        }
        return size;
    }
    qint64 readData(char *, qint64) override { return -1; }

private:
    const AtomicSave::TWriteFunction &Write;
};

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
        return QStringLiteral("Сервер печати недоступен") +
               (state.ServerError.isEmpty() ? QString() : QStringLiteral(" (") + state.ServerError + QLatin1Char(')')) +
               QLatin1Char('.');
    if (!state.Known)
        return QStringLiteral("Принтер ") + Named(Queue) + QStringLiteral(" не найден на сервере печати.");
    if (!state.Accepting)
        return QStringLiteral("Принтер ") + Named(Queue) + QStringLiteral(" не принимает задания: его очередь закрыта.");
    return QString();
}

QString TPrintJobCheck::CannotStart()
{
    if (File)
        return QString();
    const QString failure = QueueFailure(PrintQueue::QueryQueue(Queue));
    if (failure.isEmpty())
        JobBefore = PrintQueue::NewestJob(Queue).Id;
    return failure;
}

QString TPrintJobCheck::Failure(const QPrinter &printer, bool painted)
{
    // The server's answer to the job belongs to this thread's last request:
    // it is read before anything else is asked.
    const PrintQueue::TStatus status = PrintQueue::LastStatus();
    WaitingText.clear();
    if (!painted)
        return QStringLiteral("Не удалось начать печать на принтере ") + Named(Queue) + QLatin1Char('.');
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        return QStringLiteral("Задание печати на принтере ") + Named(Queue) + QStringLiteral(" прервано.");
    if (status.Failed()) {
        // The state of the queue says best why (stopped, refusing, gone);
        // the server's own words are given when it does not.
        const QString failure = QueueFailure(PrintQueue::QueryQueue(Queue));
        if (!failure.isEmpty())
            return failure;
        if (status.Forbidden())
            return QStringLiteral("Нет прав на печать на принтере ") + Named(Queue) + QLatin1Char('.');
        return QStringLiteral("Сервер печати не принял задание: ") + status.Cause() + QLatin1Char('.');
    }
    const PrintQueue::TJob job = PrintQueue::NewestJob(Queue);
    if (job.Id <= JobBefore)
        return QStringLiteral("Задание не поступило в очередь принтера ") + Named(Queue) + QLatin1Char('.');
    if (job.Failed())
        return QStringLiteral("Задание печати на принтере ") + Named(Queue) + QStringLiteral(" прервано.");
    // A stopped queue keeps the job and prints it once started: printed
    // again, the report would come out twice.
    if (PrintQueue::QueryQueue(Queue).Stopped)
        WaitingText = QStringLiteral("Задание поставлено в очередь принтера ") + Named(Queue) +
                      QStringLiteral(". Принтер остановлен: отчет будет напечатан, когда принтер запустят.");
    return QString();
}

QString PrintToFile(const QPrinter &printer, const TPreparedPages &pages, int from, int to)
{
    const QString path = printer.outputFileName();
    const AtomicSave::TProducer produce = [&](const AtomicSave::TWriteFunction &write, QString &reason) {
        TCheckedOutput output(write);
        output.open(QIODevice::WriteOnly);
        bool painted = false;
        {
            QPdfWriter pdf(&output);
            pdf.setResolution(printer.resolution());
            pdf.setPageLayout(printer.pageLayout());
            pdf.setTitle(printer.docName());
            pdf.setCreator(printer.creator());
            painted = PaintSheets(pdf, printer.resolution(), pages, from, to);
        }
        if (output.Errno != 0)
            reason = SystemErrorText::ForErrno(output.Errno);
        else if (!painted)
            reason = QStringLiteral("документ не удалось составить");
        return reason.isEmpty();
    };
    QString error;
    if (AtomicSave::WriteStreams({{path, produce}}, nullptr, &error))
        return QString();
    return QStringLiteral("Не удалось записать файл ") + path + QStringLiteral(": ") + error + QLatin1Char('.');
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
