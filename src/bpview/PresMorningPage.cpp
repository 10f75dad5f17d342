/*
 * Shows the morning table above a copy of the pressure trends and marks on the trends the
 * intervals of the clicked table row. The table comes from a global function over the window's
 * card, the curves from the trend page, which must be refilled first. Layout runs in a fixed
 * order, as column widths decide the header's height and that decides the grid's height.
 */
#include "PresMorningPage.h"

#include "PresGridPaint.h"
#include "PresPageParts.h"
#include "PresTrendCopy.h"
#include "PressureViewFormUnit.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpstats/PresMorning.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

#include <QVBoxLayout>

namespace {

const QColor kFixedColor(232, 192, 224);
// The bands let 15 % of their colour through: the curves stay readable.
const int kBandAlpha = 38;

const TAnalysisTableStyle &MorningStyle()
{
    static const TAnalysisTableStyle style = [] {
        TAnalysisTableStyle s;
        s.FixedColor = kFixedColor;
        // Bands go in pairs of rows: 1 and 2 are light, 3 and 4 are not, 5 and 6 are light again.
        s.LightBand = [](int row) { return (row - 1) % 4 < 2; };
        s.Highlight = true;
        return s;
    }();
    return style;
}

} // namespace

TPresMorningPage::TPresMorningPage(TPressureViewForm *form) : m_form(form)
{
    QVBoxLayout *layout = CreatePageLayout(this, QStringLiteral("Утренняя динамика"));
    m_grid = CreateAnalysisGrid(this, QStringLiteral("StringGridMorningDynamic"), kMorningColCount, 3, 100,
                                MorningStyle());
    m_grid->OnClick = [this](TStringGrid *grid) { StringGridMorningDynamicSelectCell(grid->Row()); };
    layout->addWidget(m_grid);
    // The grid shows or hides its scroll bar after a refill has laid the
    // columns out (the scroll area does it later, from the event queue): the
    // columns follow whatever width its client area ends up with.
    m_grid->viewport()->installEventFilter(this);
    layout->addWidget(CreatePageHeader(this, QStringLiteral("Тренды САД, ДАД")));
    // The callback receives the chart as an argument because m_trend is not assigned until
    // make_unique returns.
    m_trend = std::make_unique<TPresPressureTrendCopy>(this, QStringLiteral("ChartMorning"), [this](TVornChart *c) {
        SeriesMorningInt1 = new TChartBandSeries(c->TimeAxis(), c->ValueAxis());
        SeriesMorningInt2 = new TChartBandSeries(c->TimeAxis(), c->ValueAxis());
    });
    layout->addWidget(m_trend->Chart, 1);
}

TPresMorningPage::~TPresMorningPage() = default;

void TPresMorningPage::RefreshStep(TPresRefreshStep step, bool)
{
    if (step == prsMorning)
        FillMorningTable();
    else if (step == prsTrendCharts)
        m_trend->CopyFrom(*m_form->TrendPage());
}

void TPresMorningPage::FillMorningTable()
{
    TStringMatrix cells;
    ::FillMorningTable(*m_form->Card(), cells, m_form->PrintValues);
    m_grid->SetRowCount(cells.GetRowCount());
    for (int row = 0; row < cells.GetRowCount(); ++row)
        for (int col = 0; col < kMorningColCount; ++col)
            m_grid->SetCells(col, row, cells.GetCell(row, col));
    PanelMorningDynamicTableResize();
}

void TPresMorningPage::PanelMorningDynamicTableResize()
{
    m_grid->SetColWidths(0, 160);
    // All rows show while they fit in half the page; a long exam scrolls.
    const int rows = m_grid->RowCount();
    FitColumns();
    FitGridHeight(m_grid);
    // At most half the page, but no less than 120: a page 700 high allows 350, one 200 high allows
    // 120. Grids of up to three rows are exempt.
    const int limit = std::max(height() / 2, 120);
    if (m_grid->height() > limit && rows > 3)
        m_grid->setFixedHeight(limit);
}

// Returns true only if the header's height changed, which tells eventFilter whether the grid's
// height must be fitted again. The header is at least 3.5 default rows high, so 20 gives 70.
bool TPresMorningPage::FitColumns()
{
    FitGridColumns(m_grid, 1, 0);
    // The headers' lines, broken to their columns, all show.
    const int header = std::max(m_grid->DefaultRowHeight() * 35 / 10, HeaderRowHeight(m_grid, MorningStyle(), 0));
    if (m_grid->RowHeights(0) == header)
        return false;
    m_grid->SetRowHeights(0, header);
    return true;
}

void TPresMorningPage::StringGridMorningDynamicSelectCell(int row)
{
    // Cleared first, so a row without a range leaves no old band behind.
    SeriesMorningInt1->Clear();
    SeriesMorningInt2->Clear();
    const TPresExam &exam = *m_form->Card();
    double from = 0, to = 0;
    // The span of -1000 to 1000 exceeds any pressure shown, so the band fills the plot's full
    // height.
    if (MorningBandRange(exam, row, 1, from, to))
        SeriesMorningInt1->AddBand(from, to, -1000, 1000, QColor(0, 128, 0, kBandAlpha));
    if (MorningBandRange(exam, row, 2, from, to))
        SeriesMorningInt2->AddBand(from, to, -1000, 1000, QColor(0, 0, 128, kBandAlpha));
    if (m_trend->Chart->isVisible())
        m_trend->Chart->replot();
}

void TPresMorningPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    PanelMorningDynamicTableResize();
}

void TPresMorningPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    PanelMorningDynamicTableResize();
}

bool TPresMorningPage::eventFilter(QObject *watched, QEvent *event)
{
    // Fitting the grid can resize the viewport again; the repeat ends once FitColumns finds the
    // header unchanged. The event is still passed on to the grid.
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize && FitColumns())
        PanelMorningDynamicTableResize();
    return QWidget::eventFilter(watched, event);
}
