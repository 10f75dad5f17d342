/*
 * Runs a private cupsd out of a directory of its own and drives it through the CUPS client
 * library. Start writes the directories, a shell script that plays the printing device and the
 * configuration, launches the server on a socket there and points the library at it; the job and
 * queue calls use that default connection, so they need a successful Start first. Each queue's
 * device kind becomes a URI, and the script branches on it to fail, hang, ask for a password or
 * keep the document. Test and script meet in files: one releases a waiting device, others hold
 * kept documents by job ID.
 */
#include "CupsTestServer.h"

#include "EnvScope.h"
#include "WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cups/cups.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// A short write counts as failure. Empty text succeeds with 0 bytes and leaves an empty file,
// which ReleaseDevice relies on.
bool WriteText(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

// The result is false in every case, so callers can return it directly; `error` may be null.
bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// An operator's request about the printer or job at `uri` (`uriName` says
// which), sent to `resource`.
bool OperatorRequest(ipp_op_t op, const char *uriName, const char *uri, const char *resource, QString *error)
{
    ipp_t *request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // cupsDoRequest frees the request itself, so only the reply is deleted here.
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, resource));
    // Status codes up to this one are the successful ones; anything above is a refusal or an
    // error.
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return Fail(error, QString::fromLocal8Bit(cupsLastErrorString()));
    return true;
}

} // namespace

TCupsTestServer::TCupsTestServer() = default;

TCupsTestServer::~TCupsTestServer()
{
    Stop();
    // Back to the system's server for whatever this thread asks next.
    ServerEnv.reset();
    // With null the library works out its server afresh at the next call, and CUPS_SERVER counts
    // in that, so the override is dropped first.
    cupsSetServer(nullptr);
}

