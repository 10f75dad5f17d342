/*
 * Fits daily rhythm curves to the measured pressures and heart rate and shows them as a table and
 * two charts. The page does not prepare the points itself: after the prsTrendCharts step
 * FillCosinorView copies the series and axes of the trend page, hands the points to
 * BuildCosinorView and loads the table and curves it returns. Pressures go on ChartCos and the
 * heart rate on ChartCosHr, while a single legend on ChartCos names them all. Data run in the
 * order systolic, mean, diastolic, heart rate throughout.
 */
#include "PresCosinorPage.h"

#include "PresGridPaint.h"
#include "PresPageParts.h"
#include "PresTrendChartPage.h"
#include "PresTrendCopy.h"
#include "PresTrendPainters.h"
#include "PressureViewFormUnit.h"
#include "Common/StringGridUnit.h"
#include "bpdata/PresCardDocument.h"
#include "bpstats/PresCosinorView.h"
#include "charts/ChartSeries.h"
#include "charts/ChartText.h"
#include "charts/VornChart.h"

#include <QVBoxLayout>

using namespace PresTrendLook;

namespace {

// Indexed like the arrays in FillCosinorView, so a new order here must be followed there.
const QColor kCurveColors[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(128, 0, 0)};

const TAnalysisTableStyle &CosinorStyle()
{
    static const TAnalysisTableStyle style = [] {
        TAnalysisTableStyle s;
        s.FixedColor = QColor(232, 192, 224);
        return s;
    }();
    return style;
}

// The width tells the two models apart, as both use the parameter's colour: 2 for the 24-hour
// curve, 1 for the one with the 12-hour part.
TChartLineSeries *CosCurve(TVornChart *chart, const QColor &color, int width, const QString &title)
{
    auto *s = new TChartLineSeries(chart->TimeAxis(), chart->ValueAxis());
    s->SetSeriesColor(color);
    s->SetLinePen(Qt::SolidLine, width);
    s->setName(title);
    return s;
}

// Measured values are separate marks with no line between them. The outline carries the
// parameter's colour, since the fill is white.
TChartLineSeries *CosPoints(TVornChart *chart, const QColor &outline)
{
    auto *s = new TChartLineSeries(chart->TimeAxis(), chart->ValueAxis());
    s->SetSeriesColor(Qt::white);
    s->SetLineVisible(false);
    s->SetPointer(cpSquare, 2, outline);
    return s;
}

// Takes over just the coordinates, which is all the fit needs; the colours stay with the series.
TCosinorPoints PointsOf(const TChartLineSeries &s)
{
    TCosinorPoints v;
    for (const auto &p : s.Points())
        v.emplace_back(p.X, p.Y);
    return v;
}

// Appends to whatever the series holds, so the caller has to clear it beforehand, as
// FillCosinorView does at its start.
void Load(TChartLineSeries *s, const std::vector<QPointF> &curve, const QColor &color)
{
    for (const QPointF &p : curve)
        s->AddXY(p.x(), p.y(), color);
}

} // namespace

TPresCosinorPage::TPresCosinorPage(TPressureViewForm *form) : m_form(form)
{
    QVBoxLayout *layout = CreatePageLayout(this, QStringLiteral("Хронобиологический анализ (косинорный метод)"));
    m_grid = CreateAnalysisGrid(this, QStringLiteral("StringGridCosinor"), TPresCosinorTable::ColCount,
                                TPresCosinorTable::RowCount, 100, CosinorStyle());
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_grid);
    layout->addWidget(CreatePageHeader(this, QStringLiteral("Тренды САД, ДАД, ЧП")));
    CreateChartCos();
    CreateChartCosHr();
    layout->addWidget(ChartCos, 3);
    layout->addWidget(ChartCosHr, 2);
}

void TPresCosinorPage::CreateChartCos()
{
    ChartCos = TrendChart(this, 10);
    ChartCos->setObjectName(QStringLiteral("ChartCos"));
    // Room above the plot area for the painted legend.
    ChartCos->axisRect()->setMinimumMargins(QMargins(0, 24, 0, 0));
    ChartCos->setMinimumHeight(160);
    SeriesCosSadHyper = LimitLine(ChartCos, Qt::black);
    SeriesCosDadHyper = LimitLine(ChartCos, Qt::black);
    SeriesCosSadHypo = LimitLine(ChartCos, Qt::black);
    SeriesCosDadHypo = LimitLine(ChartCos, Qt::black);
    SeriesCosSad24 = CosCurve(ChartCos, kCurveColors[0], 2, QString());
    SeriesCosSrad24 = CosCurve(ChartCos, kCurveColors[1], 2, QString());
    SeriesCosDad24 = CosCurve(ChartCos, kCurveColors[2], 2, QString());
    // The two Stub series get no points. They stand in for the heart rate curves of the other
    // chart, so that the legend on this one can take their title, colour and visibility from a
    // series like the rest.
    SeriesCosHr24Stub = CosCurve(ChartCos, kCurveColors[3], 2, QString());
    SeriesCosSad24x12 = CosCurve(ChartCos, kCurveColors[0], 1, QString());
    SeriesCosSrad24x12 = CosCurve(ChartCos, kCurveColors[1], 1, QString());
    SeriesCosDad24x12 = CosCurve(ChartCos, kCurveColors[2], 1, QString());
    SeriesCosHr24x12Stub = CosCurve(ChartCos, kCurveColors[3], 1, QString());
    SeriesCosBad = Marks(ChartCos, QColor(192, 0, 0), QColor(128, 0, 0));
    SeriesCosDrop = Marks(ChartCos, QColor(64, 64, 255), QColor(0, 0, 255));
    SeriesCosDadPoints = CosPoints(ChartCos, QColor(0, 0, 255));
    SeriesCosSradPoints = CosPoints(ChartCos, QColor(0, 255, 0));
    SeriesCosSadPoints = CosPoints(ChartCos, QColor(255, 0, 0));
    SeriesCosDays = Arrows(ChartCos, Qt::black, Qt::DotLine);
    // The labels and the legend are painted over the finished chart, so they are made anew at each
    // drawing from what the series hold then.
    ChartCos->OnAfterDraw = [this](QCPPainter *p) { ChartCosAfterDraw(p); };
}

