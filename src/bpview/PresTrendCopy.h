#pragma once
// Trend charts of the analysis pages: the look every trend chart of the
// window shares (series makers and the chart itself), and a pressure chart
// that shows a copy of the results page's pressure trend (curves, link marks,
// failed and excluded marks, limit lines, day marks) with both axes' ranges.
#include <QColor>
#include <QWidget>
#include <functional>

class QCPPainter;
class TVornChart;
class TChartLineSeries;
class TChartArrowSeries;
class TPresTrendChartPage;

namespace PresTrendLook {
// A curve of points joined by lines, small square pointers.
TChartLineSeries *Curve(TVornChart *chart, const QColor &color);
// Diamond marks without a line.
TChartLineSeries *Marks(TVornChart *chart, const QColor &color, const QColor &outline);
// A dotted step line.
TChartLineSeries *LimitLine(TVornChart *chart, const QColor &color);
TChartArrowSeries *Arrows(TVornChart *chart, const QColor &color, Qt::PenStyle style, int width = 1);
// A chart with both axes over 2 % .. 98 % of the plot and a time axis in
// steps of 30 minutes.
TVornChart *TrendChart(QWidget *parent, double valueIncrement);
// Minimum and maximum of both axes taken from `source`; time labels "hh:mm".
void CopyAxes(TVornChart *target, const TVornChart *source);
} // namespace PresTrendLook

class TPresPressureTrendCopy {
public:
    // `beforeSeries` adds series that must draw under the copied ones.
    TPresPressureTrendCopy(QWidget *parent, const QString &name,
                           const std::function<void(TVornChart *)> &beforeSeries = {});

    // Replaces every copied series by the results page's and takes its axes.
    void CopyFrom(const TPresTrendChartPage &trend);

    TVornChart *Chart = nullptr;
    TChartLineSeries *Sad = nullptr, *Srad = nullptr, *Dad = nullptr, *Bad = nullptr, *Drop = nullptr;
    TChartLineSeries *SadHyper = nullptr, *SadHypo = nullptr, *DadHyper = nullptr, *DadHypo = nullptr;
    TChartArrowSeries *Days = nullptr, *Link = nullptr;
};

// A heart-rate chart showing a copy of the results page's heart-rate curve and
// day marks with both axes' ranges.
class TPresHrTrendCopy {
public:
    TPresHrTrendCopy(QWidget *parent, const QString &name,
                     const std::function<void(TVornChart *)> &beforeSeries = {});

    void CopyFrom(const TPresTrendChartPage &trend);

    TVornChart *Chart = nullptr;
    TChartLineSeries *Graph = nullptr;
    TChartArrowSeries *Days = nullptr;
};
