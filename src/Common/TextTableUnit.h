#pragma once
// Read-only painted grid of texts: fixed column and row counts, a width per
// column and a height per row, leading header columns and rows, an alignment
// per cell, and two hooks through which the owner colours cells and styles
// their text. A text wider than its cell starts at the cell's margin and ends
// in "…". No scrolling, selection or editing.
#include "GraphControlUnit.h"
#include "ValueArraysUnit.h"

#include <QMargins>
#include <QRect>
#include <QSize>

class TTextTable : public TGraphCustomControl
{
    Q_OBJECT
public:
    using TDrawCellEvent = std::function<void(TTextTable *Sender, int32_t Col, int32_t Row)>;
    using TCellColorEvent =
        std::function<void(TTextTable *Sender, int32_t Col, int32_t Row, QColor &Color)>;

    explicit TTextTable(QWidget *parent = nullptr);

    int32_t ColCount() const { return m_colCount; }
    int32_t RowCount() const { return m_rowCount; }
    int32_t FixedCols() const { return m_fixedCols; }
    int32_t FixedRows() const { return m_fixedRows; }
    void SetColCount(int32_t count);
    void SetRowCount(int32_t count);
    void SetFixedCols(int32_t count);
    void SetFixedRows(int32_t count);

    QColor CellColor() const { return m_cellColor; }
    QColor FixedColor() const { return m_fixedColor; }
    void SetCellColor(const QColor &color);
    void SetFixedColor(const QColor &color);

    int32_t DefaultColWidth() const { return m_defaultColWidth; }
    int32_t DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultColWidth(int32_t width);
    void SetDefaultRowHeight(int32_t height);
    TCellAlignments DefaultCellAlign() const { return m_defaultCellAlign; }
    void SetDefaultCellAlign(TCellAlignments set) { m_defaultCellAlign = set; }

    int32_t GetColWidths(int32_t col) const { return m_colWidths.GetItem(col); }
    void SetColWidths(int32_t col, int32_t width);
    int32_t GetRowHeights(int32_t row) const { return m_rowHeights.GetItem(row); }
    void SetRowHeights(int32_t row, int32_t height);
    QString GetCells(int32_t col, int32_t row) const { return m_cells.GetCell(col, row); }
    void SetCells(int32_t col, int32_t row, const QString &text);
    TCellAlignments GetCellsAlign(int32_t col, int32_t row) const { return m_aligns.GetCell(col, row); }
    void SetCellsAlign(int32_t col, int32_t row, TCellAlignments set);
    // Margins left, top, right, bottom inside a cell.
    QMargins CellMargin() const { return m_cellMargin; }
    void SetCellMargin(const QMargins &margin);

    // Width the column needs to show its widest text whole between the cell
    // margins, in the table's font.
    int32_t TextColWidth(int32_t col) const;

    // Resets every width, height and alignment to the defaults, as after the
    // table's properties were read from a form.
    void Loaded();

    // Top-left corner of a text of the given size in a cell: caLeft wins over
    // caRight and caTop over caBottom; with neither, the text is centred (the
    // halvings truncate).
    static QPoint TextPlace(const QRect &cell, const QSize &text, TCellAlignments align,
                            const QMargins &margin);

    // Called just before a cell's text is drawn; the handler may restyle it
    // through Canvas() (font, and the pen for the text colour).
    TDrawCellEvent OnBeforeDrawCellText;
    TCellColorEvent OnGetCellColor;

protected:
    void Paint() override;

private:
    int32_t m_colCount = 0;
    int32_t m_rowCount = 0;
    int32_t m_fixedCols = 0;
    int32_t m_fixedRows = 0;
    QColor m_cellColor;
    QColor m_fixedColor;
    int32_t m_defaultColWidth = 100;
    int32_t m_defaultRowHeight = 20;
    TCellAlignments m_defaultCellAlign;
    QMargins m_cellMargin{2, 2, 2, 2};
    TVeltIntArray m_colWidths;
    TVeltIntArray m_rowHeights;
    TVeltStringTable m_cells;
    TVeltAlignTable m_aligns;
};
