#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace TestFiles {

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

void RemoveEntry(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace TestFiles
