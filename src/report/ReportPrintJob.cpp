#include "ReportPrintJob.h"

#include "Common/AppMessageBox.h"
#include "platform/PrintQueue.h"

#include <QFileInfo>
#include <QPrinter>

namespace Report {

namespace {

QString Named(const QString &queue)
{
    return QStringLiteral("«") + queue + QStringLiteral("»");
}

} // namespace

TPrintJobCheck::TPrintJobCheck(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty())
        Queue = printer.printerName();
    else
        FileName = printer.outputFileName();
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
    if (Queue.isEmpty())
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
    const PrintQueue::TStatus status = Queue.isEmpty() ? PrintQueue::TStatus() : PrintQueue::LastStatus();
    if (!Queue.isEmpty() && !painted)
        return QStringLiteral("Не удалось начать печать на принтере ") + Named(Queue) + QLatin1Char('.');
    if (Queue.isEmpty()) {
        if (!painted || !QFileInfo(FileName).isFile())
            return QStringLiteral("Не удалось записать файл ") + FileName + QLatin1Char('.');
        return QString();
    }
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
        return QStringLiteral("Сервер печати не принял задание: ") + status.Text;
    }
    const PrintQueue::TJob job = PrintQueue::NewestJob(Queue);
    if (job.Id <= JobBefore)
        return QStringLiteral("Задание не поступило в очередь принтера ") + Named(Queue) + QLatin1Char('.');
    if (job.Failed())
        return QStringLiteral("Задание печати на принтере ") + Named(Queue) + QStringLiteral(" прервано.");
    if (PrintQueue::QueryQueue(Queue).Stopped)
        return QStringLiteral("Принтер ") + Named(Queue) +
               QStringLiteral(" остановлен: задание ждет в его очереди и будет напечатано, когда принтер снова "
                              "запустят.");
    return QString();
}

void ShowPrintFailure(QWidget *owner, const QString &cause)
{
    AppMessageBox::Show(owner, QStringLiteral("Отчет не напечатан.\n") + cause, QStringLiteral("Ошибка"),
                        AppMessageBox::IconError);
}

} // namespace Report
