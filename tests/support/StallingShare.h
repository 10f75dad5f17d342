#pragma once
// A network share that stops taking data: a folder of the test's own seen
// through the FUSE server vorn_stalling_share (built beside the tests),
// read-write, whose write requests wait in the server while the test has
// stalled it, so a writer waits in the kernel as on a share whose server
// stopped answering. Mounting needs /dev/fuse and the right to mount; where
// that is missing Error says so and the test is skipped.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

class TStallingShare
{
public:
    TStallingShare() { Start(); }
    // A share whose server also takes `pace` over each request it answers,
    // as a server across a network does.
    explicit TStallingShare(std::chrono::microseconds pace) : Pace(pace) { Start(); }

    void Start()
    {
        const QString server = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")))
                                   .dir()
                                   .filePath(QStringLiteral("vorn_stalling_share"));
        if (!QFileInfo::exists(server)) {
            Error = QStringLiteral("vorn_stalling_share was not built (libfuse3-dev missing)");
            return;
        }
        if (!QFileInfo(QStringLiteral("/dev/fuse")).isWritable()) {
            Error = QStringLiteral("/dev/fuse cannot be opened here");
            return;
        }
        Server.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{Backing.path(), Point.path(), Control.path()};
        if (Pace.count() > 0)
            args << QString::number(Pace.count());
        Server.start(server, args);
        if (!Server.waitForStarted(10000)) {
            Error = QStringLiteral("vorn_stalling_share did not start");
            return;
        }
        for (int k = 0; k < 1000 && !Mounted(); ++k) {
            if (Server.state() == QProcess::NotRunning)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!Mounted())
            Error = QStringLiteral("the share could not be mounted: ") + QString::fromLocal8Bit(Server.readAll());
    }

