#pragma once
// Bytes this process has been handed by read calls so far, from the disk or
// the page cache alike, and the number of those calls (the kernel's own
// counts, /proc/self/io): what a step read is the difference around it,
// whatever thread read it.
#include <QFile>

#include <cstdint>

namespace ProcessReads {

// One line of /proc/self/io ("rchar", "syscr", ...); -1 when it cannot be read.
inline int64_t Counter(const QByteArray &name)
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().toLongLong();
    return -1;
}

inline int64_t BytesRead() { return Counter("rchar"); }
// Read calls made so far.
inline int64_t ReadCalls() { return Counter("syscr"); }

} // namespace ProcessReads