void TPresCosinorPage::CreateChartCosHr()
{
    ChartCosHr = TrendChart(this, 5);
    ChartCosHr->setObjectName(QStringLiteral("ChartCosHr"));
    // These two curves stay without a title; the heart rate's titles go to the Stub series on
    // ChartCos.
    SeriesCosHr24 = CosCurve(ChartCosHr, kCurveColors[3], 2, QString());
    SeriesCosHr24x12 = CosCurve(ChartCosHr, kCurveColors[3], 1, QString());
    SeriesCosHrDays = Arrows(ChartCosHr, Qt::black, Qt::DotLine);
    SeriesCosHrPoints = CosPoints(ChartCosHr, QColor(128, 0, 0));
    ChartCosHr->OnAfterDraw = [this](QCPPainter *p) { PaintHrChartLabels(*p, *ChartCosHr, *SeriesCosHrPoints); };
}

void TPresCosinorPage::RefreshStep(TPresRefreshStep step, bool)
{
    // The trend charts are rebuilt just before this step; the page copies them.
    if (step == prsTrendCharts)
        FillCosinorView(*m_form->Card(), *m_form->TrendPage());
}

// The order of the steps matters: curves are emptied, points and axes copied, the range taken from
// the copied axes, and then the fit is made from the copied points. Calling it before the trend
// page has been rebuilt would fit the previous data.
void TPresCosinorPage::FillCosinorView(const TPresExam &exam, const TPresTrendChartPage &t)
{
    // All curves are emptied even when no new ones follow, so an exam that cannot be fitted does
    // not keep the curves of the one before.
    for (TChartLineSeries *s : {SeriesCosSad24, SeriesCosSad24x12, SeriesCosSrad24, SeriesCosSrad24x12,
                                SeriesCosDad24, SeriesCosDad24x12, SeriesCosHr24Stub, SeriesCosHr24x12Stub,
                                SeriesCosHr24, SeriesCosHr24x12})
        s->Clear();
    SeriesCosSadPoints->CopyFrom(*t.SeriesExamSad);
    SeriesCosSradPoints->CopyFrom(*t.SeriesExamSrad);
    SeriesCosDadPoints->CopyFrom(*t.SeriesExamDad);
    SeriesCosBad->CopyFrom(*t.SeriesExamBad);
    SeriesCosDrop->CopyFrom(*t.SeriesExamDrop);
    SeriesCosDays->CopyFrom(*t.SeriesExamDays);
    SeriesCosSadHyper->CopyFrom(*t.SeriesExamSadHyper);
    SeriesCosSadHypo->CopyFrom(*t.SeriesExamSadHypo);
    SeriesCosDadHyper->CopyFrom(*t.SeriesExamDadHyper);
    SeriesCosDadHypo->CopyFrom(*t.SeriesExamDadHypo);
    // Must come before WidenedRange, which reads the limits of ChartCos.
    CopyAxes(ChartCos, t.ChartExam);
    SeriesCosHrPoints->CopyFrom(*t.SeriesHrGraph);
    // Measured points show as white squares inside their curve's outline.
    for (TChartLineSeries *s : {SeriesCosSadPoints, SeriesCosSradPoints, SeriesCosDadPoints, SeriesCosHrPoints})
        s->SetAllColors(Qt::white);
    // Copied after the recolouring above, so the day marks keep the colours they have on the trend
    // page.
    SeriesCosHrDays->CopyFrom(*t.SeriesHrDays);
    CopyAxes(ChartCosHr, t.ChartHr);

    // The curves run across the whole plot, not only the axis range.
    double from = 0, to = 0;
    // Extends the axis limits by the share of the plot lying outside the axis, and gives the range
    // in from and to. The heart rate curves use this same range, although they are drawn on the
    // other chart.
    TVornChart::WidenedRange(ChartCos->AxisMinimum(ChartCos->TimeAxis()), ChartCos->AxisMaximum(ChartCos->TimeAxis()),
                             ChartCos->AxisStart(ChartCos->TimeAxis()), ChartCos->AxisEnd(ChartCos->TimeAxis()),
                             from, to);
    const TCosinorPoints points[4] = {PointsOf(*SeriesCosSadPoints), PointsOf(*SeriesCosSradPoints),
                                      PointsOf(*SeriesCosDadPoints), PointsOf(*SeriesCosHrPoints)};
    TPresCosinorView view;
    BuildCosinorView(exam, points, from, to, view);
    // The table is written whether or not the fit succeeded; only the curves depend on
    // view.Fitted.
    for (int row = 0; row < TPresCosinorTable::RowCount; ++row)
        for (int col = 0; col < TPresCosinorTable::ColCount; ++col)
            m_grid->SetCells(col, row, view.Table.Cells[row][col]);
    if (view.Fitted) {
        TChartLineSeries *const curves24[4] = {SeriesCosSad24, SeriesCosSrad24, SeriesCosDad24, SeriesCosHr24};
        TChartLineSeries *const curves24x12[4] = {SeriesCosSad24x12, SeriesCosSrad24x12, SeriesCosDad24x12,
                                                  SeriesCosHr24x12};
        // The legend arrays differ from the curve arrays in the last element alone, where the Stub
        // takes the place of the heart rate curve.
        TChartLineSeries *const legend24[4] = {SeriesCosSad24, SeriesCosSrad24, SeriesCosDad24, SeriesCosHr24Stub};
        TChartLineSeries *const legend24x12[4] = {SeriesCosSad24x12, SeriesCosSrad24x12, SeriesCosDad24x12,
                                                  SeriesCosHr24x12Stub};
        static const char *const kNames[4] = {"САД", "СрАД", "ДАД", "ЧП"};
        // With method 0 the 24+12-hour curves are still loaded but hidden.
        const bool with12 = exam.AnalyseParams.CosinorMethod != 0;
        for (int i = 0; i < 4; ++i) {
            legend24[i]->setName(QString::fromUtf8(kNames[i]) + QStringLiteral(" 24ч"));
            Load(curves24[i], view.Curves24[i], kCurveColors[i]);
            legend24x12[i]->setName(QString::fromUtf8(kNames[i]) + QStringLiteral(" 24+12ч"));
            // For the three pressures this is the same series as curves24x12[i]; for the heart
            // rate it is the Stub, so both calls are needed to hide the curve and its legend entry
            // together.
            legend24x12[i]->setVisible(with12);
            curves24x12[i]->setVisible(with12);
            Load(curves24x12[i], view.Curves24x12[i], kCurveColors[i]);
        }
    }
    for (TVornChart *c : {ChartCos, ChartCosHr})
        if (c->isVisible())
            c->replot();
}

