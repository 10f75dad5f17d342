#pragma once
// Text and marks painted over the pressure and heart-rate trend charts after
// they have drawn themselves: a day label at every day mark, the axis titles,
// and the plot rectangle both are placed in. Every trend chart of the window
// (the results page and the analysis pages) paints through these.
#include <QRect>

class QPainter;
class TVornChart;
class TChartSeries;
class TChartArrowSeries;

// The whole plot area in chart pixels (right and bottom exclusive), found by
// widening the reference series' axes from their share to the full area.
QRect TrendPlotRect(const TVornChart &chart, const TChartSeries &reference);

// Day labels ("1 сутки" ...) left of each mark of `days`, a small square on
// each mark, and with `withTitles` "АД," / "мм рт.ст." and "Время".
void PaintPressureChartLabels(QPainter &p, const TVornChart &chart, const TChartSeries &reference,
                              const TChartArrowSeries &days, bool withTitles);
// "Пульс," / "уд/мин" and "Время"; heart-rate charts carry no day labels.
void PaintHrChartLabels(QPainter &p, const TVornChart &chart, const TChartSeries &reference);
