/*
 * Cuts an RTF text into table rows by plain searches for its control words, with no RTF parser
 * behind it. Rows does the cutting and fills each TRow, Holds and HasText then search the raw cell
 * bytes, and Letters puts a wanted text into the form HasText can find.
 */
#include "RtfTables.h"

#include <QRegularExpression>
#include <QString>

namespace RtfTables {

bool TRow::Holds(qsizetype i) const
{
    // An index outside the row gives an empty cell here, so the answer is false and not a failed
    // assertion.
    const QByteArray &cell = Cells.value(i);
    return cell.contains(" {") || cell.contains("{\\pict");
}

bool TRow::HasText(const QByteArray &letters) const
{
    for (const QByteArray &cell : Cells)
        if (cell.contains(letters))
            return true;
    return false;
}

std::vector<TRow> Rows(const QByteArray &rtf)
{
    static const QRegularExpression cellx(QStringLiteral("\\\\cellx(-?\\d+)")), left(QStringLiteral("\\\\trleft(-?\\d+)")),
        height(QStringLiteral("\\\\trrh(-?\\d+)"));
    std::vector<TRow> out;
    for (qsizetype at = rtf.indexOf("\\trowd"); at >= 0; at = rtf.indexOf("\\trowd", at + 1)) {
        // A row needs its format on the \trowd line and a later "\row" at a line's end; the first
        // one without them ends the reading.
        const qsizetype lineEnd = rtf.indexOf('\n', at), end = rtf.indexOf("\\row\n", at);
        if (lineEnd < 0 || end < lineEnd)
            break;
        TRow row;
        const QString format = QString::fromLatin1(rtf.mid(at, lineEnd - at));
        row.Left = left.match(format).captured(1).toInt();
        row.Head = format.contains(QLatin1String("\\trhdr"));
        row.Exact = height.match(format).captured(1).toInt() < 0;
        qsizetype from = 0;
        for (auto it = cellx.globalMatch(format); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            row.Edges.push_back(m.captured(1).toInt());
            // The words since the previous \cellx belong to this edge; the first slice also
            // carries the row's own words.
            row.Borders << format.mid(from, m.capturedStart() - from).toLatin1();
            from = m.capturedEnd();
        }
        const QByteArray body = rtf.mid(lineEnd + 1, end - lineEnd - 1);
        QList<QByteArray> cells;
        QByteArray cell;
        for (const QByteArray &line : body.split('\n')) {
            cell += line + '\n';
            if (line.endsWith("\\cell")) {
                cells << cell;
                cell.clear();
            }
        }
        row.Cells = cells;
        out.push_back(row);
        at = end;
    }
    return out;
}

QByteArray Letters(const QString &text)
{
    QByteArray out;
    for (const QChar c : text)
        out += c.unicode() < 0x80 ? QByteArray(1, char(c.unicode())) : "\\u" + QByteArray::number(short(c.unicode())) + "?";
    return out;
}

} // namespace RtfTables
