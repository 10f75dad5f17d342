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
    // Before the details, as the listing tells it (a link is not a folder yet).
    bool Dir = false;
    // Size and time have been looked at.
    bool Detailed = false;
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
// A folder with entries is answered twice: with their names, then with
// their sizes and times (which wait on each entry: one may be a share).
void Ask(const QString &path, QObject *receiver, std::function<void(const TPathLook &)> done);

// The look itself, on the calling thread: the path, and the names in it.
TPathLook LookNow(const QString &path);
// The sizes and times of a folder's entries.
void AddDetails(TPathLook &look);

} // namespace FolderLook
