/*
 * Gathers the chart data from a card, lays out the day/night bar and paints both the chart and the
 * bar. CircadeBoxPaint and TimeBoxPaint call one function per area. These compose the area in a
 * bitmap lent by the caller, with coordinates starting at 0, and copy it to the canvas at the
 * area's position before the next area reuses the bitmap. Minutes are spread evenly over the
 * area's width, so a minute falls in the same column wherever areas share left edge and width.
 */
#include "CircadianPainter.h"

#include "CardFilling.h"
#include "CardTexts.h"
#include "Common/GuiHelpersUnit.h"
#include "card/EcgCard.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

using GraphPaint::Bgr;

TCircadianChartData PrepareCircadianChartData(const TEcgCard &card)
{
    TCircadianChartData d;
    d.MinuteHr = CardFilling::MinuteHrSeries(card);
    d.MinHr = card.GetHrMin();
    d.MaxHr = card.GetHrMax();
    d.FragmentMinutes = CardFilling::FragmentMinutes(card);
    CardFilling::ExamStartParts(card, d.StartHour, d.StartMinute);
    // Begin and End are minute indices on the same axis as MinuteHr. The painters treat End as
    // inclusive: the marked period reaches the right edge of that minute's cell.
    d.Begin = card.GetMarkedPeriodBegin();
    d.End = card.GetMarkedPeriodEnd();
    d.MarkedIsDay = card.IsMarkedPeriodDay() != 0;
    return d;
}

// Takes the horizontal positions from the chart's own layout, so the bar lines up with the graph
// when both boxes have the same width. The areas stop one row short of the bottom: a height of 20
// gives 19, and a height of 0 stays 0.
TDayNightAreas ComputeDayNightAreas(int width, int height)
{
    const THrTrendAreas a = ComputeHrTrendAreas(width, height);
    const int h = std::max(height - 1, 0);
    TDayNightAreas r;
    r[DnBar] = {a[HrGraph].Left, 0, a[HrGraph].Width, h};
    r[DnLeft] = {a[HrLeftAxis].Left, 0, a[HrLeftAxis].Width, h};
    r[DnRight] = {a[HrRightAxis].Left, 0, a[HrRightAxis].Width, h};
    return r;
}

