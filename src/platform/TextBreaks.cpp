#include "TextBreaks.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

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

namespace {

// `name` cut in its middle to `maxWidth`, by whole characters.
QString ElideMiddle(const QString &name, int maxWidth, const std::function<int(const QString &)> &width)
{
    const QList<uint> chars = name.toUcs4();
    const QString mark(QChar(0x2026));
    auto piece = [&](qsizetype from, qsizetype count) {
        // One by one: QString::fromUcs4 would drop a byte order mark.
        QString out;
        for (qsizetype i = from; i < from + count; ++i)
            out += QChar::fromUcs4(chars.at(i));
        return out;
    };
    // The most characters that still fit, the start one longer than the end.
    qsizetype low = 0, high = chars.size();
    while (low < high) {
        const qsizetype keep = (low + high + 1) / 2;
        const qsizetype head = (keep + 1) / 2;
        if (width(Unbreakable(piece(0, head) + mark + piece(chars.size() - (keep - head), keep - head))) <= maxWidth)
            low = keep;
        else
            high = keep - 1;
    }
    const qsizetype head = (low + 1) / 2;
    return piece(0, head) + mark + piece(chars.size() - (low - head), low - head);
}

QStringList FitPath(const QString &path, int maxWidth, const std::function<int(const QString &)> &width)
{
    if (width(Unbreakable(path)) <= maxWidth)
        return {Unbreakable(path)};
    // Each piece ends with its "/" (the last one is the file's name).
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i)
        if (path.at(i) == QLatin1Char('/')) {
            pieces << path.mid(start, i + 1 - start);
            start = i + 1;
        }
    if (start < path.size())
        pieces << path.mid(start);
    QStringList lines;
    QString line;
    for (QString piece : pieces) {
        if (!line.isEmpty() && width(Unbreakable(line + piece)) > maxWidth) {
            lines << Unbreakable(line);
            line.clear();
        }
        if (line.isEmpty() && width(Unbreakable(piece)) > maxWidth)
            piece = ElideMiddle(piece, maxWidth, width);
        line += piece;
    }
    if (!line.isEmpty())
        lines << Unbreakable(line);
    return lines;
}

} // namespace

namespace {

// A line of a box's text with the path it names: the text before the path
// (empty for a line that is a path), the path and a closing bracket after
// it ("Отсутствует рабочий файл (/…/P102.vorn)").
struct TPathLine {
    QString Lead, Path, Trail;
};

// Where a path begins in a line: at its start; or after an opening bracket
// or a quote, closed at the line's end; or after a blank, with no blank in
// it to the line's end (words after a path are no part of it). It has at
// least two "/" and no blank after its first (so that "60 / 80" is no
// path). False when the line names none.
bool SplitPathLine(const QString &line, TPathLine &out)
{
    if (line.startsWith(QLatin1Char('/'))) {
        out = {QString(), line, QString()};
        return true;
    }
    for (qsizetype i = 1; i + 1 < line.size(); ++i) {
        const QChar before = line.at(i - 1);
        if (line.at(i) != QLatin1Char('/') || line.at(i + 1).isSpace()
            || !(before.isSpace() || before == QLatin1Char('(') || before == QLatin1Char('"') || before == QChar(0xAB)))
            continue;
        QString path = line.mid(i);
        QString trail;
        const QChar closing = before == QLatin1Char('(') ? QLatin1Char(')')
                              : before == QChar(0xAB)    ? QChar(0xBB)
                                                         : before;
        if (!before.isSpace()) {
            if (!path.endsWith(closing))
                continue;
            path.chop(1);
            trail = closing;
        } else if (std::any_of(path.begin(), path.end(), [](QChar c) { return c.isSpace(); })) {
            continue;
        }
        if (path.count(QLatin1Char('/')) < 2)
            continue;
        out = {line.left(i), path, trail};
        return true;
    }
    return false;
}

} // namespace

QString FitPathLines(const QString &text, int maxWidth, const std::function<int(const QString &)> &width,
                     int maxLines)
{
    // Each line of the text as the lines it takes in the box.
    QList<QStringList> shown;
    QList<TPathLine> paths;
    QList<bool> isPath;
    qsizetype count = 0;
    const QStringList written = text.split(QLatin1Char('\n'));
    for (const QString &line : written) {
        TPathLine p;
        bool path = SplitPathLine(line, p);
        // A path inside a line that fits the box on a line of its own is
        // left to the label's own breaks (and a port's caption kept whole).
        if (path && !p.Lead.isEmpty() && width(Unbreakable(p.Path + p.Trail)) <= maxWidth)
            path = false;
        QStringList lines;
        if (!path) {
            lines << line;
        } else if (p.Lead.isEmpty() && p.Trail.isEmpty()) {
            lines = FitPath(p.Path, maxWidth, width);
        } else {
            // The words before the path on a line of their own, the path
            // below them, its closing bracket after its last line.
            lines = FitPath(p.Path, std::max(1, maxWidth - width(p.Trail)), width);
            lines.last() += p.Trail;
            lines.prepend(p.Lead.trimmed());
        }
        shown << lines;
        paths << p;
        isPath << path;
        count += lines.size();
    }
    // A path too long for the screen's height keeps its start and its end
    // around a "…" line in its middle, the longest first, so that the box
    // with its buttons stays on the screen.
    while (maxLines > 0 && count > maxLines) {
        qsizetype longest = -1;
        auto pathLines = [&](qsizetype i) { return shown.at(i).size() - (paths.at(i).Lead.isEmpty() ? 0 : 1); };
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (isPath.at(i) && pathLines(i) > 1 && (longest < 0 || pathLines(i) > pathLines(longest)))
                longest = i;
        if (longest < 0)
            break;
        const TPathLine &p = paths.at(longest);
        QStringList lines = shown.at(longest);
        QString lead;
        if (!p.Lead.isEmpty())
            lead = lines.takeFirst();
        lines.last().chop(p.Trail.size());
        const qsizetype keep = std::max<qsizetype>(lines.size() - (count - maxLines), 1);
        QStringList cut;
        if (keep < 3) {
            cut << Unbreakable(ElideMiddle(p.Path, std::max(1, maxWidth - width(p.Trail)), width));
        } else {
            const qsizetype head = keep / 2;
            const qsizetype tail = keep - 1 - head;
            cut << lines.mid(0, head) << QString(QChar(0x2026)) << lines.mid(lines.size() - tail);
        }
        cut.last() += p.Trail;
        if (!p.Lead.isEmpty())
            cut.prepend(lead);
        count += cut.size() - shown.at(longest).size();
        shown[longest] = cut;
    }
    QStringList out;
    for (const QStringList &lines : shown)
        out += lines;
    return out.join(QLatin1Char('\n'));
}

} // namespace TextBreaks
