#include "NewFile.h"

#include "FileDigest.h"
#include "FolderMount.h"
#include "OwnFiles.h"
#include "ProcessEnd.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace NewFile {

namespace {

constexpr int kRandomChars = 6;

void FillRandom(QByteArray &pattern)
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (qsizetype i = pattern.size() - kRandomChars; i < pattern.size(); ++i)
        pattern[i] = kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
}

// One temporary of the program's. Listed from before its creation is asked
// for: a create a share holds may end after the program did.
struct TTemporary {
    QByteArray Path;
    char Kind = OwnFiles::Temporary;
    // Its file, once made: whatever takes its name meanwhile (the file a
    // placeholder holds the name for, another's file) is not it. A library
    // that writes a temporary anew under its name tells so (Renewed).
    bool Known = false;
    ino_t Inode = 0;
    // Its folder once it was made: the device, and the mount in what
    // survives a remount (FolderMount).
    dev_t Device = 0;
    QByteArray Mount;
    // What it holds as far as the program wrote it (told by Remove): a file at its
    // name with another inode after a remount is it only with these bytes.
    bool Sealed = false;
    uint64_t Size = 0;
    QByteArray Digest;
    // A copy of another file: where that file lies (CopyOf).
    QByteArray From;
    // Its removal failed (a share that went away): tried again later.
    bool Left = false;
    // A file found at its name that is not it: the retry tries no more,
    // and it stays listed for the next start, which names it.
    bool Foreign = false;
};

std::mutex &Lock()
{
    static std::mutex lock;
    return lock;
}

// Never destroyed: the end of the process reads it after statics are gone.
std::vector<TTemporary> &List()
{
    static auto *list = new std::vector<TTemporary>;
    return *list;
}

std::function<void(const QByteArray &)> &LastInstantHook()
{
    static std::function<void(const QByteArray &)> hook;
    return hook;
}

QByteArray FolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : path.left(slash);
}

// The list as the user's settings folder keeps it (Lock held): what a
// crash leaves is found there at the next start. Whole folders only: a
// relative path is made whole by the folder the program stands in.
void Mirror()
{
    std::vector<OwnFiles::TEntry> entries;
    for (const TTemporary &t : List()) {
        QByteArray whole = t.Path;
        if (!whole.startsWith('/')) {
            char here[4096];
            if (!::getcwd(here, sizeof here))
                continue;
            whole = QByteArray(here) + '/' + whole;
        }
        const qsizetype slash = whole.lastIndexOf('/');
        OwnFiles::TEntry e{t.Kind, slash == 0 ? QByteArray("/") : whole.left(slash), whole.mid(slash + 1), t.Known,
                           uint64_t(t.Inode)};
        e.Device = uint64_t(t.Device);
        e.Mount = t.Mount;
        e.Sealed = t.Sealed;
        e.Size = t.Size;
        e.Digest = t.Digest;
        e.From = t.From;
        entries.push_back(e);
    }
    OwnFiles::SetEntries(entries);
}

void Enlist(const QByteArray &path, char kind = OwnFiles::Temporary)
{
    const std::lock_guard<std::mutex> g(Lock());
    TTemporary t;
    t.Path = path;
    t.Kind = kind;
    List().push_back(t);
    Mirror();
}

void Drop(const QByteArray &path)
{
    const std::lock_guard<std::mutex> g(Lock());
    std::vector<TTemporary> &list = List();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->Path == path) {
            list.erase(it);
            Mirror();
            return;
        }
}

void Made(const QByteArray &path, int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    const QByteArray mount = FolderMount::KeyOf(FolderOf(path), st.st_dev);
    const std::lock_guard<std::mutex> g(Lock());
    for (TTemporary &t : List())
        if (t.Path == path) {
            t.Known = true;
            t.Inode = st.st_ino;
            t.Device = st.st_dev;
            t.Mount = mount;
        }
    Mirror();
}

void SetFrom(const QByteArray &path, const QByteArray &from)
{
    const std::lock_guard<std::mutex> g(Lock());
    for (TTemporary &t : List())
        if (t.Path == path)
            t.From = from;
    Mirror();
}

void MarkLeft(const QByteArray &path, const TBytes &bytes = {})
{
    const std::lock_guard<std::mutex> g(Lock());
    for (TTemporary &t : List())
        if (t.Path == path) {
            t.Left = true;
            if (bytes.Known && !bytes.Digest.isEmpty()) {
                t.Sealed = true;
                t.Size = bytes.Size;
                t.Digest = bytes.Digest;
            }
        }
    // Kept with the list: the file is known by its bytes after a remount.
    if (bytes.Known)
        Mirror();
}

// Whether a failed removal says the file system is not there now (and may
// be again), rather than that the file cannot be removed.
bool ShareAway(int err)
{
    return err == ENOTCONN || err == EIO || err == ESTALE || err == ETIMEDOUT || err == EHOSTDOWN
        || err == EHOSTUNREACH || err == ENETDOWN || err == ENETUNREACH || err == ECONNABORTED || err == ENODEV;
}

