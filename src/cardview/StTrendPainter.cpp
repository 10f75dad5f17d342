/*
 * Turns a card's per-minute ST levels into pictures: a trend drawn as a line or as bars around a
 * zero row, matching millivolt scales, and the box that holds them. The card is read once into a
 * plain data struct, and the painters work from that struct and a view holding scroll, zoom and
 * cursor. Each painter fills an off-screen bitmap and copies it to its area of the canvas, so one
 * bitmap can serve the trend and both scales in turn. Trend and scale derive their pixel factor
 * and label step separately but by the same arithmetic, which is what keeps the labels level with
 * the dotted rows.
 */
#include "StTrendPainter.h"

#include "CardFilling.h"
#include "Common/GuiHelpersUnit.h"
#include "card/EcgCard.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <cmath>

using GraphPaint::Bgr;

// Both leads are resized to the same minute count. MinuteCount() looks at lead 0 alone, so a range
// check made with it holds for lead 1 only while this stays true.
TStTrendData PrepareStTrendData(const TEcgCard &card)
{
    TStTrendData d;
    const int n = card.GetMinuteCount();
    for (int lead = 0; lead < 2; ++lead) {
        d.MinuteSt[lead].resize(n);
        for (int i = 0; i < n; ++i)
            d.MinuteSt[lead][i] = card.GetStLevel(lead, i);
    }
    d.MinuteHr = CardFilling::MinuteHrSeries(card);
    d.StScale = card.GetStLevelRange();
    d.RiseThreshold = card.GetStRiseThreshold();
    d.DropThreshold = card.GetStDropThreshold();
    d.DeviceScale = card.GetDeviceScale();
    CardFilling::ExamStartParts(card, d.StartHour, d.StartMinute);
    return d;
}

