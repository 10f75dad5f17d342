/*
 * Holds the table as a vector of rows that Resize keeps equally long, so the column check made
 * against the first row is valid for whichever row is then indexed.
 */
#include "StringMatrix.h"

#include <algorithm>

void TStringMatrix::Resize(int rows, int cols)
{
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    m_rows.resize(size_t(rows));
    for (auto &row : m_rows)
        row.resize(size_t(cols));
}

QString TStringMatrix::GetCell(int row, int col) const
{
    if (row < 0 || row >= GetRowCount() || col < 0 || col >= GetColCount())
        return {};
    return m_rows[size_t(row)][size_t(col)];
}

void TStringMatrix::SetCell(int row, int col, const QString &text)
{
    if (row < 0 || row >= GetRowCount() || col < 0 || col >= GetColCount())
        return;
    m_rows[size_t(row)][size_t(col)] = text;
}
