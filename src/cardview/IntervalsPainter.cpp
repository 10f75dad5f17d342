/*
 * Copies what the graph needs out of a card, then paints from that copy and a view, so the drawing
 * code never touches the card. PaintBoxIntPaint hands each area of the view to its painter, one
 * after another, and all of them share the caller's bitmap; the two painters here blit it to the
 * canvas before returning, because the next one reuses it. Trace, tint, cursor and fragment band
 * line up because they share the same first minute and zoom.
 */
#include "IntervalsPainter.h"

#include "CardFilling.h"
#include "Common/GuiHelpersUnit.h"
#include "card/EcgCard.h"

#include <QFontMetrics>
#include <QPainter>

using GraphPaint::Bgr;

TIntervalsGraphData PrepareIntervalsGraphData(const TEcgCard &card)
{
    TIntervalsGraphData d;
    d.MinuteHr = CardFilling::MinuteHrSeries(card);
    d.MinHr = card.GetHrMin();
    d.MaxHr = card.GetHrMax();
    const int rr = card.GetRrCount();
    d.RrMinutes.resize(rr);
    for (int i = 0; i < rr; ++i) {
        const TRRInterval r = card.GetRrInterval(i);
        // Hour 1, minute 5 becomes 65, the same minute scale the graph's x axis uses.
        d.RrMinutes[i] = r.Hour * 60 + r.Minute;
    }
    d.FragmentMinutes = CardFilling::FragmentMinutes(card);
    CardFilling::ExamStartParts(card, d.StartHour, d.StartMinute);
    return d;
}

namespace IntervalsPaint {

void DrawIntervalsGraph(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TIntervalsGraphData &d,
                        const TIntervalsGraphView &v)
{
    if (area.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, area, Qt::white);
    const int h = area.Height;
    const int z = v.Zoom, f = v.FirstMinute;
    const int rrCount = static_cast<int>(d.RrMinutes.size());
    {
        // The painter sits in its own block because a QImage takes one active painter at a time,
        // and another is opened on this bitmap below.
        QPainter q(&bitmap);
        if (rrCount > 0) {
            // Both ends are held inside the list: with 100 intervals, FirstRr 95 and 20 visible, b
            // would be 114 and becomes 99. A visible count of 0 still tints the minute of interval
            // a.
            const int a = std::clamp(v.FirstRr, 0, rrCount - 1);
            const int b = std::clamp(a + v.VisibleRrCount - 1, a, rrCount - 1);
            // The + 1 takes in the whole last minute: minutes 12 to 14 with f = 10 and z = 4 fill
            // x from 8 to 20. Drawn before the trace so that it stays behind it.
            GdiFillRect(q, (d.RrMinutes[a] - f) * z, 0, (d.RrMinutes[b] - f + 1) * z, h, Bgr(0xFFD0D0));
        }
    }
    const int t = QFontMetrics(GraphPaint::AxisFont()).height();
    const GraphPaint::THrScale s = GraphPaint::HrScaleFor(h, t, d.MinHr, d.MaxHr, v.FullLevelMode);
    // 16.16 fixed point, shifted back by 16 where rows are computed: a scale of 1.5 becomes 98304,
    // and a value 10 above s.Lower lands 15 rows up.
    const int K = static_cast<int>(s.K * 65536.0);
    THrTrendView series;
    series.HrFirstMinute = f;
    series.HrZoom = z;
    series.HrBarsMode = v.BarsMode;
    {
        QPainter q(&bitmap);
        HrTrendPaint::DrawHrSeries(q, bitmap, d.MinuteHr, series, s, K);
    }
    // Here the level lines run over the trace too.
    for (int value = s.FirstValue; value <= s.Upper; value += s.Step)
        if (value != s.Lower)
            GraphPaint::InvertRowDots(bitmap, h - 1 - (((value - s.Lower) * K) >> 16));
    if (v.CurrentRr >= 0 && v.CurrentRr < rrCount) {
        // The middle of the interval's minute: minute 12 with f = 10 and z = 4 gives 8 + 2 = 10.
        // The graph scrolls on its own, so the cursor may be out of view, and setPixel must not
        // get an x outside the image.
        const int x = (d.RrMinutes[v.CurrentRr] - f) * z + z / 2;
        if (x >= 0 && x < bitmap.width())
            for (int y = 0; y < h; ++y)
                bitmap.setPixel(x, y, (y & 3) < 2 ? qRgb(0, 0, 0) : qRgb(128, 128, 128));
    }
    if (v.ZoomPending) {
        QPainter q(&bitmap);
        GraphPaint::DrawZoomCaption(q, z);
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void DrawIntervalsFragmentBand(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TIntervalsGraphData &d,
                               const TIntervalsGraphView &v)
{
    if (area.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, area, Bgr(0xC0C0C0));
    {
        QPainter q(&bitmap);
        for (int m : d.FragmentMinutes) {
            // Minutes scrolled out of view give an x outside the bitmap, and the painter clips
            // them.
            const int x = (m - v.FirstMinute) * v.Zoom;
            GdiFillRect(q, x, 0, x + v.Zoom, area.Height, Bgr(0x000080));
        }
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void PaintBoxIntPaint(QPainter &canvas, QImage &bitmap, int width, int height, const TIntervalsGraphData &d,
                      const TIntervalsGraphView &v)
{
    if (d.RrMinutes.empty())
        return;
    const THrTrendAreas &a = v.Areas;
    DrawIntervalsGraph(canvas, bitmap, a[HrGraph], d, v);
    GraphPaint::DrawHrScale(canvas, bitmap, a[HrLeftAxis], d.MinHr, d.MaxHr, v.FullLevelMode);
    GraphPaint::DrawHrScale(canvas, bitmap, a[HrRightAxis], d.MinHr, d.MaxHr, v.FullLevelMode);
    DrawIntervalsFragmentBand(canvas, bitmap, a[HrFragmentStrip], d, v);
    GraphPaint::DrawTimeAxis(canvas, bitmap, a[HrTimeAxis],
                             {v.Zoom, v.FirstMinute, static_cast<int>(d.MinuteHr.size()), d.StartHour, d.StartMinute});
    GraphPaint::ClearGraphArea(canvas, bitmap, a[HrCornerLeft]);
    GraphPaint::ClearGraphArea(canvas, bitmap, a[HrCornerRight]);
    // Last, since it draws straight on the canvas, over the areas already blitted.
    HrTrendPaint::FrameTrendBox(canvas, width, height, a);
}

} // namespace IntervalsPaint