// Removes `path` while it is still the file listed as made there; 0 or
// errno. The inode tells it (a share mounted anew shows the same files
// under another device number); a name whose file was never seen (a create
// a share held) is never removed: whatever stands there may be another's.
int UnlinkOwn(const char *path, bool known, ino_t inode)
{
    if (!known)
        return 0;
    struct stat st {};
    if (::lstat(path, &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (st.st_ino != inode)
        return 0;
    if (::unlink(path) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

// Whether `folder` is there now: on a share not mounted at the moment it is
// not, and a name missing there says nothing of the file the share keeps.
bool FolderThere(const QByteArray &folder)
{
    struct stat st {};
    return ::stat(folder.isEmpty() ? "/" : folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class TRetry { Gone, Left, Foreign };

// One more try at a left temporary. Its name missing tells that it is gone
// only in its own folder: the folder there, on the mount it was made on or
// on the same share mounted anew, never a mount point left empty while the
// share is away. A file at its name is it by its inode on the same mount;
// after a remount (inode numbers change) or with another inode, only by the
// bytes the program wrote into it. Left as soon as `goOn` (asked before
// each call into the share after the first) says no.
TRetry RetryOne(const TTemporary &t, const std::function<bool()> &goOn)
{
    auto stopped = [&goOn] { return goOn && !goOn(); };
    const QByteArray folder = FolderOf(t.Path);
    FolderMount::TNow now = FolderMount::TNow::Same;
    if (!t.Mount.isEmpty())
        now = FolderMount::Now(folder, t.Device, t.Mount);
    else if (!FolderThere(folder))
        now = FolderMount::TNow::Away;
    if (now == FolderMount::TNow::Away || stopped())
        return TRetry::Left;
    struct stat st {};
    if (::lstat(t.Path.constData(), &st) != 0)
        return errno == ENOENT || !ShareAway(errno) ? TRetry::Gone : TRetry::Left;
    bool ours = t.Known && st.st_ino == t.Inode && (now == FolderMount::TNow::Same || t.Digest.isEmpty());
    if (stopped())
        return TRetry::Left;
    if (!ours && t.Sealed && !t.Digest.isEmpty() && S_ISREG(st.st_mode) && uint64_t(st.st_size) == t.Size) {
        const int fd = ::open(t.Path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            FileIdentity::TFileIdentity known;
            known.Known = true;
            known.Size = qint64(t.Size);
            known.Digest = t.Digest;
            struct stat opened {};
            // The file read is the one at the name.
            ours = FileIdentity::SameBytes(known, fd) && ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev
                   && opened.st_ino == st.st_ino;
            ::close(fd);
        } else if (ShareAway(errno)) {
            return TRetry::Left;
        }
    }
    if (stopped())
        return TRetry::Left;
    if (!ours)
        return TRetry::Foreign;
    if (::unlink(t.Path.constData()) == 0 || errno == ENOENT)
        return TRetry::Gone;
    return ShareAway(errno) ? TRetry::Left : TRetry::Gone;
}

void MarkForeign(const QByteArray &path)
{
    const std::lock_guard<std::mutex> g(Lock());
    for (TTemporary &t : List())
        if (t.Path == path) {
            t.Left = false;
            t.Foreign = true;
        }
}

} // namespace

int RemoveLeft(const QByteArray &folder, const std::function<bool()> &goOn)
{
    std::vector<TTemporary> again;
    {
        const std::lock_guard<std::mutex> g(Lock());
        for (const TTemporary &t : List())
            if (t.Left && (folder.isEmpty() || FolderOf(t.Path) == folder))
                again.push_back(t);
    }
    int left = 0;
    for (const TTemporary &t : again) {
        // Asked before each call into the share: one that waits there may
        // answer long after the caller has given the attempt up.
        if (goOn && !goOn()) {
            ++left;
            continue;
        }
        switch (RetryOne(t, goOn)) {
        case TRetry::Gone: Drop(t.Path); break;
        case TRetry::Left: ++left; break;
        case TRetry::Foreign: MarkForeign(t.Path); break;
        }
    }
    return left;
}

namespace {

// Names `from` `to` where the file system offers neither a rename that may
// not replace nor hard links: an empty placeholder takes the name where
// none stands (an exclusive create fails on anything there, also on a
// server shared with other clients), and the rename replaces it only while
// it is still that very placeholder.
int NameOverPlaceholder(const QByteArray &from, const QByteArray &to)
{
    Enlist(to, OwnFiles::Placeholder);
    const int held = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (held < 0) {
        const int err = errno;
        Drop(to);
        return err;
    }
    Made(to, held);
    struct stat own {};
    const bool known = ::fstat(held, &own) == 0;
    if (LastInstantHook())
        LastInstantHook()(to);
    // Still ours: the same file at the name, and nothing written into it.
    struct stat now {}, content {};
    const bool ours = known && ::lstat(to.constData(), &now) == 0 && now.st_dev == own.st_dev
                      && now.st_ino == own.st_ino && ::fstat(held, &content) == 0 && content.st_size == 0;
    ::close(held);
    if (!ours) {
        // Whatever stands there now is another's, also a placeholder of
        // ours another program has written into: it stays as it is.
        Drop(to);
        return EEXIST;
    }
    if (::rename(from.constData(), to.constData()) != 0) {
        const int err = errno;
        UnlinkOwn(to.constData(), true, own.st_ino);
        Drop(to);
        return err;
    }
    Drop(to);
    Drop(from);
    return 0;
}

// A file system that keeps no modes or times of its own (a FAT or exFAT
// stick through FUSE answers ENOSYS, some shares EPERM): the file gets what
// that file system gives every file, and the save goes on.
bool CannotKeep(int err) { return err == ENOSYS || err == EPERM || err == EOPNOTSUPP; }

} // namespace

int CreateTemporary(QByteArray &pattern, std::optional<mode_t> mode)
{
    if (!pattern.endsWith("XXXXXX")) {
        errno = EINVAL;
        return -1;
    }
    // A new file made there shows that its share answers again.
    RemoveLeft(FolderOf(pattern));
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        FillRandom(pattern);
        Enlist(pattern);
        // Made as any file written there is made: the umask and the folder's
        // default ACL take from 0666 what they take from every new file
        // (mkstemp would leave it 0600, for its owner alone).
        fd = ::open(pattern.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int err = errno;
            // A share that went away during the create may have made the
            // file all the same: it is looked for again later.
            if (ShareAway(err)) {
                MarkLeft(pattern);
            } else {
                Drop(pattern);
            }
            errno = err;
            if (err != EEXIST)
                break;
        }
    }
    if (fd < 0)
        return -1;
    Made(pattern, fd);
    if (mode && ::fchmod(fd, *mode & 07777) != 0 && !CannotKeep(errno)) {
        const int err = errno;
        ::close(fd);
        Remove(pattern);
        errno = err;
        return -1;
    }
    return fd;
}

int NameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        Drop(from);
        return 0;
    }
    const int err = errno;
    if (err != EINVAL && err != ENOSYS)
        return err;
    // A second name is made where none stands (a link never replaces), then
    // the first is dropped.
    if (::link(from.constData(), to.constData()) == 0) {
        // Still under its old name as well, it would be found there: the
        // second name goes again and the naming has failed.
        if (::unlink(from.constData()) != 0) {
            const int unlinkErr = errno;
            ::unlink(to.constData());
            return unlinkErr;
        }
        Drop(from);
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV)
        return errno;
    // Nor hard links.
    return NameOverPlaceholder(from, to);
}

void Named(const QByteArray &path) { Drop(path); }

int Remove(const QByteArray &path, const TBytes &bytes)
{
    bool known = false;
    ino_t inode = 0;
    dev_t device = 0;
    QByteArray mount;
    {
        const std::lock_guard<std::mutex> g(Lock());
        for (const TTemporary &t : List())
            if (t.Path == path) {
                known = t.Known;
                inode = t.Inode;
                device = t.Device;
                mount = t.Mount;
            }
    }
    // A name missing from a mount point left empty (the share away) says
    // nothing of the file: it is tried again.
    int err = known && !mount.isEmpty()
                      && FolderMount::Now(FolderOf(path), device, mount) == FolderMount::TNow::Away
                  ? ENODEV
                  : UnlinkOwn(path.constData(), known, inode);
    if (err == 0 || !ShareAway(err)) {
        Drop(path);
        return err;
    }
    MarkLeft(path, bytes);
    return err;
}

QList<QByteArray> Temporaries()
{
    const std::lock_guard<std::mutex> g(Lock());
    QList<QByteArray> paths;
    for (const TTemporary &t : List())
        paths << t.Path;
    return paths;
}

QList<QByteArray> Left()
{
    const std::lock_guard<std::mutex> g(Lock());
    QList<QByteArray> paths;
    for (const TTemporary &t : List())
        if (t.Left)
            paths << t.Path;
    return paths;
}

QList<QByteArray> Held()
{
    const std::lock_guard<std::mutex> g(Lock());
    QList<QByteArray> paths;
    for (const TTemporary &t : List())
        if (!t.Left && !t.Foreign)
            paths << t.Path;
    return paths;
}


void HandOverAtEnd() { OwnFiles::HandOverAtEnd(); }

void Renewed(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return;
    const std::lock_guard<std::mutex> g(Lock());
    for (TTemporary &t : List())
        if (t.Path == path) {
            t.Known = true;
            t.Inode = st.st_ino;
        }
    Mirror();
}

int CreateFolder(QByteArray &pattern)
{
    if (!pattern.endsWith("XXXXXX")) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        FillRandom(pattern);
        Enlist(pattern, OwnFiles::Folder);
        if (::mkdir(pattern.constData(), 0700) == 0) {
            const int fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                Made(pattern, fd);
                ::close(fd);
            }
            return 0;
        }
        const int err = errno;
        Drop(pattern);
        errno = err;
        if (err != EEXIST)
            return -1;
    }
    return -1;
}

void SetLastInstantForTest(std::function<void(const QByteArray &)> hook) { LastInstantHook() = std::move(hook); }

void CopyOf(const QByteArray &path, const QByteArray &from)
{
    if (from.startsWith('/'))
        SetFrom(path, from);
}

} // namespace NewFile
