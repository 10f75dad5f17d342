/*
 * File helpers for tests: whole-file reads and writes, replacing a file by its copy, and making or
 * removing entries that are not plain files. Failures come back as false or empty bytes.
 */
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace TestFiles {

// A file that cannot be opened gives the same empty result as an empty one.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The name ends up on a new inode with the old content and times, since the copy is renamed over
// the original. A leftover copy makes this fail, as QFile::copy does not overwrite.
bool PutBackAsCopy(const QString &path)
{
    const QString copy = path + QStringLiteral(".sync-tmp");
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !QFile::copy(path, copy))
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0) == 0
           && std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0;
}

std::vector<TNotAFile> NotAFileEntries()
{
    return {
        {"a folder", [](const QString &p) { return QDir().mkpath(p); }, QStringLiteral("указана папка, а не файл")},
        {"a pipe", [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         QStringLiteral("указан канал (FIFO), а не файл")},
    };
}

bool MakeSocket(const QString &path)
{
    // A socket's own address is short: it is bound under a short name and
    // then given the long one.
    QTemporaryDir dir(QStringLiteral("/tmp/vs-XXXXXX"));
    if (!dir.isValid())
        return false;
    const QByteArray at = QFile::encodeName(dir.path() + QStringLiteral("/s"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zeroed address supplies the terminating null.
    std::memcpy(addr.sun_path, at.constData(), size_t(at.size()));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    // The socket's entry outlives its descriptor, so it can still be renamed; a path on another
    // file system than /tmp makes the rename fail.
    return bound && ::rename(at.constData(), QFile::encodeName(path).constData()) == 0;
}

void RemoveEntry(const QString &path)
{
    // isDir follows links, so a link to a folder is told apart here: the link goes and the
    // folder's contents stay.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace TestFiles
