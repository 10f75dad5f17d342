#pragma once
// Scratch files for the fuzz targets: the readers under test take paths, so
// each input is written to a private folder that lives as long as the run.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace FuzzFiles {

inline const QString &Dir()
{
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

inline QString Write(const char *name, const uint8_t *data, size_t size)
{
    const QString path = Dir() + QLatin1Char('/') + QLatin1String(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    if (f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        std::abort();
    return path;
}

inline QString Path(const char *name) { return Dir() + QLatin1Char('/') + QLatin1String(name); }

// A broken round trip is a finding: say what differs and stop.
inline void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "round trip differs: %s\n", what);
        std::abort();
    }
}

} // namespace FuzzFiles
