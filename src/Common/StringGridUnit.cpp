/*
 * Lays out, paints and scrolls a grid of text cells with one selected row. The width and height
 * vectors define the column and row counts, and m_cells is resized along with them so that it
 * stays rectangular. Size changes end in UpdateScrollBars and a repaint. CellRect turns a cell
 * into viewport pixels and MouseToCell does the reverse, so the two must keep the same arithmetic.
 * Mouse and keyboard input meet in SelectRow, which stores the row, scrolls to it and calls
 * OnClick.
 */
#include "StringGridUnit.h"

#include "GuiHelpersUnit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

TStringGrid::TStringGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    LineColor = VclColor::ToQColor(VclColor::clSilver);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Qt no longer clears the viewport before painting, so paintEvent has to cover all of it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(16);
    horizontalScrollBar()->setSingleStep(16);
}

void TStringGrid::SetColCount(int count)
{
    count = std::max(count, 0);
    // Existing columns keep their widths and texts, and added ones get the default width. Every
    // row of cells must be resized too, because Cells checks only against the column count.
    m_colWidths.resize(size_t(count), m_defaultColWidth);
    for (auto &row : m_cells)
        row.resize(size_t(count));
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetRowCount(int count)
{
    count = std::max(count, 0);
    m_rowHeights.resize(size_t(count), m_defaultRowHeight);
    m_cells.resize(size_t(count), std::vector<QString>(m_colWidths.size()));
    // The row moves to the first selectable one when it falls off the end or when selectable rows
    // first appear. With one fixed row, going from row 5 to a count of 4 gives row 1, and a count
    // of 1 gives -1. OnClick is not called.
    if (m_row >= count || (m_row < m_fixedRows && count > m_fixedRows))
        m_row = count > m_fixedRows ? m_fixedRows : -1;
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetFixedRows(int count)
{
    m_fixedRows = std::max(count, 0);
    // A row that has become fixed cannot stay selected: with 5 rows, fixing 3 moves the selection
    // from row 2 to row 3.
    if (m_row < m_fixedRows)
        m_row = RowCount() > m_fixedRows ? m_fixedRows : -1;
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetDefaultColWidth(int width)
{
    m_defaultColWidth = width;
    // Overwrites widths set one by one, so call this before SetColWidths. The same order holds for
    // row heights.
    std::fill(m_colWidths.begin(), m_colWidths.end(), width);
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetDefaultRowHeight(int height)
{
    m_defaultRowHeight = height;
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), height);
    // One step of the scroll bar is about one default row.
    verticalScrollBar()->setSingleStep(std::max(height, 1));
    UpdateScrollBars();
    viewport()->update();
}

void TStringGrid::SetGridLineWidth(int width)
{
    m_gridLineWidth = std::max(width, 0);
    UpdateScrollBars();
    viewport()->update();
}

int TStringGrid::ColWidths(int col) const
{
    return col >= 0 && col < ColCount() ? m_colWidths[size_t(col)] : m_defaultColWidth;
}

void TStringGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= ColCount() || m_colWidths[size_t(col)] == width)
        return;
    m_colWidths[size_t(col)] = width;
    UpdateScrollBars();
    viewport()->update();
}

int TStringGrid::RowHeights(int row) const
{
    return row >= 0 && row < RowCount() ? m_rowHeights[size_t(row)] : m_defaultRowHeight;
}

void TStringGrid::SetRowHeights(int row, int height)
{
    if (row < 0 || row >= RowCount() || m_rowHeights[size_t(row)] == height)
        return;
    m_rowHeights[size_t(row)] = height;
    UpdateScrollBars();
    viewport()->update();
}

QString TStringGrid::Cells(int col, int row) const
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
        return {};
    return m_cells[size_t(row)][size_t(col)];
}

void TStringGrid::SetCells(int col, int row, const QString &text)
{
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
        return;
    QString &cell = m_cells[size_t(row)][size_t(col)];
    if (cell == text)
        return;
    cell = text;
    viewport()->update();
}

// Selects without calling OnClick. Fixed and out-of-range rows are ignored, so -1 does not clear
// the selection.
void TStringGrid::SetRow(int row)
{
    if (row < m_fixedRows || row >= RowCount())
        return;
    SelectRow(row, false);
}

TGridRect TStringGrid::Selection() const
{
    TGridRect r;
    if (m_row < 0 || ColCount() == 0)
        return r;
    r.Left = 0;
    r.Right = ColCount() - 1;
    r.Top = r.Bottom = m_row;
    return r;
}

int TStringGrid::ClientWidth() const
{
    return viewport()->width();
}