namespace StTrendPaint {

namespace {

constexpr int kSteps[20] = {10, 20, 30, 40, 50, 60, 80, 100, 120, 150, 180, 200, 250, 300, 400, 500, 600, 800, 1000, 2000};

// Takes the top of the text: drawText expects a baseline, hence the added ascent.
void Text(QPainter &p, int x, int y, const QString &text)
{
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

QFont BoldAxisFont()
{
    QFont f = GraphPaint::AxisFont();
    f.setBold(true);
    return f;
}

int TextHeight()
{
    return QFontMetrics(GraphPaint::AxisFont()).height();
}

// Points of the walk: a lead-in point, then one per minute; the walk stops one
// minute past the right edge.
QPolygon TrendPoints(const std::vector<int> &levels, const TStTrendView &v, int w, int c, double l)
{
    const int z = v.Minutes.Zoom, f = v.Minutes.FirstMinute;
    const int n = static_cast<int>(levels.size());
    const bool bars = v.StDrawMode == 2;
    // Positive levels go up from the zero row c. With c = 102 and l = 1 pixel per microvolt, a
    // level of 50 lands on row 52.
    auto row = [&](int m) { return c - static_cast<int>(levels[m] * l); };
    QPolygon pts;
    // A line passes through the middle of each minute's column, while a bar starts at its left
    // edge. At zoom 4 the first minute shown is at x = 2 for a line and x = 0 for bars.
    int x = bars ? 0 : z / 2;
    for (int i = 0; i < w && i < 1441; ++i) {
        const int m = f + i;
        if (m >= n || m < 0)
            break;
        const int y = row(m);
        // The lead-in point lies one minute to the left of the first, so a scrolled line enters
        // from the edge instead of starting inside the graph. Minute 0 has no predecessor and
        // repeats its own point.
        if (i == 0)
            pts << (m > 0 ? QPoint(x - z, row(m - 1)) : QPoint(x, y));
        pts << QPoint(x, y);
        x += z;
        if (x >= w) {
            // The extra point past the edge lets the last line segment run right up to it.
            if (m + 1 < n)
                pts << QPoint(x, row(m + 1));
            break;
        }
    }
    return pts;
}

void DrawStBars(QPainter &q, QImage &img, const QPolygon &pts, int c, int z, const QColor &first, const QColor &second)
{
    // Starts at 1 to skip the lead-in point, so bar k belongs to minute FirstMinute + k - 1.
    for (int k = 1; k < pts.size(); ++k) {
        const QPoint p = pts[k];
        // The extra row keeps a zero level visible as a bar one pixel high.
        const int top = std::min(c, p.y()), bottom = std::max(c, p.y()) + 1;
        if (z == 1) {
            // Pixels are written directly here, so both axes need clipping: levels beyond full
            // scale leave the image vertically, and the extra point of the walk can have x equal
            // to the width.
            for (int y = std::max(top, 0); y < std::min(bottom, img.height()); ++y)
                if (p.x() >= 0 && p.x() < img.width())
                    img.setPixel(p.x(), y, first.rgb());
        } else {
            GdiFillRect(q, p.x(), top, p.x() + z, bottom, (k & 1) ? first : second);
        }
    }
}

void DrawStLevelLines(QImage &img, int c, double l, int fullScale)
{
    const int h = img.height();
    const int n = static_cast<int>((h / 2) / (TextHeight() * 1.25));
    if (n < 1)
        return;
    const int s = ScaleStep(n, fullScale);
    if (static_cast<int>(l * s) <= 0)
        return; // rows would never leave the zero row
    for (int k = 1;; ++k) {
        const int up = c - static_cast<int>(k * l * s);
        const int down = c + static_cast<int>(k * l * s);
        // Drawn before the exit test because the halves can differ by a row: with h = 200 and a
        // step of 100, the upper line falls on row 0, still visible, while the lower one would be
        // on row 200.
        GraphPaint::InvertRowDots(img, up);
        if (down >= h)
            break;
        GraphPaint::InvertRowDots(img, down);
    }
}

void DrawStCursor(QPainter &q, QImage &img, const TStTrendData &data, const TStTrendView &v, int lead)
{
    const int current = v.Minutes.CursorMinute;
    if (!v.Minutes.CursorShown || current < 0 || current >= data.MinuteCount())
        return;
    // The middle of the minute's column, where the line has its point: zoom 4, first minute 10 and
    // cursor 12 give x = 10.
    const int x = (current - v.Minutes.FirstMinute) * v.Minutes.Zoom + v.Minutes.Zoom / 2;
    GraphPaint::DottedVertical(img, x, Bgr(0x800000));
    const QString text = QString::fromLatin1(lead == 0 ? "ST1" : "ST2") + QStringLiteral(" = ") +
                         QLocale().toString(data.MinuteSt[lead][current] * 0.001, 'f', 2) + QStringLiteral(" мВ");
    GraphPaint::CursorInfoBox(q, x, img.width(), {text}, Bgr(0x800000), Bgr(0x800000), Bgr(0xFFC0C0));
}

void DrawStCaption(QPainter &q, int h, int lead)
{
    q.setFont(BoldAxisFont());
    q.setPen(Qt::black);
    Text(q, 2, h - q.fontMetrics().height() - 2, QString::fromLatin1(lead == 0 ? "ST1" : "ST2"));
}

} // namespace

// The product is widened to long long so that a large label count cannot overflow. Five labels
// over 100 microvolts give 20, since 5 * 10 falls short and 5 * 20 just reaches it.
int ScaleStep(int labels, int fullScale)
{
    for (int s : kSteps)
        if (static_cast<long long>(labels) * s >= fullScale)
            return s;
    return 2000;
}

void DrawStTrend(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TStTrendData &data,
                 const TStTrendView &v, int lead)
{
    if (area.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, area, Qt::white);
    const int w = area.Width, h = area.Height;
    const int c = h >> 1;
    const int d = c >= 3 ? c - 2 : 0;
    // Pixels per microvolt, leaving two rows free at full scale. A zero full scale gives factor 0,
    // which flattens the trend onto the zero row and makes DrawStLevelLines return early.
    const double l = data.StScale != 0 ? static_cast<double>(d) / data.StScale : 0.0;
    {
        QPainter q(&bitmap);
        // Thresholds are stored with an offset of 128. With the struct's defaults and h = 204, l
        // is 1, so 133 gives (133 - 128) * 20 = 100 microvolts and row 2, and 123 gives row 202.
        const int r = c - static_cast<int>((data.RiseThreshold - 128) * data.DeviceScale * l);
        const int qd = c - static_cast<int>((data.DropThreshold - 128) * data.DeviceScale * l);
        const QColor zone = Bgr(0xC0C0FF);
        GdiFillRect(q, 0, -1, w, r, zone);
        GdiFillRect(q, 0, qd, w, h + 1, zone);
        GdiLine(q, 0, c, w, c, Bgr(0x808080));

        const bool bars = v.StDrawMode == 2;
        const int z = v.Minutes.Zoom;
        // DrawStBars gives the first visible minute `first` and then alternates. If minute 7
        // leads, the swap gives it the light green and minute 8 the dark one, so colours do not
        // flicker while scrolling.
        QColor first = Bgr(0x008000), second = Bgr(0x00FF00);
        // Even minutes stay green whatever the first minute shown.
        if (bars && z > 1 && (v.Minutes.FirstMinute & 1))
            std::swap(first, second);
        const QPolygon pts = TrendPoints(data.MinuteSt[lead], v, w, c, l);
        if (bars) {
            DrawStBars(q, bitmap, pts, c, z, first, second);
        } else {
            GraphPaint::PlotPolyline(bitmap, pts, first.rgb());
        }
    }
    // The dots invert what is already there, so they must follow the zones and the trend. The
    // cursor and caption come afterwards to stay uninverted.
    DrawStLevelLines(bitmap, c, l, data.StScale);
    {
        QPainter q(&bitmap);
        DrawStCursor(q, bitmap, data, v, lead);
        DrawStCaption(q, h, lead);
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void DrawSt1Trend(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TStTrendData &data,
                  const TStTrendView &view)
{
    DrawStTrend(canvas, bitmap, area, data, view, 0);
}

void DrawSt2Trend(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TStTrendData &data,
                  const TStTrendView &view)
{
    DrawStTrend(canvas, bitmap, area, data, view, 1);
}

void DrawStScale(QPainter &canvas, QImage &bitmap, const TGraphArea &area, int fullScale)
{
    if (area.IsEmpty())
        return;
    const int w = area.Width, h = area.Height;
    const int half = h / 2;
    const QFont font = GraphPaint::AxisFont();
    const QFontMetrics fm(font);
    const int t = fm.height();
    const int n = static_cast<int>(half / (t * 1.25));
    // Too low for two labels: the area keeps what it showed.
    if (n < 1)
        return;
    GraphPaint::BeginBitmap(bitmap, area, Qt::white);
    const int s = ScaleStep(n, fullScale);
    // Must stay equal to the factor in DrawStTrend, as must the label count and step, or the
    // labels drift away from the dotted rows.
    const int d = std::max(half - 2, 0);
    const double l = fullScale != 0 ? static_cast<double>(d) / fullScale : 0.0;
    {
        QPainter q(&bitmap);
        q.setFont(font);
        q.setPen(Qt::black);
        auto label = [&](int y, double value, bool lower) {
            const QString text = QLocale().toString(value, 'f', 2);
            int top = y - t / 2;
            // Keeps the whole text inside the bottom edge: with h = 200 and t = 12, a label for
            // row 198 starts at 188 and ends at 200.
            if (lower)
                top = std::min(y, h - t / 2) - t / 2;
            else if (top < 1)
                top = 0;
            Text(q, (w - fm.horizontalAdvance(text)) / 2, top, text);
        };
        for (int k = 0;; ++k) {
            const int step = static_cast<int>(k * l * s);
            const int up = half - step;
            if (up >= 0 && up < h)
                label(up, k * s * 0.001, false);
            if (k == 0)
                continue;
            const int down = half + step;
            // A zero step means the factor is 0; without this test the loop would never reach the
            // bottom.
            if (down >= h || step == 0)
                break;
            if (down >= 0)
                label(down, -k * s * 0.001, true);
        }
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

// The frames are drawn last and for every lead value. The graph's frame lies one pixel outside its
// area, so it covers no part of the trend.
void PaintStBox(QPainter &canvas, QImage &bitmap, int width, int height, const GraphPaint::TLevelAreas &a,
                const TStTrendData &data, const TStTrendView &view, int lead)
{
    if (lead == 0 || lead == 1) {
        DrawStTrend(canvas, bitmap, a[GraphPaint::LvGraph], data, view, lead);
        DrawStScale(canvas, bitmap, a[GraphPaint::LvLeftScale], data.StScale);
        DrawStScale(canvas, bitmap, a[GraphPaint::LvRightScale], data.StScale);
    }
    GdiFrameRect(canvas, 0, 0, width, height, Qt::black);
    const TGraphArea &g = a[GraphPaint::LvGraph];
    GdiFrameRect(canvas, g.Left - 1, g.Top - 1, g.Left + g.Width + 1, g.Top + g.Height + 1, Qt::black);
}

} // namespace StTrendPaint

#include "TrendLink.h"

// The strict comparison keeps the earlier of equal minutes: 5, 9, 9 gives 1 for the largest.
// `value` is called repeatedly for the same minute, so it must return the same result each time. A
// result of 0 may also mean an empty series, so check the count before using it as an index.
int FindExtremeMinute(int count, const std::function<int(int)> &value, bool largest)
{
    int best = 0;
    for (int m = 1; m < count; ++m) {
        const int v = value(m), b = value(best);
        if (largest ? v > b : v < b)
            best = m;
    }
    return best;
}
