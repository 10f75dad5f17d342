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

QString BreakWideWords(const QString &text, int maxWidth, const std::function<int(const QString &)> &width)
{
    // A zero-width space: a place a line may break at, and nothing else.
    const QChar breakHere(0x200B);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        QString out;
        QTextBoundaryFinder words(QTextBoundaryFinder::Line, line);
        qsizetype from = 0;
        for (qsizetype end = words.toNextBoundary(); end > 0; end = words.toNextBoundary()) {
            QString word = line.mid(from, end - from);
            from = end;
            // The blanks after a word are where the line breaks anyway.
            qsizetype blanks = 0;
            while (blanks < word.size() && word.at(word.size() - 1 - blanks).isSpace())
                ++blanks;
            const QString after = word.right(blanks);
            word.chop(blanks);
            if (width(word) > maxWidth) {
                QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, word);
                qsizetype start = 0;
                for (qsizetype at = letters.toNextBoundary(); at > 0; at = letters.toNextBoundary()) {
                    if (start > 0)
                        out += breakHere;
                    out += word.mid(start, at - start);
                    start = at;
                }
            } else {
                out += word;
            }
            out += after;
        }
        line = out;
    }
    return lines.join(QLatin1Char('\n'));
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
