#pragma once
// The caption a blood-pressure chart carries inside its plot: right-aligned
// at the top right corner of the chart's full plot area, black, 8 points.
// The screen histograms and every print chart draw it from their after-draw
// handlers.
#include <QString>

class QCPAxis;
class QPainter;
class TChartSeries;
class TVornChart;

// Places the corner through `series`' own axes.
void PaintChartCaptions(QPainter &p, const TVornChart &chart, const TChartSeries &series, const QString &text);
// The same for a series on the chart's time and value axes.
void PaintChartCaptions(QPainter &p, const TVornChart &chart, const QString &text);