namespace CircadianPaint {

namespace {

const QColor kLightGrey(224, 224, 224);

void Text(QPainter &p, int x, int y, const QString &text)
{
    // drawText expects the baseline, so the ascent is added to let callers pass the top of the
    // text.
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

TMinuteCells CellsFor(int width, int n)
{
    return {n > 0 ? static_cast<double>(width) / n : 0.0};
}

GraphPaint::THrScale ScaleFor(const TCircadianChartData &d, int h, bool fullRange)
{
    const int t = QFontMetrics(GraphPaint::AxisFont()).height();
    return GraphPaint::HrScaleFor(h, t, d.MinHr, d.MaxHr, fullRange);
}

} // namespace

// Here c is pixels per minute. The thresholds descend and the first one exceeded wins: 1440
// minutes on 960 pixels give c = 0.667, so ticks come every 12 minutes (8 pixels) and labels every
// 120 (80 pixels). The comparison is strict, so c = 10 takes the second row. Each label step must
// stay a multiple of its tick step, because DrawCircadeTimeAxis looks for labels only among the
// ticks.
void TimeAxisSteps(double c, int &tickStep, int &labelStep)
{
    struct TStep {
        double Above;
        int Tick, Label;
    };
    static constexpr TStep kSteps[] = {{10, 1, 5},      {5, 1, 10},      {3.333, 2, 20},  {1.666, 3, 30},
                                       {0.833, 6, 60},  {0.416, 12, 120}, {0.208, 20, 240}, {0.104, 30, 480}};
    for (const TStep &s : kSteps) {
        if (c > s.Above) {
            tickStep = s.Tick, labelStep = s.Label;
            return;
        }
    }
    tickStep = 60, labelStep = 960;
}

void DrawCircadeGraph(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TCircadianChartData &d,
                      bool fullRange)
{
    if (area.IsEmpty())
        return;
    const int w = area.Width, h = area.Height;
    const int n = d.MinuteCount();
    // The day is always white and the night light grey, whichever is marked.
    GraphPaint::BeginBitmap(bitmap, area, d.MarkedIsDay ? kLightGrey : QColor(Qt::white));
    if (n > 0) {
        const TMinuteCells cells = CellsFor(w, n);
        const GraphPaint::THrScale s = ScaleFor(d, h, fullRange);
        // Pixels per unit of heart rate in 16.16 fixed point. Rows count downwards, so Lower lands
        // on the bottom row h - 1. With h = 201, Lower = 40 and a factor of 2, a rate of 90 gives
        // 200 - 100 = row 100.
        const int K = static_cast<int>(s.K * 65536.0);
        auto row = [&](int v) { return (h - 1) - (((v - s.Lower) * K) >> 16); };
        {
            QPainter q(&bitmap);
            int x1 = cells.Left(d.Begin), x2 = cells.Right(d.End);
            // With less than a pixel per minute both edges can fall in the same column. Widening
            // to one pixel keeps a short period visible.
            if (x1 == x2)
                x2 = x1 + 1;
            GdiFillRect(q, x1, 0, x2, h, d.MarkedIsDay ? QColor(Qt::white) : kLightGrey);
            QPolygon curve;
            curve.reserve(n);
            // Starting half a cell in puts each point at the middle of its minute: with 480
            // minutes on 960 pixels, minute 0 is at x = 1 and minute 10 at x = 21.
            double x = cells.C / 2;
            for (int i = 0; i < n; ++i, x += cells.C)
                curve << QPoint(static_cast<int>(x), row(d.MinuteHr[i]));
            GraphPaint::PlotPolyline(bitmap, curve, Bgr(0x800000).rgb());
        }
        // Grid rows are inverted after the curve is plotted, so they also act on the curve's
        // pixels. Lower is skipped because its row is the bottom edge. Step must be positive for
        // the loop to end.
        for (int v = s.FirstValue; v <= s.Upper; v += s.Step)
            if (v != s.Lower)
                GraphPaint::InvertRowDots(bitmap, row(v));
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void DrawCircadeScale(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TCircadianChartData &d,
                      bool fullRange)
{
    GraphPaint::DrawHrScale(canvas, bitmap, area, d.MinHr, d.MaxHr, fullRange);
}

void DrawCircadeFragmentBand(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TCircadianChartData &d)
{
    if (area.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, area, Bgr(0xC0C0C0));
    const int n = d.MinuteCount();
    if (n > 0) {
        QPainter q(&bitmap);
        const TMinuteCells cells = CellsFor(area.Width, n);
        for (int minute : d.FragmentMinutes) {
            int x1 = cells.Left(minute), x2 = cells.Right(minute);
            // The same one-pixel minimum as for the marked period, so a single fragment does not
            // vanish on a long recording.
            if (x1 == x2)
                x2 = x1 + 1;
            GdiFillRect(q, x1, 0, x2, area.Height, Bgr(0x000080));
        }
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void DrawCircadeTimeAxis(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TCircadianChartData &d)
{
    if (area.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, area, Qt::white);
    const int n = d.MinuteCount();
    if (n > 0) {
        QPainter q(&bitmap);
        q.setFont(GraphPaint::AxisFont());
        q.setPen(Qt::black);
        const QFontMetrics fm = q.fontMetrics();
        const double c = static_cast<double>(area.Width) / n;
        int tick = 60, label = 960;
        TimeAxisSteps(c, tick, label);
        double x = c / 2;
        for (int i = 0; i < n; ++i, x += c) {
            // Counts from the start of the recording's first hour, so ticks fall on round clock
            // minutes, not on round offsets from the start. For a start at 9:17 with labels every
            // 120 minutes, the first label is at i = 103, where m = 120, which is 11:00.
            const int m = i + d.StartMinute;
            if (m % tick != 0)
                continue;
            const int xi = static_cast<int>(x);
            const bool major = m % label == 0;
            GdiLine(q, xi, 1, xi, major ? 4 : 2, Qt::black);
            if (major) {
                const QString text = CardTexts::MinuteToClockText(d.StartHour, d.StartMinute, 0, i);
                Text(q, GraphPaint::TimeLabelLeft(xi, fm.horizontalAdvance(text), area.Width), 6, text);
            }
        }
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void CircadeBoxPaint(QPainter &canvas, QImage &bitmap, int width, int height, const THrTrendAreas &a,
                     const TCircadianChartData &d, bool fullRange)
{
    DrawCircadeGraph(canvas, bitmap, a[HrGraph], d, fullRange);
    // With no minutes the chart keeps only its backgrounds and frames.
    if (d.MinuteCount() > 0) {
        DrawCircadeScale(canvas, bitmap, a[HrLeftAxis], d, fullRange);
        DrawCircadeScale(canvas, bitmap, a[HrRightAxis], d, fullRange);
    } else {
        GraphPaint::ClearGraphArea(canvas, bitmap, a[HrLeftAxis]);
        GraphPaint::ClearGraphArea(canvas, bitmap, a[HrRightAxis]);
    }
    DrawCircadeFragmentBand(canvas, bitmap, a[HrFragmentStrip], d);
    DrawCircadeTimeAxis(canvas, bitmap, a[HrTimeAxis], d);
    GraphPaint::ClearGraphArea(canvas, bitmap, a[HrCornerLeft]);
    GraphPaint::ClearGraphArea(canvas, bitmap, a[HrCornerRight]);
    // Drawn last so that no area bitmap can cover the frame lines.
    HrTrendPaint::FrameTrendBox(canvas, width, height, a);
}

void PaintDayNightBar(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TCircadianChartData &d)
{
    if (area.IsEmpty())
        return;
    const int w = area.Width, h = area.Height;
    const int n = d.MinuteCount();
    const QColor dayColour = Bgr(0x00FFFF), nightColour = Bgr(0x800000);
    const QColor marked = d.MarkedIsDay ? dayColour : nightColour;
    const QColor other = d.MarkedIsDay ? nightColour : dayColour;
    GraphPaint::BeginBitmap(bitmap, area, other);
    {
        QPainter q(&bitmap);
        q.setFont(GraphPaint::AxisFont());
        const QFontMetrics fm = q.fontMetrics();
        int xb = 0, xe = 0;
        if (n > 0) {
            const double s = static_cast<double>(w) / n;
            xb = static_cast<int>(d.Begin * s);
            // The right edge of End's cell plus one pixel, so even a one-minute period is at least
            // a pixel wide. With 480 minutes on 960 pixels, Begin = 10 and End = 19 give 20 and
            // 41. End = 479 gives 961, one past the bar, hence the std::min below.
            xe = static_cast<int>(s + d.End * s + 1);
            GdiFillRect(q, xb, 0, xe, h, marked);
        }
        const QString markedName = d.MarkedIsDay ? QStringLiteral("День") : QStringLiteral("Ночь");
        const QString otherName = d.MarkedIsDay ? QStringLiteral("Ночь") : QStringLiteral("День");
        // Clipping cuts a name off at the edge of its part, so it cannot run into the neighbour.
        // The text takes the colour of the opposite period to stand out from the fill. An empty
        // part draws nothing, as when the marked period touches either end of the bar.
        auto segment = [&](int left, int right, const QString &name, const QColor &fill) {
            if (right <= left)
                return;
            q.save();
            q.setClipRect(left, 0, right - left, h);
            q.setPen(fill == dayColour ? nightColour : dayColour);
            Text(q, left + 4, (h - fm.height()) / 2, name);
            q.restore();
        };
        if (n > 0) {
            segment(0, xb, otherName, other);
            segment(xb, std::min(xe, w), markedName, marked);
            segment(xe, w, otherName, other);
        }
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void TimeBoxPaint(QPainter &canvas, QImage &bitmap, int width, int height, const TDayNightAreas &a,
                  const TCircadianChartData &d)
{
    // The frames come first here, unlike in CircadeBoxPaint, and the areas, which start at row 0,
    // are then copied over them.
    GdiFrameRect(canvas, 0, 0, width, height, Qt::black);
    const TGraphArea &bar = a[DnBar];
    if (bar.Height != 0)
        GdiFrameRect(canvas, bar.Left - 1, bar.Top - 1, bar.Left + bar.Width + 1, bar.Top + bar.Height + 1, Qt::black);
    PaintDayNightBar(canvas, bitmap, bar, d);
    GraphPaint::ClearGraphArea(canvas, bitmap, a[DnLeft]);
    GraphPaint::ClearGraphArea(canvas, bitmap, a[DnRight]);
}

} // namespace CircadianPaint
