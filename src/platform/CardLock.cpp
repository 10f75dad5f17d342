#include "CardLock.h"

#include "FileNameFit.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace CardLock {

namespace {

const QString kHead = QStringLiteral(".");
const QString kTail = QStringLiteral(".~lock");

// A save holds the first byte; a sweep the first two.
constexpr off_t kSaveBytes = 1;
constexpr off_t kSweepBytes = 2;

constexpr auto kLookAgain = std::chrono::milliseconds(20);

struct flock Range(short type, off_t start, off_t length)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return fl;
}

// Another program holds the lock's second byte: a sweep.
bool SweepHolds(int fd)
{
    struct flock fl = Range(F_WRLCK, 1, 1);
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// The lock file open at `fd` is the one at its name: a holder before
// removes it before it lets go, and whoever waited on that one looks again.
bool AtItsName(int fd, const QByteArray &file)
{
    struct stat mine {}, there {};
    return ::fstat(fd, &mine) == 0 && ::lstat(file.constData(), &there) == 0 && mine.st_dev == there.st_dev
        && mine.st_ino == there.st_ino;
}

// The lock file, made where it is not (for every program that may come to
// the card: its mode as the folder gives it, at most 0666).
int OpenLockFile(const QByteArray &file, bool &made)
{
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(file.constData(), flags);
    made = false;
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(file.constData(), flags | O_CREAT | O_EXCL, 0666);
        made = fd >= 0;
    }
    if (fd < 0 && errno == EEXIST)
        fd = ::open(file.constData(), flags);
    // Anything but a plain file at the name (a pipe, a folder) is nobody's
    // lock: the work goes on as where no lock can be had.
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

} // namespace

QString LockPath(const QString &path)
{
    const QFileInfo info(path);
    QString stem = info.fileName();
    if (const qsizetype dot = stem.lastIndexOf(QLatin1Char('.')); dot > 0)
        stem.truncate(dot);
    QString name = kHead + stem + kTail;
    // The name every program makes alike: cut only where the folder's
    // limit makes it (the usual limits are 255 bytes and more).
    if (QFile::encodeName(name).size() > 143) {
        const QString fitted = FileNameFit::Fit(kHead + stem, kTail, FileNameFit::NameMax(info.absolutePath()));
        if (!fitted.isEmpty())
            name = fitted;
    }
    return info.absolutePath() + QLatin1Char('/') + name;
}

bool IsLockName(const QString &fileName) { return fileName.startsWith(kHead) && fileName.endsWith(kTail); }

TLock::TLock(TLock &&other) noexcept : Fd(std::exchange(other.Fd, -1)), File(std::move(other.File)) {}

TLock &TLock::operator=(TLock &&other) noexcept
{
    if (this != &other) {
        Release();
        Fd = std::exchange(other.Fd, -1);
        File = std::move(other.File);
    }
    return *this;
}

TTaken TLock::Take(const QString &path, bool sweep, const std::function<bool()> &goOn,
                   const std::function<void(bool)> &waiting)
{
    Release();
    const QByteArray file = QFile::encodeName(LockPath(path));
    int told = -1; // what the last word of the wait said: 1 a sweep, 0 a save
    for (;;) {
        if (goOn && !goOn())
            return TTaken::Stopped;
        bool made = false;
        const int fd = OpenLockFile(file, made);
        if (fd < 0)
            return TTaken::Unlocked;
        struct flock fl = Range(F_WRLCK, 0, sweep ? kSweepBytes : kSaveBytes);
        bool held = false;
        for (;;) {
            if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) {
                held = true;
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EACCES) {
                // ENOLCK, EOPNOTSUPP, EINVAL: a medium without locks. The
                // file made for nothing goes (nobody can have locked it).
                if (made && AtItsName(fd, file))
                    ::unlink(file.constData());
                ::close(fd);
                return TTaken::Unlocked;
            }
            const int now = SweepHolds(fd) ? 1 : 0;
            if (now != told && waiting)
                waiting(now == 1);
            told = now;
            std::this_thread::sleep_for(kLookAgain);
            if (goOn && !goOn()) {
                ::close(fd);
                return TTaken::Stopped;
            }
            // The holder may have removed the file meanwhile: whoever comes
            // now makes a new one, and the lock is that one's.
            if (!AtItsName(fd, file))
                break;
        }
        if (held && AtItsName(fd, file)) {
            Fd = fd;
            File = file;
            return TTaken::Held;
        }
        ::close(fd);
    }
}

int TLock::Release(QByteArray *file, uint64_t *inode)
{
    if (Fd < 0)
        return 0;
    // Removed while held: nobody takes the lock of a file about to go, and
    // one waiting on it finds it gone from its name and makes a new one.
    int err = 0;
    if (AtItsName(Fd, File) && ::unlink(File.constData()) != 0 && errno != ENOENT) {
        err = errno;
        struct stat st {};
        if (file)
            *file = File;
        if (inode)
            *inode = ::fstat(Fd, &st) == 0 ? uint64_t(st.st_ino) : 0;
    }
    ::close(std::exchange(Fd, -1));
    File.clear();
    return err;
}

bool Swept(const QString &path)
{
    const int fd = ::open(QFile::encodeName(LockPath(path)).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool swept = SweepHolds(fd);
    ::close(fd);
    return swept;
}

} // namespace CardLock
