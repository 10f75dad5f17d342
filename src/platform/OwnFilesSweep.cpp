#include "OwnFilesSweep.h"

#include "FileDigest.h"
#include "FolderMount.h"
#include "SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OwnFiles::Sweep {

namespace {

QString Shown(const QByteArray &path) { return QDir::toNativeSeparators(QFile::decodeName(path)); }

QString Shown(const QByteArray &folder, const QByteArray &name) { return Shown(Join(folder, name)); }

QString Lines(const QStringList &lines) { return QStringLiteral("\n") + lines.join(QLatin1Char('\n')); }

uint64_t TimeOf(const struct stat &st)
{
    return uint64_t(st.st_mtim.tv_sec) * 1000000000ull + uint64_t(st.st_mtim.tv_nsec);
}

bool CannotAsk(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Gives `from` the name `to` only while nothing stands there: 0 or errno
// (EEXIST). A file system that cannot be asked so (a share) gets a hard
// link that never replaces, else the name looked at first: there alone
// a file put at it in the very moment could be replaced.
int RenameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    if (!CannotAsk(err))
        return err;
    if (::link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) != 0) {
            err = errno;
            ::unlink(to.constData());
            return err;
        }
        return 0;
    }
    err = errno;
    if (err != EPERM && err != EOPNOTSUPP && err != EXDEV && err != EMLINK)
        return err;
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

QByteArray FolderOf(const QByteArray &path) { return path.left(path.lastIndexOf('/') + 1); }

// What `take` finds in the files open at `fds`, read once in a recovery
// (TReadOnce below): asked again of the same files, unchanged, it is not
// read again.
int ReadOnce(const QByteArray &what, std::initializer_list<int> fds, const std::function<int()> &take);

// How much of the plain file at `b` the plain file at `a` is asked to hold.
enum class THolds {
    Whole, // all of its bytes and no more
    Prefix // its first bytes, some of them (a copy as far as it got), not b itself
};

// The plain file at `a` holds the bytes of the plain file at `b`, as asked.
bool Holds(const QByteArray &a, const QByteArray &b, THolds how)
{
    const int fa = ::open(a.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fa < 0)
        return false;
    const int fb = ::open(b.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fb < 0) {
        ::close(fa);
        return false;
    }
    struct stat sa {}, sb {};
    bool same = ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode)
        && (how == THolds::Whole ? sa.st_size == sb.st_size
                                 : sa.st_size > 0 && sa.st_size <= sb.st_size
                                       && !(sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino));
    same = same && ReadOnce(how == THolds::Whole ? "whole" : "prefix", {fa, fb}, [&] {
        std::vector<char> ba(1 << 16), bb(1 << 16);
        bool alike = true;
        for (off_t at = 0; alike && at < sa.st_size;) {
            const size_t want = size_t(std::min<off_t>(off_t(ba.size()), sa.st_size - at));
            const ssize_t na = ::pread(fa, ba.data(), want, at);
            const ssize_t nb = na > 0 ? ::pread(fb, bb.data(), size_t(na), at) : -1;
            alike = na > 0 && nb == na && std::memcmp(ba.data(), bb.data(), size_t(na)) == 0;
            at += na;
        }
        return int(alike);
    });
    ::close(fa);
    ::close(fb);
    return same;
}

// Two plain files of the same bytes.
bool SameContent(const QByteArray &a, const QByteArray &b) { return Holds(a, b, THolds::Whole); }

QByteArray NameOf(const QByteArray &path) { return path.mid(path.lastIndexOf('/') + 1); }

// The plain file at `copy` holds the first bytes of the plain file at
// `from`, some of them: a copy as far as it got.
bool PrefixOf(const QByteArray &copy, const QByteArray &from) { return Holds(copy, from, THolds::Prefix); }

QByteArray AsideName(const QByteArray &path)
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray aside = FolderOf(path) + ".~sweep-";
    for (int i = 0; i < 12; ++i)
        aside += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
    return aside;
}

// Moves the file at `path` to a name of the sweep's own beside it, on the
// list first, and looks at it there. 0, ENOENT when nothing stands at
// `path`, else errno.
int TakeAside(const QByteArray &path, QByteArray &aside, struct stat &st, TJournal &journal)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        aside = AsideName(path);
        const size_t mark = journal.Mark();
        if (!journal.Add({'m', FolderOf(path), NameOf(path), NameOf(aside)}))
            return EROFS;
        const int err = RenameNoReplace(path, aside);
        if (err != 0) {
            journal.Cut(mark);
            if (err == EEXIST)
                continue;
            return err;
        }
        if (::lstat(aside.constData(), &st) != 0) {
            const int lookErr = errno;
            if (RenameNoReplace(aside, path) == 0)
                journal.Cut(mark);
            return lookErr;
        }
        return 0;
    }
    return EEXIST;
}

// Gives a file taken aside (the last step on the list) its name back; told
// when its name has been taken, and left on the list for the next start.
bool GiveBack(const QByteArray &aside, const QByteArray &path, TJournal &journal, size_t mark, TTold &told)
{
    if (RenameNoReplace(aside, path) != 0) {
        told.Stuck << std::pair{path, aside};
        // A later step may yet cut this one off the list.
        journal.Keep(told);
        return false;
    }
    journal.Cut(mark);
    return true;
}

// A client that found the name just before the file was taken aside may
// still be on its way to it (its open has looked the name up but not yet
// reached the file). It is given this long to arrive before the file goes:
// under a lease its open shows as the lease's break, else as what it wrote.
constexpr auto kOnItsWay = std::chrono::milliseconds(20);