void TPresCosinorPage::ChartCosAfterDraw(QCPPainter *painter)
{
    PaintPressureChartLabels(*painter, *ChartCos, *SeriesCosSradPoints, *SeriesCosDays, true);
    // The legend names every curve that has a title and is shown, the heart
    // rate's too although its curves sit on the chart below.
    std::vector<ChartText::TLegendEntry> entries;
    // The series start with empty titles and get them at the first successful fit, so until then
    // the legend has no entries. The list puts the four 24-hour curves first, then the four with
    // the 12-hour part.
    for (TChartLineSeries *s : {SeriesCosSad24, SeriesCosSrad24, SeriesCosDad24, SeriesCosHr24Stub,
                                SeriesCosSad24x12, SeriesCosSrad24x12, SeriesCosDad24x12, SeriesCosHr24x12Stub})
        if (s->visible() && !s->name().isEmpty())
            entries.push_back({s->name(), s->SeriesColor()});
    const QRect plot = ChartCos->PlotRect();
    QFont f = ChartCos->font();
    f.setPointSize(8);
    painter->setFont(f);
    // The box runs from y = 4 to 19 and so fits in the margin of 24 pixels that CreateChartCos
    // reserves above the plot.
    ChartText::DrawBoxLegend(*painter, QRect(QPoint(plot.left(), 4), QPoint(plot.right(), 19)), entries);
}

// Makes the header row half as high again as the others, in whole pixels: a default of 21 gives
// 31. Column 0 keeps a fixed 160 for the captions, and the fitting of columns starts at column 1.
void TPresCosinorPage::PanelCosinorTableResize()
{
    m_grid->SetRowHeights(0, m_grid->DefaultRowHeight() * 3 / 2);
    m_grid->SetColWidths(0, 160);
    FitGridColumns(m_grid, 1, 0);
    FitGridHeight(m_grid);
}

// The table is fitted at each showing too, as a page can appear without a resize; the charts need
// nothing here, since the page's layout sizes them.
void TPresCosinorPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    PanelCosinorTableResize();
}

void TPresCosinorPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    PanelCosinorTableResize();
}