bool TCupsTestServer::Start(const QList<TQueue> &queues, QString *error)
{
    const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
    if (!QFileInfo(cupsd).isExecutable())
        return Fail(error, QStringLiteral("cupsd is missing (Debian package cups-daemon)"));
    if (!Dir.isValid())
        return Fail(error, Dir.errorString());
    // The server runs a job's processes as its own user, who must reach the spool.
    QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString root = Dir.path();
    const QString socket = root + QStringLiteral("/cups.sock");
    // mkpath makes parents too: "bin/backend" creates bin, which must exist before the links below
    // go into it.
    for (const char *sub : {"spool", "tmp", "cache", "state", "log", "ppd", "bin/backend"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    // The system's programs, and a device program of the test's own.
    for (const char *sub : {"filter", "cgi-bin", "daemon", "notifier", "monitor"})
        QFile::link(QStringLiteral("/usr/lib/cups/") + QLatin1String(sub), root + QStringLiteral("/bin/") + QLatin1String(sub));
    // Called without arguments, the script lists its device. For a job, $1 is the job ID and $6
    // the file, absent when the data come on standard input. %1 is the release file, which the
    // lateauth branch polls for, and %2 the folder of kept documents. The keep branch writes to a
    // .part file and renames it, so JobDocument finds a whole document or none. A URI without a
    // branch of its own, such as vorntest:/busy, reaches the tail that never ends and holds its
    // job in progress.
    const QString backend = root + QStringLiteral("/bin/backend/vorntest");
    // A device that asks for a password ends as a network printer's program
    // does then: it names what it needs and gives the job back (exit 2).
    if (!WriteText(backend, QStringLiteral("#!/bin/sh\n"
                                           "[ $# -eq 0 ] && { echo 'direct vorntest \"Unknown\" \"Test device\"'; exit 0; }\n"
                                           "case \"$DEVICE_URI\" in\n"
                                           "*/fail) echo 'ERROR: Unable to open device file' >&2; exit 1 ;;\n"
                                           "*/lateauth) while [ ! -e '%1' ]; do sleep 0.05; done\n"
                                           "  echo 'ATTR: auth-info-required=username,password' >&2; exit 2 ;;\n"
                                           "*/auth) echo 'ATTR: auth-info-required=username,password' >&2; exit 2 ;;\n"
                                           "*/keep) if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"%2/$1.part\" &&\n"
                                           "  mv \"%2/$1.part\" \"%2/$1\" ;;\n"
                                           "*) exec tail -f /dev/null ;;\n"
                                           "esac\n")
                                .arg(ReleasePath(), KeptPath())) ||
        !QFile::setPermissions(backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther))
        return Fail(error, QStringLiteral("cannot write the test device's program"));
    // The device runs as the server's own user.
    if (!QDir(root).mkpath(KeptPath()) ||
        !QFile::setPermissions(KeptPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                               QFile::ExeOther))
        return Fail(error, QStringLiteral("cannot make the folder of the kept documents"));
    // Every request is logged, so a test can count the questions asked.
    const QString conf = QStringLiteral("Listen %1\nLogLevel warn\nAccessLogLevel all\nBrowsing Off\nDefaultAuthType None\n"
                                        "WebInterface No\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                             .arg(socket);
    // Every file the server writes is the test's own, the list of queues too
    // (by default the system's one, which another run's server would write).
    const QString files = QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\nCacheDir %1/cache\n"
                                         "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                         "PageLog %1/log/page_log\nPrintcap %1/printcap\nServerBin %1/bin\n"
                                         "DataDir /usr/share/cups\n")
                              .arg(root);
    QString printers;
    for (const TQueue &q : queues) {
        // Discard keeps this value and does not involve the script.
        const char *device = "file:///dev/null";
        switch (q.Device) {
        case TDevice::Discard: break;
        case TDevice::Failing: device = "vorntest:/fail"; break;
        case TDevice::Busy: device = "vorntest:/busy"; break;
        case TDevice::AsksPassword: device = "vorntest:/auth"; break;
        case TDevice::AsksPasswordLater: device = "vorntest:/lateauth"; break;
        case TDevice::Keeps: device = "vorntest:/keep"; break;
        }
        // The markers are filled by number in one pass, so their order in the text is free and a
        // "%" in a queue name is not expanded again. A stopped, accepting, failing queue gets
        // vorntest:/fail, abort-job, Stopped and Yes. With abort-job a failed job is dropped and
        // the queue goes on; the other devices' queues stop on a failure.
        printers += QStringLiteral("<Printer %1>\nInfo %1\nDeviceURI %4\nErrorPolicy %5\nState %2\nAccepting %3\n"
                                   "Shared No\n%6</Printer>\n")
                        .arg(q.Name, q.Stopped ? QStringLiteral("Stopped") : QStringLiteral("Idle"),
                             q.Accepting ? QStringLiteral("Yes") : QStringLiteral("No"), QLatin1String(device),
                             q.Device == TDevice::Failing ? QStringLiteral("abort-job") : QStringLiteral("stop-printer"),
                             q.Holding ? QStringLiteral("Option job-hold-until indefinite\n") : QString());
    }
    if (!WriteText(root + QStringLiteral("/cupsd.conf"), conf) ||
        !WriteText(root + QStringLiteral("/cups-files.conf"), files) ||
        !WriteText(root + QStringLiteral("/printers.conf"), printers))
        return Fail(error, QStringLiteral("cannot write the server's configuration"));

    Process.setProcessChannelMode(QProcess::MergedChannels);
    // A test program that dies leaves no server behind. The server is in a
    // process group of its own, with this program, its parent, outside it:
    // the kernel continues (SIGHUP, SIGCONT) every stopped process of a group
    // that is left orphaned, as the test program's own group is when the
    // shell that started the run ends first, and a paused server in it would
    // answer again. Its own group is never orphaned while this program lives.
    Process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        // The setting survives the exec. The kernel sends the signal when the thread that started
        // the child ends, so Start belongs on a thread that lives as long as the server is needed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    // -f keeps cupsd in the foreground. Otherwise it would fork away, and Process would hold the
    // wrong ID for Pause and miss the server's end.
    Process.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                          QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    if (!Process.waitForStarted(10000))
        return Fail(error, QStringLiteral("cupsd did not start: ") + Process.errorString());

    // The variable serves child programs and other threads, while cupsSetServer changes the
    // calling thread only. Both come before the wait, whose question already goes to the new
    // server.
    ServerEnv = std::make_unique<EnvScope>("CUPS_SERVER", QFile::encodeName(socket));
    cupsSetServer(QFile::encodeName(socket).constData());
    const bool up = TestWait::WaitFor(
        [this, &queues] {
            // True here only ends the wait early; the check after it tells a dead server from one
            // that answers.
            if (Process.state() != QProcess::Running)
                return true;
            // With no queue to ask about, the socket's appearance has to do.
            if (queues.isEmpty())
                return QFileInfo::exists(Dir.path() + QStringLiteral("/cups.sock"));
            // One queue is enough to show that the server answers and has read its list.
            cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queues.front().Name.toLocal8Bit().constData(), nullptr);
            cupsFreeDests(dest ? 1 : 0, dest);
            return dest != nullptr;
        },
        20000);
    if (!up || Process.state() != QProcess::Running)
        return Fail(error, QStringLiteral("cupsd did not answer: ") + QString::fromLocal8Bit(Process.readAll()) + Log());
    return true;
}

bool TCupsTestServer::Pause()
{
    // QProcess does not notice a stop: the state stays Running, so Resume and Stop can still reach
    // the server.
    return Process.state() == QProcess::Running && ::kill(pid_t(Process.processId()), SIGSTOP) == 0;
}

void TCupsTestServer::Resume()
{
    if (Process.state() == QProcess::Running)
        ::kill(pid_t(Process.processId()), SIGCONT);
}

void TCupsTestServer::Stop()
{
    // Covers a server that never started and a second call, such as the destructor's after a
    // test's own.
    if (Process.state() == QProcess::NotRunning)
        return;
    // A stopped process does not act on SIGTERM until it is continued, so a paused server would
    // sit out the whole ten seconds and be killed.
    Resume();
    Process.terminate();
    if (!Process.waitForFinished(10000)) {
        Process.kill();
        Process.waitForFinished(10000);
    }
}

bool TCupsTestServer::RejectJobs(const QString &queue, QString *error)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue.toLocal8Bit().constData());
    return OperatorRequest(IPP_OP_CUPS_REJECT_JOBS, "printer-uri", uri, "/admin/", error);
}

