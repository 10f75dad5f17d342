#pragma once
// The rows of an RTF's tables as the export writes them, each read apart:
// where it begins, its cells' right edges and lines, what each cell holds,
// and whether it is one of its table's heads.
#include <QByteArray>
#include <QList>

#include <vector>

namespace RtfTables {

struct TRow {
    int Left = 0;                  // where its first cell begins (\trleft), twips
    std::vector<int> Edges;        // each cell's right edge (\cellx), twips
    QList<QByteArray> Borders;     // each cell's border words (\clbrdr...)
    QList<QByteArray> Cells;       // each cell's paragraphs, as written
    bool Head = false;             // marked to repeat on each page (\trhdr)
    bool Exact = false;            // exactly as tall as it says (a negative \trrh)
    // Whether cell `i` holds a text or a picture.
    bool Holds(qsizetype i) const;
    // Whether the row holds a cell that holds `letters` (as the RTF writes them).
    bool HasText(const QByteArray &letters) const;
};
std::vector<TRow> Rows(const QByteArray &rtf);

// A text as the RTF writes it: every letter beyond ASCII as \uN?.
QByteArray Letters(const QString &text);

} // namespace RtfTables
