/*
 * Builds the night-dip page as one column of caption bar, table grid, second caption bar and chart
 * copy. The window drives it through RefreshStep: one step refills the table from the card,
 * another copies the curves of the trend page. A refill, a show and a resize all end in the same
 * fitting pass, so the columns follow both the texts and the current page width.
 */
#include "PresNightDipPage.h"

#include "PresGridPaint.h"
#include "PresPageParts.h"
#include "PresTrendCopy.h"
#include "PressureViewFormUnit.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpstats/PresNightDip.h"
#include "charts/VornChart.h"

#include <QFontMetrics>
#include <QVBoxLayout>

namespace {
const TAnalysisTableStyle &NightDipStyle()
{
    static const TAnalysisTableStyle style = [] {
        TAnalysisTableStyle s;
        s.FixedColor = QColor(232, 192, 224);
        // Zero-based, so the first and the fourth column; the fourth is the one whose texts
        // PanelNightDownTableResize measures.
        s.NameColumns = {0, 3};
        return s;
    }();
    return style;
}
} // namespace

TPresNightDipPage::TPresNightDipPage(TPressureViewForm *form) : m_form(form)
{
    QVBoxLayout *layout = CreatePageLayout(this, QStringLiteral("Ночное снижение"));
    m_grid = CreateAnalysisGrid(this, QStringLiteral("StringGridNightDownTable"), TPresNightDipTable::ColCount,
                                TPresNightDipTable::RowCount, 100, NightDipStyle());
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_grid);
    layout->addWidget(CreatePageHeader(this, QStringLiteral("Тренды САД, ДАД")));
    m_trend = std::make_unique<TPresPressureTrendCopy>(this, QStringLiteral("ChartNight"));
    // The only item with a stretch factor, so the chart takes the height that the bars and the
    // table leave.
    layout->addWidget(m_trend->Chart, 1);
}

// Defined here because the header only forward-declares TPresPressureTrendCopy, and unique_ptr
// needs the complete type to delete it.
TPresNightDipPage::~TPresNightDipPage() = default;

void TPresNightDipPage::RefreshStep(TPresRefreshStep step, bool)
{
    if (step == prsNightDip)
        FillNightDipTable();
    else if (step == prsTrendCharts)
        m_trend->CopyFrom(*m_form->TrendPage());
}

void TPresNightDipPage::FillNightDipTable()
{
    // The cells are indexed row first, while SetCells takes the column first. The :: picks the
    // free function, which the member of the same name would otherwise hide.
    TPresNightDipTable table;
    ::FillNightDipTable(*m_form->Card(), table, m_form->PrintValues, m_form->ConclusionValues);
    for (int row = 0; row < TPresNightDipTable::RowCount; ++row)
        for (int col = 0; col < TPresNightDipTable::ColCount; ++col)
            m_grid->SetCells(col, row, table.Cells[row][col]);
    PanelNightDownTableResize();
}

// Column 3 gets the advance of its widest text plus 16 pixels, so 120 pixels of text ask for 136.
// The height is fitted last, after row 0 has been doubled.
void TPresNightDipPage::PanelNightDownTableResize()
{
    const QFontMetrics metrics(m_grid->font());
    int width = 0;
    for (int row = 0; row < m_grid->RowCount(); ++row)
        width = std::max(width, metrics.horizontalAdvance(m_grid->Cells(3, row)) + 16);
    m_grid->SetRowHeights(0, 2 * m_grid->DefaultRowHeight());
    for (int col = 0; col < 3; ++col)
        m_grid->SetColWidths(col, 160);
    FitGridColumns(m_grid, 3, width);
    FitGridHeight(m_grid);
}

void TPresNightDipPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    PanelNightDownTableResize();
}

void TPresNightDipPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    PanelNightDownTableResize();
}
