#include "TestFiles.h"

#include <QFile>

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

} // namespace TestFiles
