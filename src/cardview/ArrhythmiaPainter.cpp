/*
 * Draws how often one arrhythmia class occurs per 5-minute period, as a curve or as bars, with
 * count scales at both sides and a time axis. The counts are first copied out of the card, and
 * painting then reads only that copy and the view. Each part is built in the same scratch bitmap
 * and copied to the canvas before the next part starts. The chart and the scales each compute the
 * count scale from class and height, so labels and level lines share rows when the heights agree.
 */
#include "ArrhythmiaPainter.h"

#include "CardFilling.h"
#include "Common/GuiHelpersUnit.h"
#include "card/EcgCard.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

using GraphPaint::Bgr;

// Gives 0 without periods and for a class outside 0..13, since Count returns 0 there; CountScale
// then leaves the scale at 0.
int TArrhythmiaChartData::MaxCount(int cls) const
{
    int m = 0;
    for (int p = 0; p < PeriodCount(); ++p)
        m = std::max(m, Count(p, cls));
    return m;
}

TArrhythmiaChartData PrepareArrhythmiaChartData(const TEcgCard &card)
{
    TArrhythmiaChartData d;
    const int periods = card.GetArithmPeriodCount();
    d.ShownCounts.resize(periods);
    for (int p = 0; p < periods; ++p)
        for (int c = 0; c < 14; ++c)
            d.ShownCounts[p].Count[c] = static_cast<uint8_t>(card.GetShownArithmCount(p, c));
    d.MinuteCount = card.GetMinuteCount();
    CardFilling::ExamStartParts(card, d.StartHour, d.StartMinute);
    return d;
}

namespace ArrhythmiaPaint {

namespace {

// y is the top of the text line here; drawText wants the baseline, so the ascent is added.
void Text(QPainter &p, int x, int y, const QString &text)
{
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

// Count scale shared by the chart's level lines and the scale labels, so
// both stand on the same rows.
struct TCountScale {
    int Max = 0;
    double K = 0;  // pixels per event
    int Lines = 0; // J
    int Step = 1;  // s
};

// The largest count takes h - 2 pixels, which leaves two rows free above it. With h = 102, Max =
// 20 and a text height of 12, K is 5, Lines is 4 and Step is 20 / 5 = 4, so the levels fall on
// rows 82, 62, 42, 22 and 2.
TCountScale CountScale(const TArrhythmiaChartData &data, int cls, int h)
{
    TCountScale s;
    s.Max = data.MaxCount(cls);
    const int d = h < 3 ? 0 : h - 2;
    s.K = s.Max != 0 ? static_cast<double>(d) / s.Max : 0.0;
    const int t = QFontMetrics(GraphPaint::AxisFont()).height();
    s.Lines = std::min(t > 0 ? h / (2 * t) : 0, s.Max);
    if (s.Lines > 0) {
        s.Step = s.Max / (s.Lines + 1);
        // Step is 0 when Lines equals Max, as in 3 / 4 for a largest count of three. The loops
        // that draw the levels end only when a row passes the top, and a step of 0 would keep them
        // on row h.
        if (s.Step == 0)
            s.Step = 1;
    }
    return s;
}

} // namespace

const QImage &PrintMark()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QImage mark = [] {
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Bgr(0x008000));
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        QPen pen(Qt::white);
        pen.setWidthF(2.2);
        p.setPen(pen);
        const QPointF tick[3] = {{4, 8.5}, {7, 11.5}, {12, 5}};
        p.drawPolyline(tick, 3);
        return img;
    }();
    return mark;
}

