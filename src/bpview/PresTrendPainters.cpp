/*
 * Paints the labels over a trend chart that has already drawn itself. Both public painters find
 * the plot rectangle, clip to it, set the label font and then place text by its measured size.
 * They save the painter first and restore it at the end, so clip, font and pen do not leak into
 * later drawing.
 */
#include "PresTrendPainters.h"

#include "charts/ChartSeries.h"
#include "charts/ChartText.h"
#include "charts/VornChart.h"

#include <QPainter>
#include <cmath>

using ChartText::DrawTopLeft;
using ChartText::TextHeight;
using ChartText::TextWidth;

namespace {

// Not-a-number and infinity become 0, and the clamp keeps the rounded value within int.
int Px(double v)
{
    return std::isfinite(v) ? int(std::lround(std::clamp(v, -1.0e6, 1.0e6))) : 0;
}

// Must run before any text is measured through the painter, since positions depend on this font.
void SetLabelFont(QPainter &p, const TVornChart &chart)
{
    QFont f = chart.font();
    f.setPointSize(8);
    p.setFont(f);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
}

void PaintTitles(QPainter &p, const QRect &plot, const QString &first, const QString &second)
{
    const int left = plot.left(), top = plot.top();
    // Computed from the width because QRect::right() returns one pixel less.
    const int right = plot.left() + plot.width(), bottom = plot.top() + plot.height();
    DrawTopLeft(p, left + 4, top + 2, first);
    DrawTopLeft(p, left + 4, top + 2 + TextHeight(p, first), second);
    const QString time = QStringLiteral("Время");
    DrawTopLeft(p, right - TextWidth(p, time) - 4, bottom - TextHeight(p, time) - 2, time);
}

} // namespace

// The reference series serves only for its axes and pixel conversion; its points are not read, so
// it may be empty.
QRect TrendPlotRect(const TVornChart &chart, const TChartSeries &reference)
{
    const QCPAxis *keys = reference.keyAxis();
    const QCPAxis *values = reference.valueAxis();
    double leftTime = 0, rightTime = 0, bottomValue = 0, topValue = 0;
    TVornChart::WidenedRange(chart.AxisMinimum(keys), chart.AxisMaximum(keys), chart.AxisStart(keys),
                             chart.AxisEnd(keys), leftTime, rightTime);
    TVornChart::WidenedRange(chart.AxisMinimum(values), chart.AxisMaximum(values), chart.AxisStart(values),
                             chart.AxisEnd(values), bottomValue, topValue);
    const int left = Px(reference.KeyToPixel(leftTime)), right = Px(reference.KeyToPixel(rightTime));
    const int top = Px(reference.ValueToPixel(topValue)), bottom = Px(reference.ValueToPixel(bottomValue));
    return QRect(left, top, right - left, bottom - top);
}

void PaintPressureChartLabels(QPainter &p, const TVornChart &chart, const TChartSeries &reference,
                              const TChartArrowSeries &days, bool withTitles)
{
    const QRect plot = TrendPlotRect(chart, reference);
    p.save();
    p.setClipRect(plot);
    SetLabelFont(p, chart);
    const int top = plot.top();
    // The label number is the arrow's index plus one, so the arrows must be in time order starting
    // with the first full day. Each label sits left of its mark because the mark ends that day.
    for (int i = 0; i < days.Count(); ++i) {
        const QString text = QString::number(i + 1) + QStringLiteral(" сутки");
        const int x = Px(days.KeyToPixel(days.Arrow(i).X0));
        DrawTopLeft(p, x - TextWidth(p, text) - 4, top + 2, text);
    }
    const int h = TextHeight(p, QStringLiteral("1 сутки"));
    // A second pass, so that no later label covers a square. The rows c + 1 to c + 3 centre it on
    // the text, which starts two pixels below the top.
    for (int i = 0; i < days.Count(); ++i) {
        const int x = Px(days.KeyToPixel(days.Arrow(i).X0));
        const int c = top + h / 2;
        p.fillRect(QRect(x - 1, c + 1, 3, 3), Qt::black);
    }
    if (withTitles)
        PaintTitles(p, plot, QStringLiteral("АД,"), QStringLiteral("мм рт.ст."));
    p.restore();
}

void PaintHrChartLabels(QPainter &p, const TVornChart &chart, const TChartSeries &reference)
{
    const QRect plot = TrendPlotRect(chart, reference);
    p.save();
    p.setClipRect(plot);
    SetLabelFont(p, chart);
    PaintTitles(p, plot, QStringLiteral("Пульс,"), QStringLiteral("уд/мин"));
    p.restore();
}
