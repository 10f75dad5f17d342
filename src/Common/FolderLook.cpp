#include "FolderLook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>

namespace FolderLook {

namespace {

struct TWaiter {
    QPointer<QObject> Receiver;
    std::function<void(const TPathLook &)> Done;
};

// Never freed: a look stuck on a dead share may come back while the
// program ends.
std::mutex &Lock()
{
    static auto *lock = new std::mutex;
    return *lock;
}

// Paths being looked at, with those who wait for each.
QHash<QString, std::vector<TWaiter>> &InFlight()
{
    static auto *asked = new QHash<QString, std::vector<TWaiter>>;
    return *asked;
}

void Deliver(const std::vector<TWaiter> &waiters, const TPathLook &look)
{
    if (!qApp)
        return;
    for (const TWaiter &w : waiters)
        QMetaObject::invokeMethod(
            qApp,
            [w, look] {
                if (w.Receiver)
                    w.Done(look);
            },
            Qt::QueuedConnection);
}

void Serve(const QString &path)
{
    // The names first: a look at one entry (a dead share mounted in the
    // folder) would hold back the whole listing.
    TPathLook look = LookNow(path);
    std::vector<TWaiter> waiters;
    if (look.Dir && !look.Entries.isEmpty()) {
        {
            const std::lock_guard<std::mutex> g(Lock());
            waiters = InFlight().value(path);
        }
        Deliver(waiters, look);
        AddDetails(look);
    }
    {
        const std::lock_guard<std::mutex> g(Lock());
        waiters = InFlight().take(path);
    }
    Deliver(waiters, look);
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
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return look;
    look.Listed = true;
    while (const dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        TFolderEntry entry;
        entry.Name = QFile::decodeName(e->d_name);
        entry.Dir = e->d_type == DT_DIR;
        look.Entries.append(entry);
    }
    ::closedir(dir);
    std::sort(look.Entries.begin(), look.Entries.end(), [](const TFolderEntry &a, const TFolderEntry &b) {
        if (a.Dir != b.Dir)
            return a.Dir;
        return QString::compare(a.Name, b.Name, Qt::CaseInsensitive) < 0;
    });
    return look;
}

void AddDetails(TPathLook &look)
{
    const QDir dir(look.Path);
    for (TFolderEntry &entry : look.Entries) {
        // Through links, as the user opens them.
        const QFileInfo info(dir.filePath(entry.Name));
        entry.Dir = info.isDir();
        entry.Size = entry.Dir ? 0 : info.size();
        entry.Modified = info.lastModified();
        entry.Detailed = true;
    }
    std::stable_sort(look.Entries.begin(), look.Entries.end(),
                     [](const TFolderEntry &a, const TFolderEntry &b) { return a.Dir && !b.Dir; });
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
