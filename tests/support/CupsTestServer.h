#pragma once
// A print server of the test's own: Debian's cupsd with its configuration,
// spool and socket in a temporary folder and its queues written before it
// starts, each a raw queue with a device of the test's choice. While it lives,
// this process's print clients (the platform's printer list and print
// engine, the program's queue checks) talk to it instead of the system's.
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class EnvScope;

class TCupsTestServer {
public:
    enum class TDevice {
        Discard, // prints at once into nothing
        Failing, // cannot be opened; the queue gives such a job up (error policy abort-job)
        Busy,    // takes a job and never ends it: later jobs wait behind it
        AsksPassword,      // gives every job back for a user and password: the server holds it
        AsksPasswordLater, // holds a job as printing until ReleaseDevice(), then asks as above
        Keeps,             // prints a job's document into a file of the test's (JobDocument)
    };
    struct TQueue {
        QString Name;
        bool Accepting = true; // false: as after `cupsreject`
        bool Stopped = false;  // true: as after `cupsdisable`
        TDevice Device = TDevice::Discard;
        bool Holding = false; // holds every job until an operator releases it (job-hold-until indefinite)
    };

    TCupsTestServer();
    ~TCupsTestServer();

    // False with the reason when cupsd is missing or did not start.
    bool Start(const QList<TQueue> &queues, QString *error);
    // Ends the server; the clients keep pointing at its socket.
    void Stop();
    // The server stops answering without going away (SIGSTOP, as a server
    // that hangs): requests reach its socket and wait there. Resume lets it
    // go on; Stop ends a paused server too.
    bool Pause();
    void Resume();
    // The queue stops taking jobs, as `cupsreject` does it.
    bool RejectJobs(const QString &queue, QString *error = nullptr);

    // This user's jobs on `queue` the server knows, with their names.
    QStringList JobNames(const QString &queue) const;
    // The job of that name on `queue` (0: none) and its state (IPP's numbers).
    int JobId(const QString &queue, const QString &name) const;
    int JobState(int id) const;
    // A small job of the test's own on `queue`; its number, 0 when refused.
    int PrintText(const QString &queue, const QString &name);
    // Cancels a job, as an administrator's `cancel` does.
    bool CancelJob(int id, QString *error = nullptr);
    // Releases a held job, as an operator's `lp -H resume` does.
    bool ReleaseJob(int id, QString *error = nullptr);
    // The document a Keeps device printed for job `id`, as it reached the
    // device; empty until the device has printed it whole.
    QByteArray JobDocument(int id) const;
    // Lets the AsksPasswordLater devices go on to ask.
    bool ReleaseDevice();
    // How many times a client has asked the server about a job so far.
    int JobQueries() const;
    // The server's error log.
    QString Log() const;

private:
    QString ReleasePath() const;
    QString KeptPath() const;

    QTemporaryDir Dir;
    QProcess Process;
    std::unique_ptr<EnvScope> ServerEnv;
};
