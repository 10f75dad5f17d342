/*
 * Paints a table of aligned texts with heading rows and columns, without scrolling. The setters
 * store a value and ask for a repaint, and Paint then walks the cells row by row, adding up
 * heights and widths to find each position. The row and column counts decide what is painted,
 * while widths, heights, texts and alignments live in separate containers that may hold entries
 * beyond them. Two optional handlers step in for each cell, one for its background and one just
 * before its text.
 */
#include "TextTableUnit.h"

#include "CellTextFit.h"
#include "GuiHelpersUnit.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

TTextTable::TTextTable(QWidget *parent) : TGraphCustomControl(parent)
{
    // The counts come first because the fixed counts are capped by them.
    SetColCount(5);
    SetRowCount(5);
    SetFixedCols(1);
    SetFixedRows(1);
    SetColor(VclColor::ToQColor(VclColor::clBtnFace));
    m_cellColor = VclColor::ToQColor(VclColor::clWhite);
    m_fixedColor = VclColor::ToQColor(VclColor::clSilver);
}

void TTextTable::SetColCount(int32_t count)
{
    if (count < 0 || count == m_colCount)
        return;
    // Added columns start with the default width and alignment, even where a column was removed
    // earlier and now returns. Texts are not touched, so they may be set before the count grows,
    // but widths and alignments must be set after.
    for (int32_t c = m_colCount; c < count; ++c) {
        m_colWidths.SetItem(c, m_defaultColWidth);
        for (int32_t r = 0; r < m_rowCount; ++r)
            m_aligns.SetCell(c, r, m_defaultCellAlign);
    }
    m_colCount = count;
    // Keeps the fixed columns within the table: shrinking to 0 columns leaves 0 fixed.
    m_fixedCols = std::min(m_fixedCols, count);
    update();
}

void TTextTable::SetRowCount(int32_t count)
{
    if (count < 0 || count == m_rowCount)
        return;
    for (int32_t r = m_rowCount; r < count; ++r) {
        m_rowHeights.SetItem(r, m_defaultRowHeight);
        for (int32_t c = 0; c < m_colCount; ++c)
            m_aligns.SetCell(c, r, m_defaultCellAlign);
    }
    m_rowCount = count;
    m_fixedRows = std::min(m_fixedRows, count);
    update();
}

void TTextTable::SetFixedCols(int32_t count)
{
    if (count < 0 || count == m_fixedCols)
        return;
    // Asking for 9 fixed columns in a table of 5 gives 5.
    m_fixedCols = std::min(count, m_colCount);
    update();
}

void TTextTable::SetFixedRows(int32_t count)
{
    if (count < 0 || count == m_fixedRows)
        return;
    m_fixedRows = std::min(count, m_rowCount);
    update();
}

void TTextTable::SetCellColor(const QColor &color)
{
    if (color == m_cellColor)
        return;
    m_cellColor = color;
    update();
}

void TTextTable::SetFixedColor(const QColor &color)
{
    if (color == m_fixedColor)
        return;
    m_fixedColor = color;
    update();
}

void TTextTable::SetDefaultColWidth(int32_t width)
{
    // Existing columns keep their widths; only columns added later use it.
    if (width < 0 || width == m_defaultColWidth)
        return;
    m_defaultColWidth = width;
    update();
}

// Rows already present keep their heights until Loaded resets them.
void TTextTable::SetDefaultRowHeight(int32_t height)
{
    if (height < 0 || height == m_defaultRowHeight)
        return;
    m_defaultRowHeight = height;
    update();
}

void TTextTable::SetColWidths(int32_t col, int32_t width)
{
    if (col < 0 || width < 0 || m_colWidths.GetItem(col) == width)
        return;
    m_colWidths.SetItem(col, width);
    update();
}

void TTextTable::SetRowHeights(int32_t row, int32_t height)
{
    if (row < 0 || height < 0 || m_rowHeights.GetItem(row) == height)
        return;
    m_rowHeights.SetItem(row, height);
    update();
}

void TTextTable::SetCells(int32_t col, int32_t row, const QString &text)
{
    if (col < 0 || row < 0 || m_cells.GetCell(col, row) == text)
        return;
    m_cells.SetCell(col, row, text);
    update();
}

void TTextTable::SetCellsAlign(int32_t col, int32_t row, TCellAlignments set)
{
    if (col < 0 || row < 0 || m_aligns.GetCell(col, row) == set)
        return;
    m_aligns.SetCell(col, row, set);
    update();
}

void TTextTable::SetCellMargin(const QMargins &margin)
{
    m_cellMargin = margin;
    update();
}

// Only measures, and leaves the column's width alone. It uses the widget's font, not one set by a
// handler during painting. A widest text of 80 with side margins of 3 gives 86; with no rows only
// the margins remain.
int32_t TTextTable::TextColWidth(int32_t col) const
{
    const QFontMetrics metrics(font());
    int32_t widest = 0;
    for (int32_t r = 0; r < m_rowCount; ++r)
        widest = std::max(widest, int32_t(metrics.horizontalAdvance(m_cells.GetCell(col, r))));
    return widest + m_cellMargin.left() + m_cellMargin.right();
}

