/*
 * Turns a free-form name into one path component and joins it to a folder, clearing the result
 * path first so that a failure leaves it empty.
 */
#include "SafeFileName.h"

#include <QDir>
#include <QFileInfo>

QString SafeFileNameComponent(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        out += (u < 0x20 || u == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('\\')) ? QLatin1Char('_') : c;
    }
    // Separators are already replaced, so ".." ends up empty and becomes "_", while "../a" becomes
    // "_a".
    qsizetype start = 0;
    while (start < out.size() && out[start] == QLatin1Char('.'))
        ++start;
    out = out.mid(start);
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("_") : out;
}

bool FileInFolder(const QString &folder, const QString &name, QString &path)
{
    path.clear();
    if (folder.isEmpty())
        return false;
    const QString dir = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString candidate = dir + QLatin1Char('/') + SafeFileNameComponent(name);
    // Compare real folders, so a link inside the chosen folder cannot lead out.
    const QString parent = QFileInfo(candidate).absolutePath();
    const QString real = QFileInfo(dir).canonicalFilePath();
    // A folder that does not exist yet has no canonical path; then only the textual comparison
    // decides.
    if (QDir::cleanPath(parent) != dir || (!real.isEmpty() && QFileInfo(parent).canonicalFilePath() != real))
        return false;
    path = candidate;
    return true;
}
