#include "PrintQueue.h"

#include "SystemErrorText.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>

namespace PrintQueue {

namespace {

QByteArray QueueName(const QString &queue)
{
    return queue.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
}

// Why the server could not be reached, in the program's words. The client
// library keeps the system's cause as its text (strerror) only.
QString ConnectFailure(http_t *http)
{
    int err = http ? httpError(http) : 0;
    const QString said = QString::fromLocal8Bit(cupsLastErrorString());
    for (int e = 1; err == 0 && e < 134; ++e)
        if (said == QString::fromLocal8Bit(std::strerror(e)))
            err = e;
    // A server on this computer (a socket path) that is not there or does
    // not answer is one cause to the user, whatever the library made of it.
    const bool local = cupsServer() && cupsServer()[0] == '/';
    if (local && (err == ENOENT || err == ECONNREFUSED || err == EHOSTDOWN || err == 0))
        return QStringLiteral("не запущен");
    return err != 0 ? SystemErrorText::ForErrno(err) : QStringLiteral("адрес сервера не найден");
}

} // namespace

TQueueState QueryQueue(const QString &queue)
{
    TQueueState state;
    const QByteArray name = QueueName(queue);
    cups_dest_t *dest = name.isEmpty() ? nullptr : cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) {
        // The lookup answers "no such printer" also when it reached no server.
        http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 0, 10000, nullptr);
        state.ServerReached = http && httpReconnect2(http, 10000, nullptr) == 0;
        if (!state.ServerReached)
            state.ServerError = ConnectFailure(http);
        if (http)
            httpClose(http);
        return state;
    }
    state.ServerReached = true;
    state.Known = true;
    const char *accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const char *printerState = cupsGetOption("printer-state", dest->num_options, dest->options);
    state.Accepting = !accepting || qstrcmp(accepting, "true") == 0;
    state.Stopped = printerState && QByteArray(printerState).toInt() == IPP_PSTATE_STOPPED;
    cupsFreeDests(1, dest);
    return state;
}

bool TJob::Failed() const
{
    return Id > 0 && (State == IPP_JSTATE_CANCELED || State == IPP_JSTATE_ABORTED);
}

TJob NewestJob(const QString &queue)
{
    TJob newest;
    const QByteArray name = QueueName(queue);
    if (name.isEmpty())
        return newest;
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 1, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < count; ++i)
        if (jobs[i].id > newest.Id)
            newest = {jobs[i].id, int(jobs[i].state)};
    cupsFreeJobs(count, jobs);
    return newest;
}

bool TStatus::Failed() const
{
    return Code > IPP_STATUS_OK_EVENTS_COMPLETE;
}

bool TStatus::NotAccepting() const
{
    return Code == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS || Code == IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED;
}

bool TStatus::NotFound() const
{
    return Code == IPP_STATUS_ERROR_NOT_FOUND;
}

bool TStatus::Forbidden() const
{
    return Code == IPP_STATUS_ERROR_FORBIDDEN || Code == IPP_STATUS_ERROR_NOT_AUTHENTICATED ||
           Code == IPP_STATUS_ERROR_NOT_AUTHORIZED || Code == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED;
}

QString TStatus::Cause() const
{
    switch (Code) {
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_TEMPORARY: return QStringLiteral("сервер печати временно не может принять задание");
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
    case IPP_STATUS_ERROR_DOCUMENT_UNPRINTABLE: return QStringLiteral("сервер печати не может напечатать документ этого вида");
    case IPP_STATUS_ERROR_REQUEST_ENTITY: return QStringLiteral("задание слишком велико для сервера печати");
    case IPP_STATUS_ERROR_INTERNAL: return QStringLiteral("внутренняя ошибка сервера печати");
    case IPP_STATUS_ERROR_BAD_REQUEST: return QStringLiteral("сервер печати не понял запрос");
    case IPP_STATUS_ERROR_NOT_POSSIBLE: return QStringLiteral("сервер печати не может выполнить задание");
    case IPP_STATUS_ERROR_TIMEOUT: return QStringLiteral("время ожидания сервера печати истекло");
    default: break;
    }
    // The server's words are English and the user cannot act on them; its
    // code lets an administrator find the cause in the server's log.
    return QStringLiteral("код ошибки сервера печати 0x%1").arg(Code, 4, 16, QLatin1Char('0'));
}

TStatus LastStatus()
{
    return {int(cupsLastError())};
}

} // namespace PrintQueue