// Applies the current defaults to all existing columns, rows and cells. Widths, heights and
// alignments set one by one before this call are lost; texts stay.
void TTextTable::Loaded()
{
    for (int32_t c = 0; c < m_colCount; ++c)
        m_colWidths.SetItem(c, m_defaultColWidth);
    for (int32_t r = 0; r < m_rowCount; ++r)
        m_rowHeights.SetItem(r, m_defaultRowHeight);
    for (int32_t c = 0; c < m_colCount; ++c)
        for (int32_t r = 0; r < m_rowCount; ++r)
            m_aligns.SetCell(c, r, m_defaultCellAlign);
    update();
}

QPoint TTextTable::TextPlace(const QRect &cell, const QSize &text, TCellAlignments align,
                             const QMargins &margin)
{
    const int x = cell.x(), y = cell.y(), w = cell.width(), h = cell.height();
    const int tw = text.width(), th = text.height();
    int left;
    // Left wins over right, and top over bottom, if both are set. With neither, the text is
    // centred and the margins play no part. For x = 10, w = 101 and a text of 40, the centred left
    // is 10 + 50 - 20 = 40; aligned right with a margin of 3 it is 68.
    if (align.Contains(caLeft))
        left = x + margin.left();
    else if (align.Contains(caRight))
        left = x + w - margin.right() - tw;
    else
        left = x + w / 2 - tw / 2;
    int top;
    if (align.Contains(caTop))
        top = y + margin.top();
    else if (align.Contains(caBottom))
        top = y + h - margin.bottom() - th;
    else
        top = y + h / 2 - th / 2;
    return QPoint(left, top);
}

void TTextTable::Paint()
{
    QPainter &p = *Canvas();
    p.setFont(font());
    p.setPen(QColor(0, 0, 0));
    p.fillRect(rect(), Color());

    const QColor black(0, 0, 0);
    const QColor silver = VclColor::ToQColor(VclColor::clSilver);
    int y = 0;
    for (int32_t r = 0; r < m_rowCount; ++r) {
        const int h = m_rowHeights.GetItem(r);
        int x = 0;
        for (int32_t c = 0; c < m_colCount; ++c) {
            const int w = m_colWidths.GetItem(c);
            const bool header = r < m_fixedRows || c < m_fixedCols;
            QColor background = header ? m_fixedColor : m_cellColor;
            // Chosen before the colour handler runs, so a changed background does not alter the
            // grid lines.
            const QColor grid = header ? black : silver;
            if (OnGetCellColor)
                OnGetCellColor(this, c, r, background);
            const QRect cell(x, y, w, h);
            GdiFillRect(p, x, y, x + w, y + h, background);

            const QString text = m_cells.GetCell(c, r);
            // Read again for each cell, since an earlier handler may have left another font in the
            // painter.
            const QFontMetrics fm(p.font());
            const QSize textSize(fm.horizontalAdvance(text), fm.height());
            const QPoint at = TextPlace(cell, textSize, m_aligns.GetCell(c, r), m_cellMargin);
            // The handler may restyle the text; the place is already fixed and
            // its font stays in force for the following cells.
            if (OnBeforeDrawCellText)
                OnBeforeDrawCellText(this, c, r);
            if (!text.isEmpty() && w > 0 && h > 0) {
                // Saved after the handler has run, so restore removes only the clip and leaves the
                // handler's font in force.
                p.save();
                p.setClipRect(cell);
                // Measures with the font the handler may just have set, while the position comes
                // from the earlier one.
                const QFontMetrics drawMetrics(p.font());
                const TCellTextFit fit =
                    FitCellText(drawMetrics, text, cell, at.x(), m_cellMargin.left(), m_cellMargin.right());
                p.fillRect(QRect(QPoint(fit.Left, at.y()),
                                 QSize(drawMetrics.horizontalAdvance(fit.Text), drawMetrics.height())),
                           background);
                // drawText takes the baseline, so the ascent is added to the top of the text.
                p.drawText(fit.Left, at.y() + drawMetrics.ascent(), fit.Text);
                p.restore();
            }
            // The lines take the last pixel row and column inside the cell: a cell at 0 with a
            // width of 64 has its line at 63, and the next cell starts at 64. They are drawn after
            // the text and so lie over it.
            GdiLine(p, x, y + h - 1, x + w, y + h - 1, grid);
            GdiLine(p, x + w - 1, y, x + w - 1, y + h, grid);
            x += w;
        }
        y += h;
    }
    // Frames the whole control, not just the cells, and comes last so that no cell covers it.
    GdiFrameRect(p, 0, 0, width(), height(), black);
}