QStringList TCupsTestServer::JobNames(const QString &queue) const
{
    cups_job_t *jobs = nullptr;
    // The 1 limits the list to the current user's jobs, and finished ones are included. On failure
    // the count is -1, the loop does not run and the list stays empty.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toLocal8Bit().constData(), 1, CUPS_WHICHJOBS_ALL);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString::fromLocal8Bit(jobs[i].title);
    cupsFreeJobs(count, jobs);
    return names;
}

int TCupsTestServer::JobId(const QString &queue, const QString &name) const
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toLocal8Bit().constData(), 1, CUPS_WHICHJOBS_ALL);
    int id = 0;
    // There is no early exit: of several jobs with the same title, the last one listed wins.
    // Without a match the ID stays 0.
    for (int i = 0; i < count; ++i)
        if (QString::fromLocal8Bit(jobs[i].title) == name)
            id = jobs[i].id;
    cupsFreeJobs(count, jobs);
    return id;
}

int TCupsTestServer::JobState(int id) const
{
    cups_job_t *jobs = nullptr;
    // A null name asks for the jobs of all queues. The result is the IPP state number, for example
    // 5 while processing and 9 when completed, or 0 for an ID not in the list.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 1, CUPS_WHICHJOBS_ALL);
    int state = 0;
    for (int i = 0; i < count; ++i)
        if (jobs[i].id == id)
            state = int(jobs[i].state);
    cupsFreeJobs(count, jobs);
    return state;
}

int TCupsTestServer::PrintText(const QString &queue, const QString &name)
{
    const QString path = Dir.path() + QStringLiteral("/text.txt");
    if (!WriteText(path, QStringLiteral("test\n")))
        return 0;
    // "raw" has the file passed on without filtering, so the queue needs no driver. The casts only
    // satisfy the struct's non-const fields.
    cups_option_t raw{const_cast<char *>("raw"), const_cast<char *>("")};
    // Returns the new job's ID, or 0 if the server did not take it. The file has been sent by
    // then, so the next call may overwrite it.
    return cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.toLocal8Bit().constData(), QFile::encodeName(path).constData(),
                          name.toUtf8().constData(), 1, &raw);
}

bool TCupsTestServer::CancelJob(int id, QString *error)
{
    // The final 0 cancels without purging, so the job keeps its record and JobState can still find
    // it.
    if (cupsCancelJob2(CUPS_HTTP_DEFAULT, nullptr, id, 0) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return Fail(error, QString::fromLocal8Bit(cupsLastErrorString()));
    return true;
}

bool TCupsTestServer::ReleaseJob(int id, QString *error)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", id);
    return OperatorRequest(IPP_OP_RELEASE_JOB, "job-uri", uri, "/jobs/", error);
}

QString TCupsTestServer::ReleasePath() const
{
    // Start writes this path into the device script, so script and ReleaseDevice agree on it.
    return Dir.path() + QStringLiteral("/release");
}

QString TCupsTestServer::KeptPath() const
{
    return Dir.path() + QStringLiteral("/kept");
}

QByteArray TCupsTestServer::JobDocument(int id) const
{
    // The script names the file after the bare job ID. An empty result may mean an empty document
    // or one not kept yet.
    QFile f(KeptPath() + QLatin1Char('/') + QString::number(id));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TCupsTestServer::ReleaseDevice()
{
    // The script tests only that the file exists. It stays there, so later jobs on such a device
    // do not wait either.
    return WriteText(ReleasePath(), QString());
}

int TCupsTestServer::JobQueries() const
{
    QFile f(Dir.path() + QStringLiteral("/log/access_log"));
    // Counts the log lines' operation names since the server started, which works because Start
    // sets AccessLogLevel to all. To count the questions of one step, take the difference of two
    // readings.
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("Get-Job-Attributes")) : 0;
}

QString TCupsTestServer::Log() const
{
    // Holds warnings and worse, as LogLevel is warn. Start adds this text to its error when the
    // server does not answer.
    QFile f(Dir.path() + QStringLiteral("/log/error_log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}