void DrawArrhythmiaChart(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TArrhythmiaChartData &data,
                         const TArrhythmiaChartView &v)
{
    if (area.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, area, Qt::white);
    const int w = area.Width, h = area.Height;
    const int c = v.Class;
    if (c >= 0) {
        const TCountScale s = CountScale(data, c, h);
        // The scale in 16.16 fixed point: K = 5 becomes 327680, and a count of 20 gives 100
        // pixels, which is row 2 when h is 102.
        const int K = static_cast<int>(s.K * 65536.0);
        auto row = [&](int count) { return h - ((count * K) >> 16); };
        const int z = v.Minutes.Zoom, f = v.Minutes.FirstMinute;
        {
            QPainter q(&bitmap);
            QPolygon line;
            int p = f / 5;
            // Negative when the view starts inside a period: with f = 7 and z = 4, period 1 starts
            // at x = -8 and its visible part is still drawn.
            int x = (5 * p - f) * z;
            for (; p < data.PeriodCount() && x < w; ++p, x += 5 * z) {
                const int y = row(data.Count(p, c));
                if (v.BarsMode)
                    GdiFillRect(q, x, y, x + 5 * z, h, Bgr((p & 1) ? 0xF08080 : 0x008000));
                else
                    line << QPoint(x, y);
            }
            if (!line.isEmpty()) {
                q.setPen(Bgr(0x008000));
                q.drawPolyline(line);
            }
        }
        if (s.Max > 0 && s.Lines > 0) {
            for (int j = 1;; ++j) {
                const int r = h - static_cast<int>(j * s.K * s.Step);
                if (r < 0)
                    break;
                GraphPaint::InvertRowDots(bitmap, r);
            }
        }
        QPainter q(&bitmap);
        QFont bold = GraphPaint::AxisFont();
        bold.setBold(true);
        q.setFont(bold);
        q.setPen(Qt::black);
        const int captionHeight = q.fontMetrics().height();
        Text(q, 6, 2, v.ClassCaption);
        if (v.ClassSelected)
            q.drawImage(6, captionHeight + 6, PrintMark());
        if (s.Max == 0) {
            q.setFont(GraphPaint::AxisFont());
            Text(q, 6, captionHeight + 2, QStringLiteral("(Не зафиксировано)"));
        }
        const int current = v.Minutes.CursorMinute;
        if (v.Minutes.CursorShown && current >= 0 && current < data.MinuteCount) {
            // The middle of the cursor's minute: minute 12 with f = 10 and z = 4 gives x = 10. The
            // level shown is that of period 12 / 5 = 2.
            const int x = (current - f) * z + z / 2;
            GraphPaint::DottedVertical(bitmap, x, Qt::black);
            const QStringList lines{QStringLiteral("Аритмия, ") + v.ClassCaption,
                                    QStringLiteral("Уровень = ") + QString::number(data.Count(current / 5, c))};
            GraphPaint::CursorInfoBox(q, x, w, lines, Bgr(0x404040), Bgr(0x808080), Bgr(0xC0C0C0));
        }
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void DrawArrhythmiaScale(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TArrhythmiaChartData &data,
                         const TArrhythmiaChartView &v)
{
    if (area.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, area, Qt::white);
    const int w = area.Width, h = area.Height;
    if (v.Class >= 0) {
        const TCountScale s = CountScale(data, v.Class, h);
        if (s.Max > 0 && s.Lines > 0) {
            QPainter q(&bitmap);
            q.setFont(GraphPaint::AxisFont());
            q.setPen(Qt::black);
            const QFontMetrics fm = q.fontMetrics();
            for (int j = 1;; ++j) {
                const int r = h - static_cast<int>(j * s.K * s.Step);
                if (r < 0)
                    break;
                const QString text = QString::number(j * s.Step);
                // Centred on its level line but kept at row 0 or below, so the topmost label is
                // not cut off.
                Text(q, (w - fm.horizontalAdvance(text)) / 2, std::max(r - fm.height() / 2, 0), text);
            }
        }
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void PaintBoxArithmPaint(QPainter &canvas, QImage &bitmap, int width, int height, const GraphPaint::TLevelAreas &a,
                         const TArrhythmiaChartData &data, const TArrhythmiaChartView &v)
{
    using namespace GraphPaint;
    DrawArrhythmiaChart(canvas, bitmap, a[LvGraph], data, v);
    DrawArrhythmiaScale(canvas, bitmap, a[LvLeftScale], data, v);
    DrawArrhythmiaScale(canvas, bitmap, a[LvRightScale], data, v);
    DrawTimeAxis(canvas, bitmap, a[LvTimeAxis],
                 {v.Minutes.Zoom, v.Minutes.FirstMinute, data.MinuteCount, data.StartHour, data.StartMinute});
    ClearGraphArea(canvas, bitmap, a[LvCornerLeft]);
    ClearGraphArea(canvas, bitmap, a[LvCornerRight]);
    // The frames come last, over the finished parts; the inner ones run one pixel outside their
    // areas.
    GdiFrameRect(canvas, 0, 0, width, height, Qt::black);
    for (TLevelArea k : {LvGraph, LvTimeAxis}) {
        const TGraphArea &r = a[k];
        GdiFrameRect(canvas, r.Left - 1, r.Top - 1, r.Left + r.Width + 1, r.Top + r.Height + 1, Qt::black);
    }
}

} // namespace ArrhythmiaPaint
