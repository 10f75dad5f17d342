/*
 * Writes a caption into the top right corner of a chart's plot, even where the axes cover only
 * part of it. The corner is worked out in axis units from the chart's time and value axes, then
 * turned into pixels through the axes the caller chose.
 */
#include "ChartCaptions.h"

#include "ChartSeries.h"
#include "ChartText.h"
#include "VornChart.h"

#include <QPainter>

namespace {

void PaintCaptionAt(QPainter &p, const TVornChart &chart, const QCPAxis *keyAxis, const QCPAxis *valueAxis,
                    const QString &text)
{
    const QCPAxis *b = chart.TimeAxis(), *l = chart.ValueAxis();
    const double bMin = chart.AxisMinimum(b), bMax = chart.AxisMaximum(b);
    const double lMin = chart.AxisMinimum(l), lMax = chart.AxisMaximum(l);
    const double bSpan = chart.AxisEnd(b) - chart.AxisStart(b), lSpan = chart.AxisEnd(l) - chart.AxisStart(l);
    if (bSpan <= 0 || lSpan <= 0)
        return;
    // Extends the axis scale to the plot's edge: an axis of 0 to 24 occupying 0 to 80 percent
    // gives 24 + 20 * 24 / 80 = 30.
    const double x = bMax + (100 - chart.AxisEnd(b)) * (bMax - bMin) / bSpan;
    const double y = lMax + chart.AxisStart(l) * (lMax - lMin) / lSpan;
    p.save();
    // In the chart's label font: a chart drawn for print sizes it for print.
    p.setFont(chart.ValueAxis()->tickLabelFont());
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    const int px = int(keyAxis->coordToPixel(x)), py = int(valueAxis->coordToPixel(y));
    // The width is measured after the font is set, so the text ends exactly at the corner.
    ChartText::DrawTopLeft(p, px - ChartText::TextWidth(p, text), py, text);
    p.restore();
}

} // namespace

void PaintChartCaptions(QPainter &p, const TVornChart &chart, const TChartSeries &series, const QString &text)
{
    PaintCaptionAt(p, chart, series.keyAxis(), series.valueAxis(), text);
}

void PaintChartCaptions(QPainter &p, const TVornChart &chart, const QString &text)
{
    PaintCaptionAt(p, chart, chart.TimeAxis(), chart.ValueAxis(), text);
}
