#include "FolderLook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <mutex>
#include <thread>
#include <vector>

namespace FolderLook {

namespace {

struct TWaiter {
    QPointer<QObject> Receiver;
    std::function<void(const TPathLook &)> Done;
};

std::mutex &Lock()
{
    static std::mutex lock;
    return lock;
}

// Paths being looked at, with those who wait for each.
QHash<QString, std::vector<TWaiter>> &InFlight()
{
    static QHash<QString, std::vector<TWaiter>> asked;
    return asked;
}

void Serve(const QString &path)
{
    const TPathLook look = LookNow(path);
    std::vector<TWaiter> waiters;
    {
        const std::lock_guard<std::mutex> g(Lock());
        waiters = InFlight().take(path);
    }
    for (TWaiter &w : waiters)
        QMetaObject::invokeMethod(
            qApp,
            [w = std::move(w), look] {
                if (w.Receiver)
                    w.Done(look);
            },
            Qt::QueuedConnection);
}

} // namespace

TPathLook LookNow(const QString &path)
{
    TPathLook look;
    look.Path = path;
    const QFileInfo info(path);
    look.Exists = info.exists();
    look.Dir = info.isDir();
    if (!look.Dir)
        return look;
    const QDir dir(path);
    look.Listed = dir.isReadable();
    const QFileInfoList found =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
    look.Entries.reserve(found.size());
    for (const QFileInfo &f : found)
        look.Entries.append({f.fileName(), f.isDir(), f.isDir() ? 0 : f.size(), f.lastModified()});
    return look;
}

void Ask(const QString &path, QObject *receiver, std::function<void(const TPathLook &)> done)
{
    bool start = false;
    {
        const std::lock_guard<std::mutex> g(Lock());
        auto it = InFlight().find(path);
        start = it == InFlight().end();
        if (start)
            it = InFlight().insert(path, {});
        it->push_back({receiver, std::move(done)});
    }
    // Detached: a look stuck on a dead share holds nothing but its thread,
    // and the program may end while it waits.
    if (start)
        std::thread([path] { Serve(path); }).detach();
}

} // namespace FolderLook