bool NobodyArrives(int fd, bool leased)
{
    const auto until = std::chrono::steady_clock::now() + kOnItsWay;
    for (;;) {
        struct stat st {};
        if (leased ? ::fcntl(fd, F_GETLEASE) != F_WRLCK : ::fstat(fd, &st) != 0 || st.st_size != 0)
            return false;
        if (std::chrono::steady_clock::now() >= until)
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// An empty file, open nowhere else, taken aside: removed. Where the file
// system grants leases, none may open it between the look and the removal.
bool RemoveEmpty(const QByteArray &aside, const struct stat &seen)
{
    const int fd = ::open(aside.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool empty = ::fstat(fd, &st) == 0 && st.st_ino == seen.st_ino && S_ISREG(st.st_mode) && st.st_size == 0;
    // Refused while another holds it open: someone writes into it. Should
    // another open it meanwhile, the signal of the lease's break is one
    // whose default is to be ignored.
    ::fcntl(fd, F_SETSIG, SIGURG);
    bool leased = false;
    if (empty) {
        if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
            leased = true;
        else if (errno == EAGAIN)
            empty = false;
    }
    empty = empty && NobodyArrives(fd, leased) && ::fstat(fd, &st) == 0 && st.st_size == 0;
    const bool removed = empty && ::unlink(aside.constData()) == 0;
    if (leased)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return removed;
}

// The entry removed: its folder emptied through its own descriptor.
int RemoveFolder(const QByteArray &aside, uint64_t inode);

int EmptyFolder(int dir, int depth)
{
    if (depth > 64)
        return ELOOP;
    const int walk = ::dup(dir);
    if (walk < 0)
        return errno;
    DIR *d = ::fdopendir(walk);
    if (!d) {
        const int err = errno;
        ::close(walk);
        return err;
    }
    int err = 0;
    while (const dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dir, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                if (const int subErr = EmptyFolder(sub, depth + 1); subErr != 0 && err == 0)
                    err = subErr;
                ::close(sub);
            }
            if (::unlinkat(dir, e->d_name, AT_REMOVEDIR) != 0 && errno != ENOENT && err == 0)
                err = errno;
        } else if (::unlinkat(dir, e->d_name, 0) != 0 && errno != ENOENT && err == 0) {
            err = errno;
        }
    }
    ::closedir(d);
    return err;
}

int RemoveFolder(const QByteArray &aside, uint64_t inode)
{
    const int dir = ::open(aside.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return errno;
    struct stat opened {};
    if (::fstat(dir, &opened) != 0 || uint64_t(opened.st_ino) != inode) {
        ::close(dir);
        return ESTALE;
    }
    int err = EmptyFolder(dir, 0);
    ::close(dir);
    if (err == 0 && ::rmdir(aside.constData()) != 0)
        err = errno;
    return err;
}

enum TActed { kDone = 0, kForeign = -1 };

// The file open at `path` holds `size` bytes whose digest is `digest`.
// What a save's recovery has read: each file (its inode, size and
// modification time) against each digest asked of it. A card on a share is
// read once to know it, not again at each step that looks at it (taken
// aside, put in place, looked at there): the inode is the same file, and a
// write into it since would have moved its time.
class TReadOnce
{
public:
    TReadOnce() : Before(Current) { Current = this; }
    ~TReadOnce() { Current = Before; }
    TReadOnce(const TReadOnce &) = delete;
    TReadOnce &operator=(const TReadOnce &) = delete;

    static bool Holds(int fd, const FileIdentity::TFileIdentity &known)
    {
        struct stat st {};
        if (!Current || ::fstat(fd, &st) != 0)
            return FileIdentity::SameBytes(known, fd);
        if (!S_ISREG(st.st_mode) || qint64(st.st_size) != known.Size || known.Digest.isEmpty())
            return false;
        const QByteArray key = KeyOf(st);
        for (const auto &[k, digest] : Current->Seen)
            if (k == key)
                return !digest.isEmpty() && digest == known.Digest;
        const QByteArray digest = FileIdentity::TakeOpen(fd, true).Digest;
        Current->Seen.emplace_back(key, digest);
        return !digest.isEmpty() && digest == known.Digest;
    }

    // The same for any finding about the bytes of files (a prefix of
    // another, the chunks of a part-written file that match its list).
    static int Found(const QByteArray &what, std::initializer_list<int> fds, const std::function<int()> &take)
    {
        if (!Current)
            return take();
        QByteArray key = what;
        for (const int fd : fds) {
            struct stat st {};
            if (::fstat(fd, &st) != 0)
                return take();
            key += '\n' + KeyOf(st);
        }
        for (const auto &[k, found] : Current->Findings)
            if (k == key)
                return found;
        const int found = take();
        Current->Findings.emplace_back(key, found);
        return found;
    }

private:
    static QByteArray KeyOf(const struct stat &st)
    {
        return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' '
            + QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' '
            + QByteArray::number(qint64(st.st_mtim.tv_nsec));
    }

    static thread_local TReadOnce *Current;
    TReadOnce *Before;
    std::vector<std::pair<QByteArray, QByteArray>> Seen; // a file's key, its digest
    std::vector<std::pair<QByteArray, int>> Findings;   // what was asked of which files, and found
};

thread_local TReadOnce *TReadOnce::Current = nullptr;

int ReadOnce(const QByteArray &what, std::initializer_list<int> fds, const std::function<int()> &take)
{
    return TReadOnce::Found(what, fds, take);
}

bool HoldsBytes(const QByteArray &path, uint64_t size, const QByteArray &digest)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    FileIdentity::TFileIdentity known;
    known.Known = true;
    known.Size = qint64(size);
    known.Digest = digest;
    const bool same = TReadOnce::Holds(fd, known);
    ::close(fd);
    return same;
}

// A file of a save, as the list knows it: by its size and digest where it
// has them (they survive a remount, inode numbers do not), else (a list of
// an older make, or a temporary not yet whole) by its inode and, once
// sealed, its size and time.
struct TKnown {
    bool Digested = false;
    QByteArray Digest;
    bool InodeKnown = false;
    uint64_t Inode = 0;
    bool Sealed = false;
    uint64_t Size = 0;
    uint64_t Time = 0;
};

bool Is(const TKnown &k, const QByteArray &path, const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return false;
    if (k.Digested)
        return uint64_t(st.st_size) == k.Size && HoldsBytes(path, k.Size, k.Digest);
    return k.InodeKnown && uint64_t(st.st_ino) == k.Inode
        && (!k.Sealed || (uint64_t(st.st_size) == k.Size && TimeOf(st) == k.Time));
}

// A temporary listed with its digest is known by it whether sealed yet or
// not: bytes that match it are the whole file as written.
TKnown NewOf(const TMember &m)
{
    if (!m.TempDigest.isEmpty())
        return {true, m.TempDigest, m.TempKnown, m.TempInode, m.TempSealed, m.TempWhole, m.TempTime};
    return {false, {}, m.TempKnown, m.TempInode, m.TempSealed, m.TempSize, m.TempTime};
}

// The temporary holds the save's whole new file: by its digest where the
// list has it, else sealed, by its inode, size and time.
bool IsWholeNew(const TMember &m, const QByteArray &path, const struct stat &st)
{
    const TKnown k = NewOf(m);
    return (k.Digested || k.Sealed) && Is(k, path, st);
}

// The temporary's entry (NewFile's) on the list: the mount it was made on.
const TEntry *EntryOf(const TList &list, const QByteArray &folder, const QByteArray &name)
{
    for (const TEntry &e : list.Entries)
        if (e.Folder == folder && e.Name == name)
            return &e;
    return nullptr;
}

// How far the chunks listed know the file open at `fd`, `size` bytes long,
// as a prefix of what was being written: the number of chunks it holds
// whole, all matching, where it reaches past them by no more than the next
// chunk (a chunk is listed before a byte of it is written) and is shorter
// than the whole file, where that is known; 0 where none is listed; -1
// where it is not such a prefix.
int ListedPrefix(const TMember &m, int fd, uint64_t size)
{
    if (size == 0 || (!m.TempDigest.isEmpty() && size >= m.TempWhole))
        return -1;
    const int listed = int(m.TempChunks.size() / FileIdentity::kChunkDigestSize);
    // None listed (a list of an older make): its inode alone tells it.
    if (listed == 0)
        return 0;
    int fit = 0;
    while (fit < listed && uint64_t(FileIdentity::ChunkEnd(fit)) <= size)
        ++fit;
    if (fit == listed && size > uint64_t(FileIdentity::ChunkEnd(listed)))
        return -1;
    const int matched = ReadOnce("chunks " + m.TempChunks, {fd},
                                 [&] { return FileIdentity::MatchingChunks(m.TempChunks, fd, qint64(size)); });
    return matched == fit ? fit : -1;
}

// The temporary holds part of the save's new file: cut off inside a write
// (the kernel ends a killed write part-way), or before its last writes.
// Its chunks listed tell it, on the medium mounted anew as well; where it
// holds none of them whole (its first few bytes), only its inode on the
// mount it was made on. Bytes another program wrote into it since are not
// the save's, whatever its inode.
bool IsPartNew(const TMember &m, const TList &list, const QByteArray &path, const struct stat &st)
{
    if (!S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    const int known = ::fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && S_ISREG(opened.st_mode)
        ? ListedPrefix(m, fd, uint64_t(opened.st_size))
        : -1;
    ::close(fd);
    if (known > 0)
        return true;
    if (known < 0 || !m.TempKnown || uint64_t(st.st_ino) != m.TempInode)
        return false;
    // A list of an older make has no mount of the folder: the inode alone.
    const TEntry *e = EntryOf(list, m.Folder, m.Temp);
    return !e || e->Device == 0
        || FolderMount::Now(m.Folder, dev_t(e->Device), e->Mount) == FolderMount::TNow::Same;
}

// A copy of the old file cut off as it was made (where the file system
// takes no second name): by its bytes, the first bytes of the old file
// still at the target (a save copies its old files before it renames any).
bool IsPartBackup(const TMember &m, const QByteArray &path, const struct stat &st)
{
    if (!S_ISREG(st.st_mode) || st.st_size == 0 || (m.BackupSealed && uint64_t(st.st_size) >= m.BackupSize))
        return false;
    return PrefixOf(path, Join(m.Folder, m.Target));
}

// The save leaves the member's bytes as they were: its new file holds the
// old file's very bytes (a file of a set the edit did not change).
bool Unchanged(const TMember &m)
{
    return !m.New && !m.TempDigest.isEmpty() && !m.BackupDigest.isEmpty() && m.BackupSealed
        && m.TempDigest == m.BackupDigest && m.TempWhole == m.BackupSize;
}

TKnown BackupOf(const TMember &m)
{
    return {!m.BackupDigest.isEmpty() && m.BackupSealed, m.BackupDigest, m.BackupKnown, m.BackupInode, m.BackupSealed,
            m.BackupSize, m.BackupTime};
}

// The file the save replaces: the old file kept has its bytes; else its
// inode (on the same mount) with its size and time, or, after a remount,
// its size and time alone, which the medium keeps.
bool IsOld(const TMember &m, const QByteArray &path, const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return false;
    if (!m.BackupDigest.isEmpty() && m.BackupSealed)
        return Is(BackupOf(m), path, st);
    const bool asSealed = m.OldSealed && uint64_t(st.st_size) == m.OldSize && TimeOf(st) == m.OldTime;
    if (m.OldKnown && uint64_t(st.st_ino) == m.OldInode)
        return !m.OldSealed || asSealed;
    return asSealed;
}

// An empty file at a name the save's own placeholder held: the
// placeholder's, by the placeholder rule (removed only while empty and
// open nowhere else).
bool IsOurPlaceholder(const TList &list, const TMember &m, const struct stat &st)
{
    if (st.st_size != 0 || !S_ISREG(st.st_mode))
        return false;
    for (const TEntry &e : list.Entries)
        if (e.Kind == Placeholder && e.Folder == m.Folder && e.Name == m.Target)
            return true;
    return false;
}

// Removes the file at `path` while it is the one `ours` knows: taken aside,
// looked at there, removed. kDone (also when nothing stands there),
// kForeign (another's: left, and told), or errno.
int RemoveListed(const QByteArray &path, const std::function<bool(const QByteArray &, const struct stat &)> &ours,
                 TJournal &journal, TTold &told)
{
    struct stat st {};
    // A look first: another's file is not even moved.
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT ? kDone : errno;
    if (!ours(path, st)) {
        told.Foreign << path;
        return kForeign;
    }
    QByteArray aside;
    const size_t mark = journal.Mark();
    const int err = TakeAside(path, aside, st, journal);
    if (err != 0)
        return err == ENOENT ? kDone : err;
    if (ours(aside, st)) {
        const TMove gone{'r', FolderOf(aside), NameOf(aside), NameOf(aside)};
        journal.Cut(mark, &gone);
        if (::unlink(aside.constData()) == 0 || errno == ENOENT) {
            journal.Cut(mark);
            return kDone;
        }
        const int unlinkErr = errno;
        // Left under the sweep's name, on the list: the next start removes it.
        return unlinkErr;
    }
    GiveBack(aside, path, journal, mark, told);
    told.Foreign << path;
    return kForeign;
}

// A second name of the file now at `target` (a save placed it by a link and
// was stopped before the first name went) goes without being taken aside,
// which a file system that can give no new name (links failing for want of
// room) refuses. One file at both names at once, the save's new file by its
// bytes: the name goes, nothing of the file with it. True when it is gone.
bool RemoveSecondName(const QByteArray &second, const QByteArray &target, const TKnown &known)
{
    struct stat at {}, there {};
    if (::lstat(second.constData(), &at) != 0 || ::lstat(target.constData(), &there) != 0)
        return false;
    if (at.st_dev != there.st_dev || at.st_ino != there.st_ino || at.st_nlink < 2 || !Is(known, second, at)
        || !Is(known, target, there))
        return false;
    return ::unlink(second.constData()) == 0 || errno == ENOENT;
}

using TOurs = std::function<bool(const QByteArray &at, const struct stat &st)>;

// One file put in the place of another, the one step of finishing a save
// and of putting it back: the file (`from`), taken aside and found to be
// the one meant, takes the target's name; what stood there, taken aside
// and found to be what it replaces, goes (or, `keep`, takes that name)
// only once the file is in place and looked at there. Nothing is removed
// before then, so that no step leaves a version without a copy. 0,
// kForeign or errno; every file is back where it was (or its steps on the
// list for the next start) when it is not 0.
struct TPut {
    QByteArray From;
    TOurs FromOurs;
    QByteArray Target;
    bool MayBeMissing = false; // nothing at the target is what it replaces
    TOurs TargetOurs;
    bool Empty = false;        // what it replaces is a placeholder: removed while empty
    QByteArray Keep;           // what it replaces goes to this name, not away
    bool Flush = false;        // the file's bytes reach the disk before it takes the name
};

int PutInPlace(const TPut &p, TJournal &journal, TTold &told)
{
    const size_t mark = journal.Mark();
    QByteArray fresh, held;
    struct stat st {}, there {};
    int err = TakeAside(p.From, fresh, st, journal);
    if (err != 0)
        return err;
    if (!p.FromOurs(fresh, st)) {
        GiveBack(fresh, p.From, journal, mark, told);
        told.Foreign << p.From;
        return kForeign;
    }
    // A file the save did not live to flush: flushed now, so that a power
    // cut after this start does not bring back a card with holes in it.
    if (p.Flush) {
        const int fd = ::open(fresh.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const bool flushed = fd >= 0 && ::fsync(fd) == 0;
        const int flushErr = errno;
        if (fd >= 0)
            ::close(fd);
        if (!flushed) {
            GiveBack(fresh, p.From, journal, mark, told);
            return flushErr != 0 ? flushErr : EIO;
        }
    }
    const size_t heldMark = journal.Mark();
    err = TakeAside(p.Target, held, there, journal);
    if (err == ENOENT && p.MayBeMissing) {
        held.clear();
        err = 0;
    } else if (err == 0 && !p.TargetOurs(held, there)) {
        GiveBack(held, p.Target, journal, heldMark, told);
        GiveBack(fresh, p.From, journal, mark, told);
        told.Foreign << p.Target;
        return kForeign;
    }
    if (err != 0) {
        GiveBack(fresh, p.From, journal, mark, told);
        return err;
    }
    const size_t inMark = journal.Mark();
    err = journal.Add({'m', FolderOf(p.Target), NameOf(fresh), NameOf(p.Target)}) ? RenameNoReplace(fresh, p.Target)
                                                                                  : EROFS;
    struct stat placed {};
    if (err == 0 && (::lstat(p.Target.constData(), &placed) != 0 || placed.st_ino != st.st_ino))
        err = ESTALE;
    if (err != 0) {
        journal.Cut(inMark);
        if (!held.isEmpty())
            GiveBack(held, p.Target, journal, heldMark, told);
        GiveBack(fresh, p.From, journal, mark, told);
        return err;
    }
    // The file is in place and looked at there: what it replaced goes.
    if (held.isEmpty()) {
        journal.Cut(mark);
        return 0;
    }
    const QByteArray folder = FolderOf(held);
    if (!p.Keep.isEmpty()) {
        const TMove moved{'m', folder, p.Keep, NameOf(held)};
        journal.Cut(mark, &moved);
        if (RenameNoReplace(held, Join(folder, p.Keep)) == 0)
            journal.Cut(mark);
        else
            told.Stuck << std::pair{Join(folder, p.Keep), held};
        return 0;
    }
    const TMove gone{p.Empty ? 'e' : 'r', folder, NameOf(held), NameOf(held)};
    journal.Cut(mark, &gone);
    if (p.Empty ? RemoveEmpty(held, there) : ::unlink(held.constData()) == 0)
        journal.Cut(mark);
    else if (p.Empty)
        told.Stuck << std::pair{p.Target, held};
    return 0;
}

// A member finished: its temporary takes the target's name in place of the
// old file (or of the save's own placeholder).
int FinishMember(const TMember &m, const TList &list, TJournal &journal, TTold &told)
{
    TPut p;
    p.From = Join(m.Folder, m.Temp);
    p.FromOurs = [&m](const QByteArray &at, const struct stat &st) { return IsWholeNew(m, at, st); };
    p.Target = Join(m.Folder, m.Target);
    p.MayBeMissing = m.New;
    p.TargetOurs = [&](const QByteArray &at, const struct stat &st) {
        return m.New ? IsOurPlaceholder(list, m, st) : IsOld(m, at, st);
    };
    p.Empty = m.New;
    p.Flush = !m.TempSealed;
    return PutInPlace(p, journal, told);
}

// A member put back: the old file kept aside takes the target's name in
// place of the save's new file, which goes back to its temporary's name
// (`keepNew`: the save is finished later) or is removed.
int PutBackMember(const TMember &m, bool keepNew, TJournal &journal, TTold &told)
{
    TPut p;
    p.From = Join(m.Folder, m.Backup);
    p.FromOurs = [&m](const QByteArray &at, const struct stat &st) { return Is(BackupOf(m), at, st); };
    p.Target = Join(m.Folder, m.Target);
    p.TargetOurs = [&m](const QByteArray &at, const struct stat &st) { return Is(NewOf(m), at, st); };
    if (keepNew)
        p.Keep = m.Temp;
    return PutInPlace(p, journal, told);
}

// The save as the disk has it now. Files are looked at by name only: what
// is acted on is taken aside and looked at again there.
struct TLook {
    // TempThere: the temporary holds the whole new file; TempPart: a part
    // of it (a write cut off); EmptyTemp: nothing yet.
    // PartBackup: a copy of the old file cut off as it was made.
    std::vector<char> Done, Finishable, TempThere, TempPart, BackupThere, PartBackup, EmptyTemp, EmptyBackup,
        TargetOld;
    QList<QByteArray> Foreign; // files at a temporary's or a backup's name that are not the save's
    bool Any = false;    // anything of the save reached the disk
    bool Away = false;   // a share does not answer
    bool All = false;    // every member done or finishable, the save marked whole
};

TLook Look(const TSave &save, const TList &list)
{
    const size_t n = save.Members.size();
    TLook look;
    look.Done.assign(n, 0);
    look.Finishable.assign(n, 0);
    look.TempThere.assign(n, 0);
    look.TempPart.assign(n, 0);
    look.BackupThere.assign(n, 0);
    look.PartBackup.assign(n, 0);
    look.EmptyTemp.assign(n, 0);
    look.EmptyBackup.assign(n, 0);
    look.TargetOld.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const TMember &m = save.Members[i];
        struct stat st {};
        const QByteArray target = Join(m.Folder, m.Target);
        const int err = ::lstat(target.constData(), &st) == 0 ? 0 : errno;
        if (err != 0 && err != ENOENT && ShareAway(err)) {
            look.Away = true;
            return look;
        }
        const bool targetIsNew = err == 0 && Is(NewOf(m), target, st);
        const bool targetAsBefore = m.New ? (err == ENOENT || (err == 0 && IsOurPlaceholder(list, m, st)))
                                          : (err == 0 && IsOld(m, target, st));
        look.Done[i] = targetIsNew;
        look.TargetOld[i] = !m.New && !targetIsNew && targetAsBefore;
        look.Any = look.Any || targetIsNew || (m.New && err == 0 && IsOurPlaceholder(list, m, st));
        const QByteArray temp = Join(m.Folder, m.Temp);
        if (!m.Temp.isEmpty() && ::lstat(temp.constData(), &st) == 0) {
            look.Any = true;
            if (IsWholeNew(m, temp, st))
                look.TempThere[i] = 1;
            else if (IsPartNew(m, list, temp, st))
                look.TempPart[i] = 1;
            else if (S_ISREG(st.st_mode) && st.st_size == 0)
                look.EmptyTemp[i] = 1;
            else
                look.Foreign << temp;
        }
        const QByteArray backup = Join(m.Folder, m.Backup);
        if (!m.Backup.isEmpty() && ::lstat(backup.constData(), &st) == 0) {
            look.Any = true;
            if (Is(BackupOf(m), backup, st))
                look.BackupThere[i] = 1;
            // A copy of the old file listed as soon as it was made, before
            // its bytes were in.
            else if (S_ISREG(st.st_mode) && st.st_size == 0)
                look.EmptyBackup[i] = 1;
            else if (IsPartBackup(m, backup, st))
                look.PartBackup[i] = 1;
            else
                look.Foreign << backup;
        }
        // A temporary that holds the whole new file goes in place, whether
        // or not the save lived to mark it so: its bytes are the edit.
        look.Finishable[i] = look.TempThere[i] && targetAsBefore;
    }
    look.All = true;
    for (size_t i = 0; i < n; ++i)
        look.All = look.All && (look.Done[i] || look.Finishable[i]);
    return look;
}

// Where the edit is, and what to do with it: one sentence a file.
QString EditKept(const TSave &save, const std::vector<char> &where, bool rename)
{
    QString text;
    for (size_t i = 0; i < save.Members.size(); ++i) {
        if (!where[i])
            continue;
        const TMember &m = save.Members[i];
        text += QStringLiteral("\nПравка сохранена в файле %1").arg(Shown(m.Folder, m.Temp));
        text += rename ? QStringLiteral("; переименуйте его в %1.").arg(Shown(m.Folder, m.Target)) : QStringLiteral(".");
    }
    return text;
}

} // namespace

QByteArray Join(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

bool ShareAway(int err)
{
    return err == ENOTCONN || err == EIO || err == ESTALE || err == ETIMEDOUT || err == EHOSTDOWN
        || err == EHOSTUNREACH || err == ENETDOWN || err == ENETUNREACH || err == ECONNABORTED || err == ENODEV;
}

TJournal::TJournal(std::vector<TMove> &moves, std::function<bool()> store, std::function<void(const TTold &)> keep)
    : Moves(moves), Store(std::move(store)), KeepTold(std::move(keep))
{
}

bool TJournal::Add(const TMove &move)
{
    Moves.push_back(move);
    if (!Store || Store())
        return true;
    Moves.pop_back();
    return false;
}

void TJournal::Cut(size_t mark, const TMove *instead)
{
    if (mark > Moves.size())
        return;
    Moves.resize(mark);
    if (instead)
        Moves.push_back(*instead);
    if (Store)
        Store();
}

int RollBack(TJournal &journal, TTold &told)
{
    while (journal.Mark() > 0) {
        // The last step first: the moves are taken back in the order
        // opposite to the one they were made in.
        const size_t last = journal.Mark() - 1;
        const TMove mv = journal.Last();
        const QByteArray from = Join(mv.Folder, mv.From), to = Join(mv.Folder, mv.To);
        struct stat at {}, home {};
        if (::lstat(to.constData(), &at) != 0) {
            if (errno != ENOENT)
                return errno;
        } else if (mv.Kind == 'e') {
            if (!RemoveEmpty(to, at))
                told.Foreign << to;
        } else if (mv.Kind == 'r') {
            if (::unlink(to.constData()) != 0 && errno != ENOENT)
                return errno;
        } else if (::lstat(from.constData(), &home) != 0) {
            if (errno != ENOENT)
                return errno;
            if (const int err = RenameNoReplace(to, from); err != 0)
                return err;
        } else if ((home.st_dev == at.st_dev && home.st_ino == at.st_ino) || SameContent(from, to)) {
            // A second name made without the first dropped yet (two files
            // of the same bytes once the medium was mounted anew).
            if (::unlink(to.constData()) != 0 && errno != ENOENT)
                return errno;
        } else {
            told.Stuck << std::pair{from, to};
        }
        // A file told of goes off the list with its step: kept first.
        journal.Keep(told);
        journal.Cut(last);
    }
    return 0;
}

int RemoveEntry(const TEntry &e, TJournal &journal, TTold &told)
{
    const QByteArray path = Join(e.Folder, e.Name);
    // Its folder as it was when the file was made (where the list tells its
    // mount): a name missing from a folder not there, or from a mount point
    // left empty while its share is away, says nothing of the file.
    FolderMount::TNow now = FolderMount::TNow::Same;
    if (!e.Mount.isEmpty()) {
        now = FolderMount::Now(e.Folder, dev_t(e.Device), e.Mount);
        if (now == FolderMount::TNow::Away)
            return ENODEV;
    }
    struct stat st {};
    // A look first: another's file is not even moved.
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT || !ShareAway(errno) ? 0 : errno;
    // The file listed: by its inode on the same mount (or where the list has
    // no bytes of it); after a remount, or with another inode, by the bytes
    // the program wrote into it.
    auto byInode = [&e, now](const struct stat &at) {
        return e.Known && uint64_t(at.st_ino) == e.Inode && (now == FolderMount::TNow::Same || e.Digest.isEmpty());
    };
    // A copy (its source beside it) by the source's first bytes, as far as
    // it got.
    auto byBytes = [&e](const QByteArray &at, const struct stat &st) {
        if (e.Kind != Temporary || !S_ISREG(st.st_mode))
            return false;
        if (e.Sealed && !e.Digest.isEmpty() && uint64_t(st.st_size) == e.Size && HoldsBytes(at, e.Size, e.Digest))
            return true;
        return !e.From.isEmpty() && PrefixOf(at, e.From);
    };
    // An empty file at a temporary's or a placeholder's name, whose inode
    // the list may not have (a kill right after it was made), or another
    // number (the medium mounted anew): the placeholder rule removes it.
    const bool empty = e.Kind != Folder && S_ISREG(st.st_mode) && st.st_size == 0;
    if (!empty && !byInode(st) && !byBytes(path, st)) {
        // A file at a placeholder's name is the one it held the name for;
        // one at a temporary's name cannot be told from another's.
        if (e.Kind == Temporary)
            told.Foreign << path;
        return 0;
    }
    QByteArray aside;
    const size_t mark = journal.Mark();
    const int err = TakeAside(path, aside, st, journal);
    if (err != 0)
        return err == ENOENT ? 0 : err;
    if (e.Kind == Folder) {
        const bool listed = uint64_t(st.st_ino) == e.Inode && S_ISDIR(st.st_mode);
        const int folderErr = listed ? RemoveFolder(aside, e.Inode) : kForeign;
        if (folderErr == 0) {
            journal.Cut(mark);
            return 0;
        }
        GiveBack(aside, path, journal, mark, told);
        return ShareAway(folderErr) ? folderErr : 0;
    }
    const bool stillEmpty = S_ISREG(st.st_mode) && st.st_size == 0;
    const bool listed = S_ISREG(st.st_mode) && (byInode(st) || byBytes(aside, st));
    // A placeholder written into (or held open to be) is another's file now.
    bool removed = false;
    if (stillEmpty && (e.Kind == Placeholder || !listed))
        removed = RemoveEmpty(aside, st);
    else if (listed && e.Kind != Placeholder)
        removed = ::unlink(aside.constData()) == 0;
    if (removed) {
        journal.Cut(mark);
        return 0;
    }
    GiveBack(aside, path, journal, mark, told);
    if (!listed)
        told.Foreign << path;
    return 0;
}

TSaveOutcome Recover(const TSave &save, const TList &list, TJournal &journal, const std::function<void()> &begun)
{
    const TReadOnce once;
    TSaveOutcome out;
    const size_t n = save.Members.size();
    TLook look = Look(save, list);
    if (look.Away) {
        out.Left = true;
        return out;
    }
    const bool edit = save.What == Edit;
    QStringList targets;
    for (size_t i = 0; i < n; ++i) {
        // A file made anew (a card, a copy) is named once its making began,
        // or the first where none had: the files of a copy not begun are
        // none of what the box speaks of.
        const TMember &m = save.Members[i];
        struct stat st {};
        const bool begun = !m.Temp.isEmpty() || look.Done[i]
            || (!m.New && ::lstat(Join(m.Folder, m.Target).constData(), &st) == 0);
        if (edit || begun)
            targets << Shown(m.Folder, m.Target);
    }
    if (targets.isEmpty())
        targets << Shown(save.Members.front().Folder, save.Members.front().Target);
    QString head = n > 1 ? QStringLiteral("Программа была прервана во время сохранения файлов карты:")
                         : QStringLiteral("Программа была прервана во время сохранения файла:");
    if (save.What == RecorderCard)
        head = QStringLiteral("Программа была прервана во время создания карты по данным регистратора:");
    else if (save.What == MemoryCopy)
        head = QStringLiteral("Программа была прервана во время копирования полной записи с карты памяти:");
    // What was not made, and what to do: a card to be made from a
    // recorder, a recording to be copied from the memory card.
    const QString notMade = save.What == RecorderCard
        ? QStringLiteral("Карта не создана: прочитайте данные регистратора ещё раз.")
        : QStringLiteral("Полная запись не скопирована: скопируйте её с карты памяти ещё раз.");
    if (!look.Any && look.Foreign.isEmpty()) {
        // A card or a copy being made is lost whatever reached the disk:
        // the user is told to make it again.
        if (!edit) {
            out.Text = head + Lines(targets) + QStringLiteral("\n\n") + notMade;
            out.Said = out.Text;
            return out;
        }
        // Nothing of the save reached the disk: nothing to put right or
        // tell, unless a start cut off in turn had begun to (and removed
        // what there was) before its box.
        bool asBefore = true;
        for (size_t i = 0; i < n; ++i) {
            struct stat st {};
            const TMember &m = save.Members[i];
            asBefore = asBefore
                && (m.New ? ::lstat(Join(m.Folder, m.Target).constData(), &st) != 0 && errno == ENOENT
                          : bool(look.TargetOld[i]));
        }
        if (save.Swept && asBefore) {
            out.Text = head + Lines(targets) + QStringLiteral("\n\n")
                + (n > 1 ? QStringLiteral("Прежние файлы остались как были, изменения, которые сохранялись, не "
                                          "записаны.")
                         : QStringLiteral("Прежний файл остался как был, изменения, которые сохранялись, не "
                                          "записаны."));
            out.Said = out.Text;
        }
        return out;
    }
    if (begun)
        begun();
    QString did;
    TTold told;
    told.Foreign = look.Foreign;
    // A copy of an old file cut off as it was made keeps nothing: it goes
    // first, while the old file it is a part of still stands at the target;
    // and so does a part-written new file whose bytes are in place already
    // (a file of a set the edit left as it was).
    // An empty copy, or an empty new file whose bytes are in place already,
    // holds nothing either. The temporaries removed are told by what they held.
    int wholeGone = 0, partGone = 0, emptyGone = 0;
    for (size_t i = 0; i < n; ++i) {
        const TMember &m = save.Members[i];
        int err = 0;
        if (look.PartBackup[i])
            err = RemoveListed(
                Join(m.Folder, m.Backup),
                [&m](const QByteArray &at, const struct stat &st) { return IsPartBackup(m, at, st); }, journal,
                told);
        else if (look.EmptyBackup[i] && (err = RemoveEntry({Temporary, m.Folder, m.Backup, false, 0}, journal, told)) == 0)
            look.EmptyBackup[i] = 0;
        if (look.TempPart[i] && look.Done[i]) {
            const int tempErr = RemoveListed(
                Join(m.Folder, m.Temp),
                [&m, &list](const QByteArray &at, const struct stat &st) { return IsPartNew(m, list, at, st); },
                journal, told);
            look.TempPart[i] = tempErr > 0;
            partGone += tempErr == 0 ? 1 : 0;
            err = err > 0 ? err : tempErr;
        } else if (look.EmptyTemp[i] && look.Done[i]) {
            const int tempErr = RemoveEntry({Temporary, m.Folder, m.Temp, false, 0}, journal, told);
            look.EmptyTemp[i] = tempErr != 0;
            emptyGone += tempErr == 0 ? 1 : 0;
            err = err > 0 ? err : tempErr;
        }
        if (err > 0)
            out.Left = true;
    }
    // A file of the set whose new bytes stand at its target already, not put
    // there by the save: one the edit left as it was (known so by its old
    // file kept), or, the save not yet placing (no rename made), any whose
    // target holds them.
    std::vector<char> asNew(n, 0);
    for (size_t i = 0; i < n; ++i)
        asNew[i] = Unchanged(save.Members[i]) || (!save.Placing && look.Done[i]);
    // Every new file whole, though one of them cannot take its place: the
    // edit is kept in them.
    bool whole = true;
    for (size_t i = 0; i < n; ++i)
        whole = whole && (look.Done[i] || look.TempThere[i]);
    if (look.All || whole) {
        int err = look.All ? 0 : int(kForeign);
        std::vector<char> finished(n, 0);
        for (size_t i = 0; i < n && err == 0; ++i) {
            if (look.Done[i])
                continue;
            err = FinishMember(save.Members[i], list, journal, told);
            finished[i] = err == 0;
        }
        if (err == 0) {
            // Each old file kept goes once the new one is looked at in place.
            const TLook placed = Look(save, list);
            QStringList kept, copies;
            int keptErr = 0, copyErr = 0;
            for (size_t i = 0; i < n; ++i) {
                const TMember &m = save.Members[i];
                // A new file whose bytes its target holds already (a file of
                // the set the edit left as it was, or the new file's second
                // name) is a copy too.
                if (placed.TempThere[i] && placed.Done[i]) {
                    const QByteArray temp = Join(m.Folder, m.Temp);
                    int removeErr = RemoveListed(
                        temp, [&m](const QByteArray &at, const struct stat &st) { return Is(NewOf(m), at, st); },
                        journal, told);
                    if (removeErr > 0 && RemoveSecondName(temp, Join(m.Folder, m.Target), NewOf(m)))
                        removeErr = 0;
                    if (removeErr > 0) {
                        copies << Shown(temp);
                        copyErr = removeErr;
                    }
                }
                if (!placed.BackupThere[i] || !placed.Done[i])
                    continue;
                const int removeErr = RemoveListed(
                    Join(m.Folder, m.Backup),
                    [&m](const QByteArray &at, const struct stat &st) { return Is(BackupOf(m), at, st); }, journal,
                    told);
                if (removeErr > 0) {
                    kept << Shown(m.Folder, m.Backup);
                    keptErr = removeErr;
                }
            }
            if (save.What == RecorderCard)
                did = QStringLiteral("Новый файл карты был записан полностью: создание карты завершено.");
            else if (save.What == MemoryCopy)
                did = n > 1 ? QStringLiteral("Новые файлы были записаны полностью: копирование завершено.")
                            : QStringLiteral("Новый файл был записан полностью: копирование завершено.");
            else
                did = n > 1 ? QStringLiteral("Новые файлы были записаны полностью: сохранение завершено, в файлах — "
                                             "сохранённые изменения.")
                            : QStringLiteral("Новый файл был записан полностью: сохранение завершено, в файле — "
                                             "сохранённые изменения.");
            if (!kept.isEmpty()) {
                did += QStringLiteral("\nКопии прежних файлов удалить сейчас нельзя (%1); программа удалит их при "
                                      "следующем запуске:")
                           .arg(SystemErrorText::ForErrno(keptErr))
                    + Lines(kept);
                out.Left = true;
            }
            if (!copies.isEmpty()) {
                did += (copies.size() > 1 ? QStringLiteral("\nКопии новых файлов удалить сейчас нельзя (%1); программа "
                                                           "удалит их при следующем запуске:")
                                          : QStringLiteral("\nКопию нового файла удалить сейчас нельзя (%1); программа "
                                                           "удалит её при следующем запуске:"))
                           .arg(SystemErrorText::ForErrno(copyErr))
                    + Lines(copies);
                out.Left = true;
            }
        } else {
            // Cut off part-way: what this start put in place goes back, the
            // new files to their own names, so that the card is whole.
            QStringList notBack;
            int backErr = 0;
            for (size_t i = 0; i < n; ++i) {
                // A file the edit left as it was holds its old bytes in
                // place already.
                if ((!finished[i] && !look.Done[i]) || asNew[i])
                    continue;
                const TMember &m = save.Members[i];
                const int putErr = m.Backup.isEmpty() ? ENOENT : PutBackMember(m, true, journal, told);
                if (putErr != 0) {
                    notBack << Shown(m.Folder, m.Target);
                    backErr = putErr;
                }
            }
            const TLook now = Look(save, list);
            if (err == kForeign) {
                did = n > 1 ? QStringLiteral("Новые файлы были записаны полностью, но завершить сохранение нельзя: "
                                             "на месте одного из файлов стоит файл, который программа не может "
                                             "признать своим.")
                            : QStringLiteral("Новый файл был записан полностью, но завершить сохранение нельзя: на "
                                             "месте файла стоит файл, который программа не может признать своим.");
            } else {
                did = (n > 1 ? QStringLiteral("Новые файлы были записаны полностью, но завершить сохранение сейчас "
                                              "нельзя: %1.")
                             : QStringLiteral("Новый файл был записан полностью, но завершить сохранение сейчас "
                                              "нельзя: %1."))
                          .arg(SystemErrorText::ForErrno(err));
                out.Left = true;
            }
            if (!notBack.isEmpty())
                did += QStringLiteral("\nВернуть прежние файлы на место сейчас нельзя (%1):")
                           .arg(SystemErrorText::ForErrno(backErr))
                    + Lines(notBack);
            // The edit is in the new files of what it changed; a new file
            // of a file it left as it was holds nothing of it.
            std::vector<char> edit = now.TempThere;
            for (size_t i = 0; i < n; ++i)
                edit[i] = edit[i] && !asNew[i];
            did += EditKept(save, edit, err != kForeign);
            if (out.Left) {
                did += QStringLiteral("\nПрограмма попробует завершить сохранение при следующем запуске.");
            } else {
                // The save is given up: an old file kept beside one back in
                // its place is a copy no longer needed, and so is the new
                // file of a file the edit left as it was.
                for (size_t i = 0; i < n; ++i) {
                    const TMember &m = save.Members[i];
                    const bool inPlace = now.TargetOld[i] || (asNew[i] && now.Done[i]);
                    // Another's file in the old one's place (another program's
                    // save went over the card first): the old file kept is a
                    // copy of nothing the card holds, and nobody's to keep.
                    struct stat there {};
                    const bool superseded = !now.TargetOld[i] && !now.Done[i]
                        && ::lstat(Join(m.Folder, m.Target).constData(), &there) == 0;
                    if (now.BackupThere[i] && (inPlace || superseded))
                        RemoveListed(
                            Join(m.Folder, m.Backup),
                            [&m](const QByteArray &at, const struct stat &st) { return Is(BackupOf(m), at, st); },
                            journal, told);
                    if (now.TempThere[i] && asNew[i] && now.Done[i])
                        RemoveListed(
                            Join(m.Folder, m.Temp),
                            [&m](const QByteArray &at, const struct stat &st) { return Is(NewOf(m), at, st); },
                            journal, told);
                }
                out.Left = !notBack.isEmpty();
            }
        }
    } else {
        bool putBack = false, removed = emptyGone + partGone > 0;
        QStringList failures;
        int failErr = 0;
        const auto failed = [&](const QByteArray &folder, const QByteArray &name, int err) {
            if (err > 0) {
                failures << Shown(folder, name);
                failErr = err;
            }
        };
        for (size_t i = 0; i < n; ++i) {
            const TMember &m = save.Members[i];
            bool backupUsed = false;
            // A file the edit left as it was is as before already.
            if (look.Done[i] && !asNew[i]) {
                // Without its old file kept (another's stands at its name,
                // told) a file replaced stays as it is.
                int err = kForeign;
                if (look.BackupThere[i])
                    err = PutBackMember(m, false, journal, told);
                else if (m.New)
                    err = RemoveListed(
                        Join(m.Folder, m.Target),
                        [&m](const QByteArray &at, const struct stat &st) { return Is(NewOf(m), at, st); }, journal,
                        told);
                backupUsed = look.BackupThere[i] && err == 0;
                putBack = putBack || err == 0;
                failed(m.Folder, m.Target, err);
            }
            if (look.TempThere[i]) {
                const int err = RemoveListed(
                    Join(m.Folder, m.Temp),
                    [&m](const QByteArray &at, const struct stat &st) { return IsWholeNew(m, at, st); }, journal,
                    told);
                removed = removed || err == 0;
                wholeGone += err == 0 ? 1 : 0;
                failed(m.Folder, m.Temp, err);
            } else if (look.TempPart[i]) {
                const int err = RemoveListed(
                    Join(m.Folder, m.Temp),
                    [&m, &list](const QByteArray &at, const struct stat &st) { return IsPartNew(m, list, at, st); },
                    journal, told);
                removed = removed || err == 0;
                partGone += err == 0 ? 1 : 0;
                failed(m.Folder, m.Temp, err);
            } else if (look.EmptyTemp[i]) {
                const int err = RemoveEntry({Temporary, m.Folder, m.Temp, false, 0}, journal, told);
                removed = removed || err == 0;
                emptyGone += err == 0 ? 1 : 0;
                failed(m.Folder, m.Temp, err);
            }
            if (look.EmptyBackup[i])
                failed(m.Folder, m.Backup, RemoveEntry({Temporary, m.Folder, m.Backup, false, 0}, journal, told));
            if (look.BackupThere[i] && !backupUsed) {
                const int err = RemoveListed(
                    Join(m.Folder, m.Backup),
                    [&m](const QByteArray &at, const struct stat &st) { return Is(BackupOf(m), at, st); }, journal,
                    told);
                failed(m.Folder, m.Backup, err);
            }
        }
        // Nothing stood at any target before: no file before it to speak of.
        bool allNew = true;
        for (const TMember &m : save.Members)
            allNew = allNew && m.New;
        const QString lost = !edit ? QString()
            : allNew ? (n > 1 ? QStringLiteral("файлы карты не созданы, изменения, которые сохранялись, не записаны.")
                              : QStringLiteral("файл не создан, изменения, которые сохранялись, не записаны."))
                     : (n > 1 ? QStringLiteral("прежние файлы остались как были, изменения, которые сохранялись, не "
                                              "записаны.")
                              : QStringLiteral("прежний файл остался как был, изменения, которые сохранялись, не "
                                              "записаны."));
        if (save.Placing)
            did = QStringLiteral("Новые файлы были записаны, но заменить прежние до конца нельзя: какой-то из них "
                                 "изменён или удалён.");
        else if (n == 1 && emptyGone == 1)
            did = QStringLiteral("Новый файл не был записан: временный файл был пуст.");
        else
            did = n > 1 ? QStringLiteral("Новые файлы не были записаны до конца.")
                        : QStringLiteral("Новый файл не был записан до конца.");
        if (!failures.isEmpty()) {
            did += QStringLiteral(" Убрать файлы прерванного сохранения сейчас нельзя (%1):")
                       .arg(SystemErrorText::ForErrno(failErr))
                + Lines(failures)
                + (edit ? QStringLiteral("\nПрограмма попробует ещё раз при следующем запуске; изменения, которые "
                                         "сохранялись, не записаны.")
                        : QStringLiteral("\nПрограмма попробует ещё раз при следующем запуске. ") + notMade);
            out.Left = true;
        } else if (!edit) {
            // What each file being made held, and what to do.
            QStringList gone;
            if (wholeGone > 0)
                gone << QStringLiteral("записанных полностью: %1").arg(wholeGone);
            if (partGone > 0)
                gone << QStringLiteral("недописанных: %1").arg(partGone);
            if (emptyGone > 0)
                gone << QStringLiteral("пустых: %1").arg(emptyGone);
            if (putBack)
                did += QStringLiteral(" Прежние файлы возвращены на место из сохранённых копий.");
            if (!gone.isEmpty())
                did += QStringLiteral(" Удалены новые файлы (%1).").arg(gone.join(QStringLiteral(", ")));
            did += QLatin1Char(' ') + notMade;
        } else if (putBack) {
            did += QStringLiteral(" Прежние файлы возвращены на место из сохранённых копий; изменения, которые "
                                  "сохранялись, не записаны.");
        } else if (removed && save.Placing) {
            did += QStringLiteral(" Новые файлы удалены; ") + lost;
        } else if (removed && n == 1) {
            did += (wholeGone ? QStringLiteral(" Записанный файл удалён; ")
                    : emptyGone ? QStringLiteral(" Он удалён; ")
                                : QStringLiteral(" Недописанный файл удалён; "))
                + lost;
        } else if (removed && wholeGone == 0 && emptyGone == 0) {
            did += QStringLiteral(" Недописанные файлы удалены; ") + lost;
        } else if (removed) {
            // Some of the set written whole, some not: each told as it was.
            QStringList gone;
            if (wholeGone > 0)
                gone << QStringLiteral("записанных полностью: %1").arg(wholeGone);
            if (partGone > 0)
                gone << QStringLiteral("недописанных: %1").arg(partGone);
            if (emptyGone > 0)
                gone << QStringLiteral("пустых: %1").arg(emptyGone);
            did += QStringLiteral(" Удалены новые файлы (%1); ").arg(gone.join(QStringLiteral(", "))) + lost;
        } else {
            did += QLatin1Char(' ') + lost.left(1).toUpper() + lost.mid(1);
        }
    }
    out.Text = head + Lines(targets) + QStringLiteral("\n\n") + did;
    out.Said = out.Text;
    QList<QByteArray> foreign;
    for (const QByteArray &path : told.Foreign)
        if (!foreign.contains(path))
            foreign << path;
    told.Foreign = foreign;
    if (const QString left = ToldText(told); !left.isEmpty())
        out.Text += QStringLiteral("\n\n") + left;
    out.Told = told;
    return out;
}

QString NoteText(const TNote &note)
{
    if (note.Kind == Unrecognised || note.Kind == NotBack)
        return QString();
    // Told as the start that put it right found it and left it.
    if (note.Kind == CutOff)
        return QString::fromUtf8(note.File);
    const QString card = Shown(note.Card), file = Shown(note.File);
    if (note.Kind == KeptAside)
        return QStringLiteral("Программа была прервана во время обновления файлов карты:\n%1\n\nФайл остался "
                              "прежним; сохранённая карта оставлена в файле:\n%2")
            .arg(card, file);
    // The recording (its notes) reached its name beside the card after all;
    // or the card saved beside never did (it is noted before it is written).
    struct stat st {};
    if (::lstat(note.File.constData(), &st) == 0 || ::lstat(note.Card.constData(), &st) != 0)
        return QString();
    if (note.Kind == NotesNotCarried) {
        QString text = QStringLiteral("Программа была прервана во время сохранения полной ЭКГ рядом с картой, "
                                      "сохранённой в новый файл:\n%1\n\nВ этом файле — сохранённые изменения "
                                      "карты, но файл голосовых заметок полной ЭКГ рядом с ним не сохранён:\n%2")
                           .arg(card, file);
        if (!note.From.isEmpty())
            text += QStringLiteral("\nЗаметки остались под прежним именем:\n") + Shown(note.From);
        return text;
    }
    QString text = QStringLiteral("Программа была прервана во время сохранения полной ЭКГ рядом с картой, "
                                  "сохранённой в новый файл:\n%1\n\nВ этом файле — сохранённые изменения карты, "
                                  "но полная ЭКГ рядом с ним не сохранена:\n%2")
                       .arg(card, file);
    if (!note.From.isEmpty())
        text += QStringLiteral("\nЗапись осталась под прежним именем:\n") + Shown(note.From);
    return text;
}

bool Left(const TNote &note, TTold &told)
{
    if (note.Kind != Unrecognised && note.Kind != NotBack)
        return false;
    // Gone since: nothing to tell of it.
    struct stat st {};
    if (::lstat(note.File.constData(), &st) != 0)
        return true;
    if (note.Kind == Unrecognised)
        told.Foreign << note.File;
    else
        told.Stuck << std::pair{note.Card, note.File};
    return true;
}

QString ToldText(const TTold &told)
{
    QString text;
    if (!told.Foreign.isEmpty()) {
        QStringList foreign;
        for (const QByteArray &path : told.Foreign)
            foreign << Shown(path);
        text = QStringLiteral("Под именами файлов программы стоят файлы, которые она не может признать своими; "
                              "они оставлены как есть:")
            + Lines(foreign);
    }
    if (!told.Stuck.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        QStringList stuck;
        for (const auto &[name, where] : told.Stuck)
            stuck << Shown(name) + QStringLiteral(" → ") + Shown(where);
        text += QStringLiteral("Эти файлы не удалось вернуть под прежние имена (имя заняли); они оставлены под "
                               "другими:")
            + Lines(stuck);
    }
    return text;
}

} // namespace OwnFiles::Sweep
