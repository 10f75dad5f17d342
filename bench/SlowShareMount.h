#pragma once
// A folder seen through a share with latency, for the benchmarks that read
// whole files: the FUSE server vorn_slow_share (built beside the
// benchmarks) shows the folder read-only and waits before answering each
// read request, on several threads, as a server across a network does. The
// kernel sees a real mount: its reading ahead, and what a program tells it
// about its reads, count as they do on a share. Mounting needs /dev/fuse
// and the right to mount; where that is missing the benchmark says so.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <utility>
#include <thread>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

class TSlowShare
{
public:
    // With `stallFrom`, requests for bytes at or past it wait until Answer.
    TSlowShare(const QString &folder, std::chrono::microseconds wait, qint64 stallFrom = -1)
        : Stalls(stallFrom >= 0)
    {
        const QString server = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).dir().filePath(
            QStringLiteral("vorn_slow_share"));
        if (!QFileInfo::exists(server)) {
            Error = QStringLiteral("vorn_slow_share was not built (libfuse3-dev missing)");
            return;
        }
        QStringList args{QDir(folder).absolutePath(), Point.path(), QString::number(wait.count())};
        if (stallFrom >= 0)
            args << QString::number(stallFrom);
        // A test killed midway takes its server along, and the server its mount.
        // The server is in a process group of its own, this program outside
        // it: a stopped server (Stop) in this program's group would be
        // continued by the kernel once that group is left orphaned (the shell
        // that started the run ending first).
        Server.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        Server.start(server, args);
        if (!Server.waitForStarted(10000)) {
            Error = QStringLiteral("vorn_slow_share did not start");
            return;
        }
        Pid = pid_t(Server.processId());
        // The server mounts in the background: the mount table shows when it is there.
        for (int k = 0; k < 1000 && !Mounted(); ++k) {
            if (Server.state() == QProcess::NotRunning)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!Mounted())
            Error = QStringLiteral("the share could not be mounted: ") + QString::fromLocal8Bit(Server.readAll());
    }

    ~TSlowShare()
    {
        Resume();
        Answer();
        // Lazily: a thread of the test may still wait in a read there (an
        // open given up), which keeps a plain unmount from going through and
        // would leave a dead mount behind once the server is killed.
        if (Mounted())
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), Point.path()});
        if (Server.state() != QProcess::NotRunning && !Server.waitForFinished(10000)) {
            Server.kill();
            Server.waitForFinished(10000);
        }
    }

    bool Mounted() const
    {
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        return table.open(QIODevice::ReadOnly) &&
               table.readAll().contains((QLatin1Char(' ') + Point.path() + QLatin1Char(' ')).toLocal8Bit());
    }

    // A share stalled mid-file answers again.
    void Answer()
    {
        if (Stalls && Server.state() == QProcess::Running)
            ::kill(pid_t(Server.processId()), SIGUSR1);
        HeldRequests();
        Held.clear();
    }

    // The requests a share stalled mid-file holds back, as its server told
    // them so far (offset and length each): a read of any of their bytes
    // waits until Answer. What the server tells arrives through the event
    // loop of the thread that made the share.
    const QList<std::pair<qint64, qint64>> &HeldRequests()
    {
        Told += Server.readAllStandardOutput();
        for (qsizetype end = Told.indexOf('\n'); end >= 0; end = Told.indexOf('\n')) {
            const QList<QByteArray> words = Told.left(end).split(' ');
            Told.remove(0, end + 1);
            if (words.size() == 3 && words[0] == "held")
                Held.append({words[1].toLongLong(), words[2].toLongLong()});
        }
        return Held;
    }

    // Every request to the share waits, metadata as much as bytes, until
    // Resume: its server is stopped, as the server of a hard-mounted share
    // that went away. Safe from any thread.
    void Stop()
    {
        if (Pid > 0)
            ::kill(Pid, SIGSTOP);
    }
    void Resume()
    {
        if (Pid > 0)
            ::kill(Pid, SIGCONT);
    }

    // The file `name` of the folder, as seen through the share.
    QString Path(const QString &name) const { return QDir(Point.path()).filePath(name); }

    QString Error;

private:
    bool Stalls;
    QByteArray Told;
    QList<std::pair<qint64, qint64>> Held;
    pid_t Pid = 0;
    QTemporaryDir Point;
    QProcess Server;
};
