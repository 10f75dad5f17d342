#include "TextBreaks.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace TextBreaks {

QString Unbreakable(QString text)
{
    text.replace(QLatin1Char(' '), QChar(QChar::Nbsp));
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        breaks.setPosition(i);
        if (i > 0 && breaks.isAtBoundary() && !text[i].isLowSurrogate())
            out += QChar(0x2060);
        out += text[i];
    }
    return out;
}

QString KeepPathLinesWhole(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.startsWith(QLatin1Char('/')))
            line = Unbreakable(line);
    return lines.join(QLatin1Char('\n'));
}

} // namespace TextBreaks
