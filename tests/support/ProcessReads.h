#pragma once
// Bytes this process has been handed by read calls so far, from the disk or
// the page cache alike (the kernel's own count, /proc/self/io "rchar"): what
// a step read is the difference around it, whatever thread read it.
#include <QFile>

#include <cstdint>

namespace ProcessReads {

inline int64_t BytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace ProcessReads
