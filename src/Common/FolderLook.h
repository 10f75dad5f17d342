#pragma once
// What a path names, asked on a thread of its own: a folder on a share that
// stopped answering leaves that thread waiting, never the window's. A path
// already being looked at is not asked again (its answer goes to everyone
// who asked), so a dead share holds one thread per path, however often the
// user types it.
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QObject;

struct TFolderEntry {
    QString Name;
    bool Dir = false;
    qint64 Size = 0;
    QDateTime Modified;
};

struct TPathLook {
    QString Path;
    bool Exists = false;
    bool Dir = false;
    // A folder whose entries could be read (hidden ones left out).
    bool Listed = false;
    QList<TFolderEntry> Entries;
};

namespace FolderLook {

// Looks at `path` off the window's thread; `done` runs on the window's thread
// with the answer, unless `receiver` is gone by then. `path` is absolute.
void Ask(const QString &path, QObject *receiver, std::function<void(const TPathLook &)> done);

// The look itself, on the calling thread.
TPathLook LookNow(const QString &path);

} // namespace FolderLook
