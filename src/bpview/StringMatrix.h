#pragma once
// A resizable two-dimensional table of texts that reads and writes safely out
// of range. The card window keeps its measurement-table texts in one, indexed
// (column id, record index).
#include <QString>
#include <vector>

class TStringMatrix {
public:
    void Clear() { m_rows.clear(); }
    int GetRowCount() const { return int(m_rows.size()); }
    // Cells of the first row; every row has as many.
    int GetColCount() const { return m_rows.empty() ? 0 : int(m_rows.front().size()); }
    // Negative sizes count as 0; texts inside both sizes are kept.
    void Resize(int rows, int cols);
    // Empty out of range.
    QString GetCell(int row, int col) const;
    // Ignored out of range.
    void SetCell(int row, int col, const QString &text);

private:
    std::vector<std::vector<QString>> m_rows;
};
