#include "NewFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NewFile {

namespace {

constexpr int kRandomChars = 6;

void FillRandom(QByteArray &pattern)
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (qsizetype i = pattern.size() - kRandomChars; i < pattern.size(); ++i)
        pattern[i] = kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
}

bool EntryExists(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 || errno != ENOENT;
}

} // namespace

int CreateTemporary(QByteArray &pattern, std::optional<mode_t> mode)
{
    if (!pattern.endsWith("XXXXXX")) {
        errno = EINVAL;
        return -1;
    }
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        FillRandom(pattern);
        // Made as any file written there is made: the umask and the folder's
        // default ACL take from 0666 what they take from every new file
        // (mkstemp would leave it 0600, for its owner alone).
        fd = ::open(pattern.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return -1;
    if (mode && ::fchmod(fd, *mode & 07777) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(pattern.constData());
        errno = err;
        return -1;
    }
    return fd;
}

int NameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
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
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV)
        return errno;
    // Nor hard links: the name is looked at just before.
    if (EntryExists(to))
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace NewFile
