#pragma once
// The program's text grid: a scrolling grid of cells with per-column widths
// and per-row heights, leading fixed rows that stay in place while the rest
// scrolls, whole-row selection and owner painting of every cell. The
// blood-pressure window's analysis tables and its measurement table are built
// on it; they paint each cell themselves through OnDrawCell.
#include <QAbstractScrollArea>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

// Draw state of a cell.
enum TGridDrawStateBit { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
using TGridDrawState = int;

// Selected cells as columns Left..Right and rows Top..Bottom; -1 when none.
struct TGridRect {
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
};

class TStringGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    using TDrawCellEvent =
        std::function<void(TStringGrid *Sender, QPainter &Canvas, int Col, int Row, const QRect &Rect,
                           TGridDrawState State)>;
    using TNotifyEvent = std::function<void(TStringGrid *Sender)>;
    using TKeyEvent = std::function<void(TStringGrid *Sender, int &Key, Qt::KeyboardModifiers Shift)>;

    explicit TStringGrid(QWidget *parent = nullptr);

    int ColCount() const { return int(m_colWidths.size()); }
    int RowCount() const { return int(m_rowHeights.size()); }
    void SetColCount(int count);
    void SetRowCount(int count);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int count);

    int DefaultColWidth() const { return m_defaultColWidth; }
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultColWidth(int width);
    void SetDefaultRowHeight(int height);
    int GridLineWidth() const { return m_gridLineWidth; }
    void SetGridLineWidth(int width);

    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    int RowHeights(int row) const;
    void SetRowHeights(int row, int height);

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString &text);

    // The current row (whole-row selection); -1 when the grid has no
    // selectable row.
    int Row() const { return m_row; }
    void SetRow(int row);
    TGridRect Selection() const;

    // Width of the cell area, without the scroll bar.
    int ClientWidth() const;
    // Cell under a point of the viewport; false (and -1) off the cells.
    bool MouseToCell(int x, int y, int &col, int &row) const;
    // Rectangle of a cell in viewport coordinates (line excluded).
    QRect CellRect(int col, int row) const;
    // Sum of the column widths and grid lines: the width the cells need.
    int ContentWidth() const;
    int ContentHeight() const;

    TDrawCellEvent OnDrawCell;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TKeyEvent OnKeyDown;
    TNotifyEvent OnResize;
    // Colour of the grid lines between cells.
    QColor LineColor;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int FixedHeight() const;
    int RowTop(int row) const; // in content coordinates of the scrolled part
    void UpdateScrollBars();
    void MakeRowVisible(int row);
    void SelectRow(int row, bool notify);

    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;
    std::vector<std::vector<QString>> m_cells; // [row][col]
    int m_fixedRows = 0;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    int m_gridLineWidth = 1;
    int m_row = -1;
};