    ~TStallingShare()
    {
        Release();
        if (Watcher.joinable())
            Watcher.join();
        if (Mounted())
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), Point.path()});
        if (Server.state() != QProcess::NotRunning && !Server.waitForFinished(10000)) {
            Server.kill();
            Server.waitForFinished(10000);
        }
    }
    TStallingShare(const TStallingShare &) = delete;
    TStallingShare &operator=(const TStallingShare &) = delete;

    bool Mounted() const
    {
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        return table.open(QIODevice::ReadOnly) &&
               table.readAll().contains((QLatin1Char(' ') + Point.path() + QLatin1Char(' ')).toLocal8Bit());
    }

    // The share's folder as the program sees it, and the same folder as the
    // server keeps it (for looking without going through the share).
    QString Folder() const { return Point.path(); }
    QString Kept() const { return Backing.path(); }

    // From now on every write waits; Release lets them go on. Should the
    // window's own thread be the one waiting, nobody would be left to
    // release it: after `limit` the share goes on by itself, so that a
    // failing test ends.
    void Stall(std::chrono::seconds limit = std::chrono::seconds(30)) { StallOn(Flag(), limit); }
    // The same for reads as well as writes, while names and listings still
    // answer: a share that holds its data.
    void StallData(std::chrono::seconds limit = std::chrono::seconds(30)) { StallOn(DataFlag(), limit); }
    // The same for every request, a look at a name or a listing included:
    // a hard-mounted share whose server is gone.
    void StallAll(std::chrono::seconds limit = std::chrono::seconds(30)) { StallOn(AllFlag(), limit); }
    // The same for the making of a folder only.
    void StallFolders(std::chrono::seconds limit = std::chrono::seconds(30)) { StallOn(FoldersFlag(), limit); }
    // The same for every request on one name in the share's folder (a look
    // at it included): a share whose server holds that file's metadata.
    void StallName(const QString &name, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        QFile flag(NameFlag() + QStringLiteral(".new"));
        if (flag.open(QIODevice::WriteOnly))
            flag.write(QFile::encodeName(QLatin1Char('/') + name));
        flag.close();
        QFile::rename(flag.fileName(), NameFlag());
        StallOn(NameFlag(), limit);
    }
    // The same for writes at or past `offset` of a file: the bytes before it
    // reach the folder, then the share stops taking data.
    void StallFrom(qint64 offset, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        QFile flag(FromFlag() + QStringLiteral(".new"));
        if (flag.open(QIODevice::WriteOnly))
            flag.write(QByteArray::number(offset));
        flag.close();
        QFile::rename(flag.fileName(), FromFlag());
        StallOn(FromFlag(), limit);
    }
    void Release()
    {
        QFile::remove(FromFlag());
        QFile::remove(Flag());
        QFile::remove(DataFlag());
        QFile::remove(AllFlag());
        QFile::remove(FoldersFlag());
        QFile::remove(NameFlag());
        {
            const std::lock_guard<std::mutex> g(Lock);
            Released = true;
        }
        Told.notify_all();
    }
    // The share goes away: its server ends, and from then on every request
    // under it fails with ENOTCONN ("нет соединения"), as on a share whose
    // connection was lost.
    void Disconnect()
    {
        if (Server.state() != QProcess::NotRunning) {
            Server.kill();
            Server.waitForFinished(10000);
        }
    }
    // The same, said of a server that dies while a request waits on it.
    void Die() { Disconnect(); }
    // A new server shows the same folder at the same place again, as a
    // share mounted anew once its server is back. False when it could not.
    bool Revive()
    {
        if (Mounted())
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), Point.path()});
        for (int k = 0; k < 1000 && Mounted(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Release();
        Start();
        return Error.isEmpty();
    }
    // The share's mount goes (its server dead or not): its mount point is an
    // empty folder of the disk below, as while a share is not mounted.
    void Unmount()
    {
        Disconnect();
        QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), Point.path()});
    }
    // Revive, the new server showing other inode numbers than before (as a
    // share whose inode numbers are made at each mount).
    bool ReviveRenumbered()
    {
        QFile offset(QDir(Control.path()).filePath(QStringLiteral("inode-offset")));
        if (offset.open(QIODevice::WriteOnly))
            offset.write(QByteArray::number(1000003 * ++Renumbered));
        offset.close();
        return Revive();
    }
    // The same, the new server holding every request from its first on (as
    // StallAll): a share mounted anew whose server stops answering at once.
    bool ReviveStalled(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), Point.path()});
        for (int k = 0; k < 1000 && Mounted(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Release();
        // A server killed while a request waited left its mark.
        QFile::remove(HoldingMark());
        StallAll(limit);
        Start();
        return Error.isEmpty();
    }
    // A request (a write, or any while everything stalls) is waiting on the
    // stalled share now.
    bool Holding() const { return QFileInfo::exists(HoldingMark()); }
    // The file that stands while a request waits (for another process).
    QString HoldingMark() const { return QDir(Control.path()).filePath(QStringLiteral("waiting")); }

    // From now on the server adds up what each read hands out, by the file
    // read (its inode in Kept(), whatever it is named meanwhile); Reads()
    // gives the sums since the server started. A read has been counted once
    // it has answered: a program that ended has all of its reads there.
    void CountReads() { QFile(QDir(Control.path()).filePath(QStringLiteral("count-reads"))).open(QIODevice::Append); }
    std::map<quint64, quint64> Reads() const
    {
        std::map<quint64, quint64> reads;
        QFile file(QDir(Control.path()).filePath(QStringLiteral("reads")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                if (const QList<QByteArray> parts = line.split(' '); parts.size() == 2)
                    reads[parts[0].toULongLong()] = parts[1].toULongLong();
        return reads;
    }

    QString Error;

private:
    std::chrono::microseconds Pace{0};

    QString Flag() const { return QDir(Control.path()).filePath(QStringLiteral("stall")); }
    QString DataFlag() const { return QDir(Control.path()).filePath(QStringLiteral("stall-data")); }
    QString AllFlag() const { return QDir(Control.path()).filePath(QStringLiteral("stall-all")); }
    QString FoldersFlag() const { return QDir(Control.path()).filePath(QStringLiteral("stall-folders")); }
    QString NameFlag() const { return QDir(Control.path()).filePath(QStringLiteral("stall-name")); }
    QString FromFlag() const { return QDir(Control.path()).filePath(QStringLiteral("stall-from")); }
    int Renumbered = 0;

    void StallOn(const QString &flag, std::chrono::seconds limit)
    {
        QFile(flag).open(QIODevice::Append);
        if (Watcher.joinable())
            Watcher.join();
        {
            const std::lock_guard<std::mutex> g(Lock);
            Released = false;
        }
        Watcher = std::thread([this, flag, limit] {
            std::unique_lock<std::mutex> g(Lock);
            if (!Told.wait_for(g, limit, [this] { return Released; }))
                QFile::remove(flag);
        });
    }

    std::mutex Lock;
    std::condition_variable Told;
    bool Released = true;
    std::thread Watcher;
    QTemporaryDir Backing;
    QTemporaryDir Point;
    QTemporaryDir Control;
    QProcess Server;
};
