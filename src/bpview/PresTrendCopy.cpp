/*
 * Builds the pressure and heart-rate charts of the analysis pages and fills them from the results
 * page's charts. Each constructor makes a chart and its empty series once. After that, CopyFrom
 * only replaces the series data and the axis ranges, so it can run on each refresh. The label
 * painters hang on the chart's after-draw callback and read the series at draw time, so they
 * follow the latest copy. That callback holds `this`, so a copy object must stay at its address
 * for as long as its chart can draw.
 */
#include "PresTrendCopy.h"

#include "PresTrendChartPage.h"
#include "PresTrendData.h"
#include "PresTrendPainters.h"
#include "charts/ChartSeries.h"
#include "charts/VornChart.h"

namespace PresTrendLook {

TChartLineSeries *Curve(TVornChart *chart, const QColor &color)
{
    auto *s = new TChartLineSeries(chart->TimeAxis(), chart->ValueAxis());
    s->SetSeriesColor(color);
    s->SetPointer(cpSquare, 1);
    return s;
}

TChartLineSeries *Marks(TVornChart *chart, const QColor &color, const QColor &outline)
{
    // With the line left on, marks that share one height would be joined into a horizontal stroke
    // across the chart.
    auto *s = new TChartLineSeries(chart->TimeAxis(), chart->ValueAxis());
    s->SetSeriesColor(color);
    s->SetLineVisible(false);
    s->SetPointer(cpDiamond, 2, outline);
    return s;
}

TChartLineSeries *LimitLine(TVornChart *chart, const QColor &color)
{
    // No step mode is set here. The vertical edges come from the data, which holds two points at
    // each minute where the limit changes.
    auto *s = new TChartLineSeries(chart->TimeAxis(), chart->ValueAxis());
    s->SetSeriesColor(color);
    s->SetLinePen(Qt::DotLine);
    return s;
}

TChartArrowSeries *Arrows(TVornChart *chart, const QColor &color, Qt::PenStyle style, int width)
{
    auto *s = new TChartArrowSeries(chart->TimeAxis(), chart->ValueAxis());
    s->SetSeriesColor(color);
    s->SetPen(style, width);
    s->SetHeadSize(1);
    return s;
}

TVornChart *TrendChart(QWidget *parent, double valueIncrement)
{
    auto *chart = new TVornChart(parent);
    chart->SetAxisShare(chart->TimeAxis(), kTrendAxisStart, kTrendAxisEnd);
    chart->SetAxisShare(chart->ValueAxis(), kTrendAxisStart, kTrendAxisEnd);
    // Times count in days, so 1/48 is half an hour.
    chart->SetTimeAxis(chart->TimeAxis(), 1.0 / 48);
    chart->SetValueIncrement(chart->ValueAxis(), valueIncrement);
    // Fixed side margins keep the time axes of the stacked charts aligned
    // whatever their value labels measure.
    chart->axisRect()->setAutoMargins(QCP::msTop | QCP::msBottom);
    // The zeros for top and bottom have no lasting effect: those sides are automatic and get their
    // size from the layout.
    chart->axisRect()->setMargins(QMargins(40, 0, 24, 0));
    chart->setMinimumHeight(80);
    return chart;
}

void CopyAxes(TVornChart *target, const TVornChart *source)
{
    target->SetTimeAxisFormat(target->TimeAxis(), QStringLiteral("hh:mm"));
    // The ranges are read as they stand, so the source chart must already be filled for this
    // refresh; otherwise the previous ranges are copied.
    target->SetAxisLimits(target->ValueAxis(), source->AxisMinimum(source->ValueAxis()),
                          source->AxisMaximum(source->ValueAxis()));
    target->SetAxisLimits(target->TimeAxis(), source->AxisMinimum(source->TimeAxis()),
                          source->AxisMaximum(source->TimeAxis()));
}

} // namespace PresTrendLook

using namespace PresTrendLook;

TPresPressureTrendCopy::TPresPressureTrendCopy(QWidget *parent, const QString &name,
                                               const std::function<void(TVornChart *)> &beforeSeries)
{
    Chart = TrendChart(parent, 10);
    Chart->setObjectName(name);
    Chart->setMinimumHeight(120);
    // The hook is empty by default, and calling an empty std::function throws. It runs after the
    // chart exists but before the first series is made, which puts its series at the bottom.
    if (beforeSeries)
        beforeSeries(Chart);
    // The results page's drawing order: marks under the curves.
    Days = Arrows(Chart, Qt::black, Qt::DotLine);
    Link = Arrows(Chart, QColor(192, 192, 192), Qt::SolidLine);
    SadHyper = LimitLine(Chart, QColor(255, 0, 0));
    SadHypo = LimitLine(Chart, QColor(255, 0, 0));
    DadHyper = LimitLine(Chart, QColor(0, 0, 255));
    DadHypo = LimitLine(Chart, QColor(0, 0, 255));
    Sad = Curve(Chart, QColor(240, 0, 0));
    Srad = Curve(Chart, QColor(0, 192, 0));
    Dad = Curve(Chart, QColor(0, 0, 255));
    Bad = Marks(Chart, QColor(192, 0, 0), QColor(128, 0, 0));
    Drop = Marks(Chart, QColor(64, 64, 255), QColor(0, 0, 255));
    // Srad only lends its axes for the conversion to pixels, while Days gives the label positions.
    Chart->OnAfterDraw = [this](QCPPainter *p) { PaintPressureChartLabels(*p, *Chart, *Srad, *Days, true); };
}

void TPresPressureTrendCopy::CopyFrom(const TPresTrendChartPage &t)
{
    Sad->CopyFrom(*t.SeriesExamSad);
    Srad->CopyFrom(*t.SeriesExamSrad);
    Dad->CopyFrom(*t.SeriesExamDad);
    Bad->CopyFrom(*t.SeriesExamBad);
    Drop->CopyFrom(*t.SeriesExamDrop);
    Days->CopyFrom(*t.SeriesExamDays);
    Link->CopyFrom(*t.SeriesExamLink);
    SadHyper->CopyFrom(*t.SeriesExamSadHyper);
    SadHypo->CopyFrom(*t.SeriesExamSadHypo);
    DadHyper->CopyFrom(*t.SeriesExamDadHyper);
    DadHypo->CopyFrom(*t.SeriesExamDadHypo);
    CopyAxes(Chart, t.ChartExam);
    // A hidden chart takes the new data and axes but is not redrawn here.
    if (Chart->isVisible())
        Chart->replot();
}

TPresHrTrendCopy::TPresHrTrendCopy(QWidget *parent, const QString &name,
                                   const std::function<void(TVornChart *)> &beforeSeries)
{
    Chart = TrendChart(parent, 5);
    Chart->setObjectName(name);
    Chart->setMinimumHeight(60);
    if (beforeSeries)
        beforeSeries(Chart);
    Days = Arrows(Chart, Qt::black, Qt::DotLine);
    Graph = Curve(Chart, QColor(128, 0, 0));
    // The day marks are drawn by their series without numbers, so Days is not handed to the
    // painter.
    Chart->OnAfterDraw = [this](QCPPainter *p) { PaintHrChartLabels(*p, *Chart, *Graph); };
}

void TPresHrTrendCopy::CopyFrom(const TPresTrendChartPage &t)
{
    Graph->CopyFrom(*t.SeriesHrGraph);
    Days->CopyFrom(*t.SeriesHrDays);
    CopyAxes(Chart, t.ChartHr);
    if (Chart->isVisible())
        Chart->replot();
}