int TStringGrid::FixedHeight() const
{
    int h = 0;
    // The fixed count may be larger than the number of rows, hence the limit.
    for (int r = 0; r < std::min(m_fixedRows, RowCount()); ++r)
        h += m_rowHeights[size_t(r)] + m_gridLineWidth;
    return h;
}

// With one fixed row, heights of 24 and a line of 1, row 3 has rows 1 and 2 above it and starts at
// 50.
int TStringGrid::RowTop(int row) const
{
    int y = 0;
    for (int r = m_fixedRows; r < row; ++r)
        y += m_rowHeights[size_t(r)] + m_gridLineWidth;
    return y;
}

int TStringGrid::ContentWidth() const
{
    int w = 0;
    for (int c : m_colWidths)
        w += c + m_gridLineWidth;
    return w;
}

int TStringGrid::ContentHeight() const
{
    int h = 0;
    for (int r : m_rowHeights)
        h += r + m_gridLineWidth;
    return h;
}

QRect TStringGrid::CellRect(int col, int row) const
{
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return {};
    // Horizontal scrolling moves the fixed rows as well, so headings stay over their columns; only
    // the vertical offset skips them.
    int x = -horizontalScrollBar()->value();
    for (int c = 0; c < col; ++c)
        x += m_colWidths[size_t(c)] + m_gridLineWidth;
    int y = 0;
    if (row < m_fixedRows) {
        for (int r = 0; r < row; ++r)
            y += m_rowHeights[size_t(r)] + m_gridLineWidth;
    } else {
        // For row 3 of the example at RowTop, scrolled by 10, this is 25 + 50 - 10 = 65. The
        // rectangle may lie outside the viewport or under the fixed rows.
        y = FixedHeight() + RowTop(row) - verticalScrollBar()->value();
    }
    return QRect(x, y, m_colWidths[size_t(col)], m_rowHeights[size_t(row)]);
}

bool TStringGrid::MouseToCell(int x, int y, int &col, int &row) const
{
    col = row = -1;
    int cx = x + horizontalScrollBar()->value();
    for (int c = 0, left = 0; c < ColCount(); ++c) {
        // The grid line to the right of a cell, like the one below it, counts as part of that
        // cell, so there are no dead gaps between cells.
        const int right = left + m_colWidths[size_t(c)] + m_gridLineWidth;
        if (cx >= left && cx < right) {
            col = c;
            break;
        }
        left = right;
    }
    const int fixed = FixedHeight();
    // The fixed rows are tested first, since scrolled rows may lie underneath them at the same
    // height.
    if (y < fixed) {
        for (int r = 0, top = 0; r < m_fixedRows && r < RowCount(); ++r) {
            const int bottom = top + m_rowHeights[size_t(r)] + m_gridLineWidth;
            if (y >= top && y < bottom)
                row = r;
            top = bottom;
        }
    } else {
        // Undoes CellRect: y = 65 with a scroll of 10 gives 65 - 25 + 10 = 50, the top of row 3.
        const int cy = y - fixed + verticalScrollBar()->value();
        for (int r = m_fixedRows, top = 0; r < RowCount(); ++r) {
            const int bottom = top + m_rowHeights[size_t(r)] + m_gridLineWidth;
            if (cy >= top && cy < bottom) {
                row = r;
                break;
            }
            top = bottom;
        }
    }
    // A hit in only one direction counts as a miss, and both results are reset.
    if (col < 0 || row < 0) {
        col = row = -1;
        return false;
    }
    return true;
}

void TStringGrid::UpdateScrollBars()
{
    // Only the part below the fixed rows scrolls. Ten rows of 25 pixels with one fixed leave 225
    // to scroll; a viewport 125 high has room for 100, so the maximum is 125.
    const int scrolled = ContentHeight() - FixedHeight();
    const int room = std::max(viewport()->height() - FixedHeight(), 0);
    verticalScrollBar()->setRange(0, std::max(scrolled - room, 0));
    verticalScrollBar()->setPageStep(std::max(room, 1));
    horizontalScrollBar()->setRange(0, std::max(ContentWidth() - viewport()->width(), 0));
    horizontalScrollBar()->setPageStep(std::max(viewport()->width(), 1));
}

// Scrolls by the least amount needed. With room for 100 and the bar at 0, row 7 spans 150 to 174,
// so the bar moves to 74.
void TStringGrid::MakeRowVisible(int row)
{
    if (row < m_fixedRows || row >= RowCount())
        return;
    const int top = RowTop(row);
    const int bottom = top + m_rowHeights[size_t(row)];
    const int room = std::max(viewport()->height() - FixedHeight(), 0);
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + room)
        bar->setValue(bottom - room);
}

