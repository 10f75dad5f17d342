#include "FileNameSanitizer.h"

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
