/*
 * Shows the white-coat table above copies of the pressure and heart-rate trends, with the clinic
 * intervals as coloured bands. The page works at two refresh steps: prsWhiteCoat fills the table
 * and the bands, and the later prsTrendCharts copies curves and axes from the trend page. The
 * bands belong to this page and not to the trend copies, so copying the trends does not replace
 * them.
 */
#include "PresWhiteCoatPage.h"

#include "PresGridPaint.h"
#include "PresPageParts.h"
#include "PresTrendCopy.h"
#include "PressureViewFormUnit.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpstats/PresWhiteCoat.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

#include <QFontMetrics>
#include <QVBoxLayout>

namespace {

// 80 % transparent: the curves stay readable through the bands.
const int kBandAlpha = 51;
const QColor kFirstColor(0, 128, 0, kBandAlpha);
const QColor kLastColor(0, 0, 128, kBandAlpha);

} // namespace

TPresWhiteCoatPage::TPresWhiteCoatPage(TPressureViewForm *form) : m_form(form)
{
    QVBoxLayout *layout = CreatePageLayout(this, QStringLiteral("Феномен \"Белого халата\""));
    m_grid = CreateAnalysisGrid(this, QStringLiteral("StringGridWhiteDressTable"), TPresWhiteCoatTable::ColCount,
                                TPresWhiteCoatTable::RowCount, 100, IntervalTableStyle());
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_grid);
    layout->addWidget(CreatePageHeader(this, QStringLiteral("Тренды САД, ДАД, ЧП")));
    // The hook runs inside the copy's constructor, when m_trend is still null, so it must use the
    // chart it is given. Creating the bands here keeps them under the curves.
    m_trend = std::make_unique<TPresPressureTrendCopy>(this, QStringLiteral("ChartWhiteDress"), [this](TVornChart *c) {
        SeriesWhiteDressInt1 = new TChartBandSeries(c->TimeAxis(), c->ValueAxis());
        SeriesWhiteDressInt2 = new TChartBandSeries(c->TimeAxis(), c->ValueAxis());
    });
    m_hr = std::make_unique<TPresHrTrendCopy>(this, QStringLiteral("ChartWhiteDressHr"), [this](TVornChart *c) {
        SeriesWhiteDressHrInt1 = new TChartBandSeries(c->TimeAxis(), c->ValueAxis());
        SeriesWhiteDressHrInt2 = new TChartBandSeries(c->TimeAxis(), c->ValueAxis());
    });
    // Heart rate takes 40 % of the charts' height.
    layout->addWidget(m_trend->Chart, 3);
    layout->addWidget(m_hr->Chart, 2);
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
TPresWhiteCoatPage::~TPresWhiteCoatPage() = default;

void TPresWhiteCoatPage::RefreshStep(TPresRefreshStep step, bool)
{
    if (step == prsWhiteCoat)
        FillWhiteCoatTable();
    else if (step == prsTrendCharts) {
        // Both copies read the trend page, so it must have been refilled before this page is asked
        // at the same step.
        m_trend->CopyFrom(*m_form->TrendPage());
        m_hr->CopyFrom(*m_form->TrendPage());
    }
}

void TPresWhiteCoatPage::FillWhiteCoatTable()
{
    TPresWhiteCoatTable table;
    // The leading :: picks the free function that computes the table; the bare name would find
    // this method.
    const TPresWhiteCoatIntervals w = ::FillWhiteCoatTable(*m_form->Card(), table);
    for (int row = 0; row < TPresWhiteCoatTable::RowCount; ++row)
        for (int col = 0; col < TPresWhiteCoatTable::ColCount; ++col)
            m_grid->SetCells(col, row, table.Cells[row][col]);
    // Without any measurement the bands go too: none may outlive its exam.
    for (TChartBandSeries *s : {SeriesWhiteDressInt1, SeriesWhiteDressInt2, SeriesWhiteDressHrInt1,
                                SeriesWhiteDressHrInt2})
        s->Clear();
    if (w.Valid && w.FirstUsed) {
        // The band reaches far beyond ordinary pressure and pulse values, so it fills the chart's
        // height, and the same band can be copied to the heart-rate chart unchanged.
        SeriesWhiteDressInt1->AddBand(w.T1, w.P, -1000, 1000, kFirstColor);
        SeriesWhiteDressHrInt1->CopyFrom(*SeriesWhiteDressInt1);
    }
    if (w.Valid && w.LastUsed) {
        SeriesWhiteDressInt2->AddBand(w.R, w.T2, -1000, 1000, kLastColor);
        SeriesWhiteDressHrInt2->CopyFrom(*SeriesWhiteDressInt2);
    }
    // The curves are copied only at a later step, so this redraw shows the new bands at once over
    // the axes of the last copy.
    for (TVornChart *c : {m_trend->Chart, m_hr->Chart})
        if (c->isVisible())
            c->replot();
    // The cell texts have changed, so the table is fitted again.
    PanelWhiteDresResize();
}

void TPresWhiteCoatPage::PanelWhiteDresResize()
{
    FitIntervalTable(m_grid, 3);
}

// Showing a page again need not bring a resize event, so the table is fitted here as well.
void TPresWhiteCoatPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    PanelWhiteDresResize();
}

void TPresWhiteCoatPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    PanelWhiteDresResize();
}