// The caller must pass a selectable row. The handler runs last, when Row() already gives the new
// value, and also when the row has not changed, as on a click on the current row.
void TStringGrid::SelectRow(int row, bool notify)
{
    if (row != m_row) {
        m_row = row;
        viewport()->update();
    }
    MakeRowVisible(row);
    if (notify && OnClick)
        OnClick(this);
}

void TStringGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    p.setFont(font());
    const bool focused = hasFocus();
    const int fixedHeight = FixedHeight();
    const int height = viewport()->height();
    auto paintRow = [&](int r) {
        for (int c = 0; c < ColCount(); ++c) {
            const QRect rect = CellRect(c, r);
            if (rect.right() < 0 || rect.left() >= viewport()->width())
                continue;
            TGridDrawState state = 0;
            if (r < m_fixedRows)
                state |= gdFixed;
            else if (r == m_row)
                state |= gdSelected | (focused ? gdFocused : 0);
            // Keeps a pen, font or clip set by the handler from reaching the lines and the next
            // cells.
            p.save();
            if (OnDrawCell) {
                OnDrawCell(this, p, c, r, rect, state);
            } else {
                p.fillRect(rect, (state & gdSelected) ? palette().color(QPalette::Highlight)
                                                      : palette().color(QPalette::Base));
                p.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, Cells(c, r));
            }
            p.restore();
            if (m_gridLineWidth > 0) {
                // The vertical strip is longer by one line width and so covers the corner; the
                // horizontal one stops at the cell's edge.
                p.fillRect(QRect(rect.right() + 1, rect.top(), m_gridLineWidth, rect.height() + m_gridLineWidth),
                           LineColor);
                p.fillRect(QRect(rect.left(), rect.bottom() + 1, rect.width(), m_gridLineWidth), LineColor);
            }
        }
    };
    // The scrolled rows first, clipped below the fixed ones, which stay on top.
    p.save();
    p.setClipRect(QRect(0, fixedHeight, viewport()->width(), std::max(height - fixedHeight, 0)));
    for (int r = m_fixedRows; r < RowCount(); ++r) {
        const QRect rect = CellRect(0, r);
        if (rect.bottom() < fixedHeight)
            continue;
        // Rows go downwards, so none after this one can be visible.
        if (rect.top() >= height)
            break;
        paintRow(r);
    }
    p.restore();
    for (int r = 0; r < std::min(m_fixedRows, RowCount()); ++r)
        paintRow(r);
}

void TStringGrid::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    // The bars are updated first so that the handler sees the new ranges.
    UpdateScrollBars();
    if (OnResize)
        OnResize(this);
}

void TStringGrid::mousePressEvent(QMouseEvent *e)
{
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton)
        return;
    int col = -1, row = -1;
    const QPoint pos = e->position().toPoint();
    if (MouseToCell(pos.x(), pos.y(), col, row) && row >= m_fixedRows)
        SelectRow(row, true);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent *e)
{
    // No cell is passed on, and the event may come from a heading or an empty area; the handler
    // has Row() to go by.
    if (e->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
}

void TStringGrid::keyPressEvent(QKeyEvent *e)
{
    int key = e->key();
    if (OnKeyDown) {
        // The handler gets the key by reference: setting it to 0 swallows the key, and another
        // code replaces it for the navigation below.
        OnKeyDown(this, key, e->modifiers());
        if (key == 0)
            return;
    }
    if (RowCount() <= m_fixedRows)
        return;
    const int first = m_fixedRows;
    const int last = RowCount() - 1;
    // Counted in default rows: a page of 100 pixels with a height of 24 moves by 4 rows.
    const int page = std::max(verticalScrollBar()->pageStep() / std::max(m_defaultRowHeight, 1), 1);
    int row = m_row < first ? first : m_row;
    switch (key) {
    case Qt::Key_Up: row = std::max(row - 1, first); break;
    case Qt::Key_Down: row = std::min(row + 1, last); break;
    case Qt::Key_PageUp: row = std::max(row - page, first); break;
    case Qt::Key_PageDown: row = std::min(row + page, last); break;
    case Qt::Key_Home: row = first; break;
    case Qt::Key_End: row = last; break;
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    // At either end the row stays the same and OnClick is not called.
    if (row != m_row)
        SelectRow(row, true);
}

void TStringGrid::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    // Cells are told whether the grid has the focus, so the selected row must be redrawn.
    viewport()->update();
}

void TStringGrid::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}

void TStringGrid::scrollContentsBy(int, int)
{
    // Repaints everything, because shifting the existing pixels would carry the fixed rows along.
    viewport()->update();
}
