/*
 * Fills a string grid with the statistics of the exam and fits its columns to the page.
 * RefreshStep reacts to the statistics step alone; the table is then computed afresh from the card
 * and copied cell by cell. Widths are handled separately, when the grid resizes or the page is
 * shown.
 */
#include "PresStatisticPage.h"

#include "PresGridPaint.h"
#include "PresPageParts.h"
#include "PressureViewFormUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"

#include <QFontMetrics>
#include <QVBoxLayout>

namespace {
const TAnalysisTableStyle &StatisticStyle()
{
    // Built on the first call and then shared, since the style is asked for with every painted
    // cell.
    static const TAnalysisTableStyle style = [] {
        TAnalysisTableStyle s;
        s.FixedColor = QColor(232, 192, 224);
        // Bands of six rows start at row 2: rows 2 to 7 are light, 8 to 13 are not, 14 to 19 are
        // light again. Row 10, for instance, gives (8 % 12) / 6 = 1.
        s.LightBand = [](int row) { return row >= 2 && ((row - 2) % 12) / 6 == 0; };
        s.Highlight = true;
        return s;
    }();
    return style;
}
constexpr int kMinValueColumnWidth = 150;
} // namespace

TPresStatisticPage::TPresStatisticPage(TPressureViewForm *form) : m_form(form)
{
    QVBoxLayout *layout = CreatePageLayout(this, QStringLiteral("Показатели АД"));
    m_grid = new TStringGrid(this);
    m_grid->setObjectName(QStringLiteral("StringGridStatisticTable"));
    m_grid->setFont(MakeVornFont(QStringLiteral("MS Sans Serif"), 0, 11));
    m_grid->SetDefaultColWidth(160);
    m_grid->SetDefaultRowHeight(16);
    m_grid->SetColCount(TPresStatTable::ColCount);
    m_grid->SetRowCount(TPresStatTable::RowCount);
    m_grid->SetFixedRows(1);
    m_grid->OnDrawCell = [](TStringGrid *grid, QPainter &canvas, int col, int row, const QRect &rect,
                            TGridDrawState state) {
        PaintAnalysisCell(grid, canvas, col, row, rect, state, StatisticStyle());
    };
    m_grid->OnResize = [this](TStringGrid *) { PanelStatisticTableResize(); };
    layout->addWidget(m_grid);
}

void TPresStatisticPage::RefreshStep(TPresRefreshStep step, bool)
{
    if (step == prsStatisticTable)
        FillStatisticTable();
}

void TPresStatisticPage::FillStatisticTable()
{
    // The `::` in the call below picks the free function; the bare name would find this method,
    // which takes no arguments.
    TPresStatTable table;
    ::FillStatisticTable(*m_form->Card(), table, m_form->PrintValues, m_form->ConclusionValues);
    m_grid->SetRowCount(TPresStatTable::RowCount);
    for (int row = 0; row < TPresStatTable::RowCount; ++row)
        for (int col = 0; col < TPresStatTable::ColCount; ++col)
            m_grid->SetCells(col, row, table.Cells[row][col]);
}

void TPresStatisticPage::PanelStatisticTableResize()
{
    const QFontMetrics metrics(m_grid->font());
    int width = 0;
    // Column 0 fits its longest text plus 16 pixels, so a text of 180 pixels gives a width of 196.
    for (int row = 0; row < m_grid->RowCount(); ++row)
        width = std::max(width, metrics.horizontalAdvance(m_grid->Cells(0, row)) + 16);
    m_grid->SetRowHeights(0, 2 * m_grid->DefaultRowHeight());
    m_grid->SetColWidths(0, width);
    // The fit starts at column 1, so column 0 keeps the width just measured.
    FitGridColumns(m_grid, 1, kMinValueColumnWidth);
}

void TPresStatisticPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // FillStatisticTable does not set widths itself, so texts filled in meanwhile are measured
    // here.
    PanelStatisticTableResize();
}
