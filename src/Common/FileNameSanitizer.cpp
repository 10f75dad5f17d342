#include "FileNameSanitizer.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString StripEnds(QString s)
{
    int lead = 0;
    while (lead < s.size() && s.at(lead) == QLatin1Char('.'))
        ++lead;
    s.remove(0, lead);
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

} // namespace

QString SanitizeFileName(const QString &name, int maxLength)
{
    QString s = name;
    for (QChar &c : s)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    s = StripEnds(s);
    if (maxLength > 0 && s.size() > maxLength)
        s = StripEnds(s.left(maxLength));
    return s.isEmpty() ? QStringLiteral("_") : s;
}

bool FileInFolder(const QString &folder, const QString &name, QString &path)
{
    path.clear();
    if (folder.isEmpty())
        return false;
    const QString dir = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString candidate = dir + QLatin1Char('/') + SanitizeFileName(name);
    // Compare real folders, so a link inside the chosen folder cannot lead out.
    const QString parent = QFileInfo(candidate).absolutePath();
    const QString real = QFileInfo(dir).canonicalFilePath();
    if (QDir::cleanPath(parent) != dir || (!real.isEmpty() && QFileInfo(parent).canonicalFilePath() != real))
        return false;
    path = candidate;
    return true;
}
