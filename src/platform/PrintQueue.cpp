#include "PrintQueue.h"

#include "SystemErrorText.h"

#include <QFile>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include <unistd.h>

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

void AskPrinters()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    const cups_dest_t *chosen = cupsGetDest(nullptr, nullptr, count, dests);
    if (!chosen && count > 0)
        chosen = &dests[0];
    if (chosen) {
        if (cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, chosen->name, chosen->instance))
            cupsFreeDests(1, dest);
        // The platform reads the printer's description through the old
        // call, which fetches it into a temporary file of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        if (const char *description = cupsGetPPD(chosen->name))
            ::unlink(description);
#pragma GCC diagnostic pop
    }
    cupsFreeDests(count, dests);
}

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

int SubmitFile(const QString &queue, const QString &path, const QString &title, const TJobOptions &options)
{
    std::vector<cups_option_t> list;
    list.reserve(options.size());
    for (const auto &[name, value] : options)
        list.push_back({const_cast<char *>(name.constData()), const_cast<char *>(value.constData())});
    return cupsPrintFile2(CUPS_HTTP_DEFAULT, QueueName(queue).constData(), QFile::encodeName(path).constData(),
                          title.toUtf8().constData(), int(list.size()), list.empty() ? nullptr : list.data());
}

TJobState QueryJob(int id)
{
    TJobState job;
    if (id <= 0)
        return job;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", id);
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char *const wanted[] = {"job-state", "job-state-reasons", "job-hold-until"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr,
                  wanted);
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (ipp_attribute_t *state = response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr) {
        job.Known = true;
        job.State = ippGetInteger(state, 0);
        if (ipp_attribute_t *reasons = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD))
            for (int i = 0; i < ippGetCount(reasons); ++i)
                job.Reasons << QString::fromUtf8(ippGetString(reasons, i, nullptr));
        // A keyword, or a name where the server was given a time of its own.
        if (ipp_attribute_t *hold = ippFindAttribute(response, "job-hold-until", IPP_TAG_ZERO))
            job.HoldUntil = QString::fromUtf8(ippGetString(hold, 0, nullptr));
    }
    ippDelete(response);
    return job;
}

TJobTurn Turn(const TJobState &job)
{
    if (!job.Known)
        return TJobTurn::Unknown;
    switch (job.State) {
    case IPP_JSTATE_PENDING: return TJobTurn::Waiting;
    case IPP_JSTATE_HELD: return TJobTurn::Held;
    case IPP_JSTATE_COMPLETED: return TJobTurn::Done;
    case IPP_JSTATE_PROCESSING:
        // The server says "processing" also while it stops a job whose
        // printer failed, until it has it aborted or stopped.
        return job.Reasons.contains(QLatin1String("processing-to-stop-point")) ? TJobTurn::Stopping
                                                                                : TJobTurn::Printing;
    case IPP_JSTATE_STOPPED:
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED: return TJobTurn::Failed;
    default: return TJobTurn::Unknown;
    }
}

QString FailureReason(const TJobState &job)
{
    auto said = [&job](const char *reason) { return job.Reasons.contains(QLatin1String(reason)); };
    if (said("job-canceled-at-device"))
        return QStringLiteral("задание отменено на принтере");
    if (said("job-canceled-by-user") || said("job-canceled-by-operator"))
        return QStringLiteral("задание отменено на сервере печати");
    if (said("document-format-error") || said("document-unprintable-error"))
        return QStringLiteral("принтер не может напечатать документ этого вида");
    if (said("printer-stopped"))
        return QStringLiteral("принтер остановлен");
    switch (job.State) {
    case IPP_JSTATE_CANCELED: return QStringLiteral("задание отменено на сервере печати");
    case IPP_JSTATE_STOPPED: return QStringLiteral("задание остановлено на сервере печати");
    default:
        // A job is aborted when the printer's program (its connection, its
        // driver) fails on it: the device could not be opened, or broke off.
        return QStringLiteral("сервер печати прервал задание, так как принтер не удалось открыть или он перестал отвечать");
    }
}

QString HoldReason(const TJobState &job)
{
    // A printer's program that needs a user and a password (a shared
    // printer, a print account) gives the job back to the server, which
    // keeps it until they are given for it.
    if (job.HoldUntil == QLatin1String("auth-info-required") ||
        job.Reasons.contains(QLatin1String("cups-held-for-authentication")) ||
        job.Reasons.contains(QLatin1String("job-held-for-authentication")))
        return QStringLiteral("Принтер запрашивает имя пользователя и пароль: отчет будет напечатан, когда их введут "
                              "для этого задания.");
    const QString until = job.HoldUntil;
    const bool timed = !until.isEmpty() && until != QLatin1String("indefinite") && until != QLatin1String("no-hold");
    if (timed)
        return QStringLiteral("Сервер печати отложил задание до назначенного времени: отчет будет напечатан в это "
                              "время.");
    return QStringLiteral("Сервер печати задержал задание до разрешения: отчет будет напечатан, когда задание "
                          "освободят.");
}

TStatus LastStatus()
{
    return {int(cupsLastError())};
}

} // namespace PrintQueue
