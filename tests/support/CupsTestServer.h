#pragma once
// A print server of the test's own: Debian's cupsd with its configuration,
// spool and socket in a temporary folder and its queues written before it
// starts, each a raw queue that discards what it prints. While it lives,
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
    struct TQueue {
        QString Name;
        bool Accepting = true; // false: as after `cupsreject`
        bool Stopped = false;  // true: as after `cupsdisable`
    };

    TCupsTestServer();
    ~TCupsTestServer();

    // False with the reason when cupsd is missing or did not start.
    bool Start(const QList<TQueue> &queues, QString *error);
    // Ends the server; the clients keep pointing at its socket.
    void Stop();
    // The queue stops taking jobs, as `cupsreject` does it.
    bool RejectJobs(const QString &queue, QString *error = nullptr);

    // This user's jobs on `queue` the server knows, with their names.
    QStringList JobNames(const QString &queue) const;
    // The server's error log.
    QString Log() const;

private:
    QTemporaryDir Dir;
    QProcess Process;
    std::unique_ptr<EnvScope> ServerEnv;
};
