#pragma once
// The lock every program takes on a card's files while it replaces them: a
// save, and a start's sweep that puts a cut-off save of them right. Two
// programs may work on one card folder with settings folders of their own,
// on two computers of a share, so neither sees the other's list of its own
// files; the lock stands beside the card, where both see it, as a database
// keeps its lock beside its data. It is an open-file-description lock on a
// small empty file in the card's folder, named after the card (".Иванов.~lock"
// for "Иванов.xml" and for each file of a legacy set "Иванов.*"): the
// kernel (or the share's server) releases it when its holder ends, however
// it ends. A lock file is made for the work and removed by it once done,
// while still held; one left by a program killed at its work is removed by
// the next that takes its lock (the next start's sweep of that save first).
//
// A sweep holds one byte more than a save: an open of the card waits for
// any program's sweep of it, not for a save.
//
// Where the medium holds no locks (a share mounted without them, a folder
// the lock file cannot be made in) the work goes on unlocked, as before.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace CardLock {

// The lock file of the card at `path`, and whether a file name is one.
QString LockPath(const QString &path);
bool IsLockName(const QString &fileName);

enum class TTaken {
    Held,     // the lock is this program's until Release
    Stopped,  // `goOn` said no while another held it
    Unlocked  // the medium holds no locks here: the work goes on without
};

class TLock {
public:
    TLock() = default;
    ~TLock() { Release(); }
    TLock(TLock &&other) noexcept;
    TLock &operator=(TLock &&other) noexcept;
    TLock(const TLock &) = delete;
    TLock &operator=(const TLock &) = delete;

    // Takes the lock of the card at `path` (a sweep's, `sweep`), waiting
    // while another program holds it: `goOn` is asked between the looks,
    // `waiting` told when a wait begins and whenever the holder turns from
    // a save to a sweep or back (true: a sweep holds it).
    TTaken Take(const QString &path, bool sweep, const std::function<bool()> &goOn = {},
                const std::function<void(bool sweep)> &waiting = {});
    // The lock file goes (while still this program's), then the lock: 0, or
    // the errno that kept the file (a folder read-only for the moment), and
    // then `file` and `inode` (when given) name it.
    int Release(QByteArray *file = nullptr, uint64_t *inode = nullptr);
    bool Held() const { return Fd >= 0; }

private:
    int Fd = -1;
    QByteArray File;
};

// Whether a sweep, of any program, holds the lock of the card at `path`.
// Makes nothing.
bool Swept(const QString &path);

} // namespace CardLock
