#include "PrintQueue.h"

#include <cups/cups.h>

namespace PrintQueue {

namespace {

QByteArray QueueName(const QString &queue)
{
    return queue.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
}

} // namespace

TQueueState QueryQueue(const QString &queue)
{
    TQueueState state;
    const QByteArray name = QueueName(queue);
    cups_dest_t *dest = name.isEmpty() ? nullptr : cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
    if (!dest) {
        // The lookup answers "no such printer" also when it reached no server.
        http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000, nullptr);
        state.ServerReached = http != nullptr;
        if (http)
            httpClose(http);
        else
            state.ServerError = QString::fromLocal8Bit(cupsLastErrorString());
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

TStatus LastStatus()
{
    return {int(cupsLastError()), QString::fromLocal8Bit(cupsLastErrorString())};
}

} // namespace PrintQueue
