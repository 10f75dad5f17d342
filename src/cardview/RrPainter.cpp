/*
 * Paints the RR interval graph with its scales and time axis, the strip of beat templates around
 * the current interval, and the rows of the full RR table. PrepareRrGraphData copies what is
 * needed out of the card, and the painters then work from that copy and a view that holds zoom,
 * position and areas. An area is drawn into a shared bitmap and copied to the canvas before the
 * next one reuses the bitmap. Graph, scales, cursor and axis repeat the same zoom arithmetic, so a
 * change to one has to be made in the others.
 */
#include "RrPainter.h"
#include "Common/GradientFill.h"

#include "CardFilling.h"
#include "CardTexts.h"
#include "Common/CommonUnit.h"
#include "Common/GuiHelpersUnit.h"
#include "card/EcgCard.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

using GraphPaint::Bgr;

TRrGraphData PrepareRrGraphData(const TEcgCard &card)
{
    TRrGraphData d;
    const int n = card.GetRrCount();
    d.Intervals.reserve(n);
    for (int i = 0; i < n; ++i)
        d.Intervals.push_back(card.GetRrInterval(i));
    // The templates are loaded as a full set of 256 or not at all; an empty list is what tells the
    // beat strip to paint nothing.
    if (card.GetGrnCount() > 0) {
        d.Templates.resize(256);
        for (int i = 0; i < 256; ++i)
            d.Templates[i] = card.GetGrnRecord(i);
    }
    CardFilling::ExamStartParts(card, d.StartHour, d.StartMinute);
    return d;
}

namespace RrPaint {

namespace {

constexpr QRgb kCurve = 0xFF600060;
// Interval code that marks noise.
constexpr uint8_t kNoise = 255;

// Intervals per pixel column, valid for zooms below 256; a larger zoom would give 0, and callers
// divide by the result.
int PerColumn(int z) { return 256 / z; }

} // namespace

// Zoom 64 reads "1/4", 256 reads "1x" and 1024 reads "4x".
QString ZoomText(int z)
{
    return z < 256 ? QStringLiteral("1/") + QString::number(256 / z) : QString::number(z / 256) + QStringLiteral("x");
}

// Returns an empty text for an index outside the data, so a mouse position can be passed on
// unchecked.
QString IntervalHint(const TRrGraphData &d, int i)
{
    if (i < 0 || i >= d.Count())
        return QString();
    const TRRInterval &r = d.Intervals[static_cast<size_t>(i)];
    QString text = QStringLiteral("RR = ") + QString::number(r.RR) + QStringLiteral(" мсек");
    // An interval of 0 has no rate, and the test avoids dividing by it; 800 ms gives 60000 / 800 =
    // 75.
    if (r.RR != 0)
        text += QStringLiteral(" (ЧСС = ") + QString::number(60000 / r.RR) + QLatin1Char(')');
    return text + QStringLiteral("\nВремя = ") +
           CardTexts::MinuteToShortHourMinText(d.StartHour, d.StartMinute, r.Hour, r.Minute) + QLatin1Char(' ') +
           IntToStrZeroPad(r.Millisecond / 1000, 2) + QStringLiteral("с");
}

// Finds the shortest and longest interval in view and the factor that maps them to rows. It steps
// through the intervals as DrawCurve does, so the range covers what the curve shows and changes
// with scrolling and zoom.
TRrScale RrScaleFor(const TRrGraphData &d, const TRrGraphView &v, int W, int h)
{
    TRrScale s;
    const int n = d.Count(), f = v.FirstRrInterval, z = v.Zoom;
    s.Lo = s.Hi = d.At(f).RR;
    auto take = [&](int i) {
        const int rr = d.Intervals[i].RR;
        s.Lo = std::min(s.Lo, rr);
        s.Hi = std::max(s.Hi, rr);
    };
    int i = std::max(f, 0);
    if (z >= 256) {
        for (int x = z / 512; i < n && x < W; ++i, x += z / 256)
            take(i);
    } else {
        const int p = PerColumn(z);
        for (int x = 0; i < n && x < W; ++x)
            for (int j = 0; j < p && i < n; ++j, ++i)
                take(i);
    }
    s.Mid = (s.Hi + s.Lo) / 2;
    s.Centre = h >> 1;
    // Equal extremes give a factor of 0, hence a flat curve and no division by zero.
    const double k = s.Hi == s.Lo ? 0.0 : static_cast<double>(h > 6 ? h - 6 : 0) / (s.Hi - s.Lo);
    // Fixed point with 16 fraction bits: for 206 rows and intervals of 600 to 1000 ms, 200 / 400 =
    // 0.5 is stored as 32768.
    s.K = static_cast<int64_t>(k * 65536.0);
    return s;
}

// Chooses as many evenly spaced values as fit at 1.4 text heights apiece. For h = 104, t = 20 and
// a range of 600 to 1000, r is 100 / 28 = 3 and the step 400 / 4 = 100, which gives 700, 800 and
// 900. The ends of the range are left out.
std::vector<int> RrGridValues(const TRrScale &s, int h, int t)
{
    const int r = static_cast<int>((h > 4 ? h - 4 : 0) / (t * 1.4));
    if (r <= 0)
        return {};
    const int step = (s.Hi - s.Lo) / (r + 1);
    // The range is too narrow for whole steps, so the middle value stands alone.
    if (step == 0)
        return {s.Mid};
    std::vector<int> values;
    for (int j = 1; j <= r; ++j)
        values.push_back(s.Lo + j * step);
    return values;
}

// Matches the x positions of DrawCurve: at zoom 64 four neighbouring intervals share a column, and
// at zoom 1024 the cursor is at 4 * (c - f) + 2, the middle of its interval. The result may lie
// outside the graph, and the caller checks that.
int RrCursorColumn(const TRrGraphView &v)
{
    const int z = v.Zoom, c = v.CurrentRrInterval, f = v.FirstRrInterval;
    return z < 256 ? (c - f) / PerColumn(z) : (z / 256) * (c - f) + z / 512;
}

namespace {

void DrawNoise(QImage &img, const TRrGraphData &d, const TRrGraphView &v)
{
    const int n = d.Count(), z = v.Zoom, W = img.width(), h = img.height();
    int i = std::max(v.FirstRrInterval, 0);
    if (z >= 256) {
        QPainter q(&img);
        // Starts at 0 and not at the half step of the curve, since the block fills the interval's
        // whole width.
        for (int x = 0; i < n && x < W; ++i, x += z / 256)
            if (d.Intervals[i].Code == kNoise)
                GdiFillRect(q, x, 0, x + z / 256, h, QColor(255, 128, 128));
        return;
    }
    const int p = PerColumn(z);
    for (int x = 0; i < n && x < W; ++x) {
        int m = 0;
        for (int j = 0; j < p && i < n; ++j, ++i)
            m += d.Intervals[i].Code == kNoise ? 1 : 0;
        if (m > 0) {
            // The more noisy intervals a column holds, the stronger the red: 1 of 4 gives 3 * 208
            // / 4 = 156, and 4 of 4 gives 0, which is pure red.
            const int q = (p - m) * 208 / p;
            for (int y = 0; y < h; ++y)
                img.setPixel(x, y, qRgb(255, q, q));
        }
    }
}

// From zoom 256 up the curve joins one point per interval. Below that, several intervals fall into
// a column, which becomes a vertical bar from its smallest to its largest row, so short peaks
// survive the compression.
void DrawCurve(QImage &img, const TRrGraphData &d, const TRrGraphView &v, const TRrScale &s)
{
    const int n = d.Count(), z = v.Zoom, f = std::max(v.FirstRrInterval, 0), W = img.width();
    QPoint pen;
    if (z >= 256) {
        const int step = z / 256;
        int x = z / 512;
        for (int i = f; i < n && x < W; ++i, x += step) {
            // Starting from the interval before the first visible one lets the curve enter from
            // the left edge; the very first interval of the recording has no predecessor and
            // starts at its own point.
            if (i == f)
                pen = f > 0 ? QPoint(x - step, s.Row(d.Intervals[f - 1].RR)) : QPoint(x, s.Row(d.Intervals[f].RR));
            const QPoint to(x, s.Row(d.Intervals[i].RR));
            GraphPaint::PlotLine(img, pen.x(), pen.y(), to.x(), to.y(), kCurve);
            pen = to;
        }
        return;
    }
    const int p = PerColumn(z);
    for (int x = 0; x < W; ++x) {
        const int first = f + x * p;
        if (first > n - 1)
            break;
        int lowY = 0, highY = 0, lastY = 0;
        for (int j = 0; j < p; ++j) {
            // The last column may hold fewer intervals than p; the last interval is then repeated
            // to stay inside the data.
            const int y = s.Row(d.Intervals[std::min(first + j, n - 1)].RR);
            lowY = j == 0 ? y : std::min(lowY, y);
            highY = j == 0 ? y : std::max(highY, y);
            lastY = y;
        }
        if (x == 0)
            pen = QPoint(x, s.Row(d.Intervals[first].RR));
        GraphPaint::PlotLine(img, pen.x(), pen.y(), x, lowY, kCurve);
        // The extra row keeps the bar from having zero length when all intervals of the column
        // fall on the same row.
        GraphPaint::PlotLine(img, x, lowY, x, highY + 1, kCurve);
        // The next column connects to the last interval of this one, not to an end of the bar.
        pen = QPoint(x, lastY);
    }
}

QStringList CursorLines(const TRrGraphData &d, const TRRInterval &r)
{
    QString line1 = QStringLiteral("RR = ") + QString::number(r.RR) + QStringLiteral(" мсек");
    if (r.RR != 0)
        line1 += QStringLiteral(" (ЧСС = ") + QString::number(60000 / r.RR) + QStringLiteral(")");
    const QString line2 = QStringLiteral("Время = ") +
                          CardTexts::MinuteToShortHourMinText(d.StartHour, d.StartMinute, r.Hour, r.Minute) +
                          QStringLiteral(" ") + IntToStrZeroPad(r.Millisecond / 1000, 2) + QStringLiteral("с");
    return {line1, line2};
}

} // namespace

// The order of the layers matters: noise lies under the curve, the grid rows invert what is
// already drawn, and the cursor and the zoom text come on top.
void DrawRrGraph(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TRrGraphData &d,
                 const TRrGraphView &v)
{
    if (area.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, area, Qt::white);
    const int W = area.Width, h = area.Height, n = d.Count();
    if (v.ShowRrNoise)
        DrawNoise(bitmap, d, v);
    const TRrScale s = RrScaleFor(d, v, W, h);
    DrawCurve(bitmap, d, v, s);
    const int t = QFontMetrics(GraphPaint::AxisFont()).height();
    for (int value : RrGridValues(s, h, t))
        GraphPaint::InvertRowDots(bitmap, s.Row(value));
    const int c = v.CurrentRrInterval;
    // The index check protects the lookup of the interval for the info box; the column check below
    // protects the pixel writes.
    if (v.RrCursorVisible && c >= 0 && c < n) {
        const int X = RrCursorColumn(v);
        if (X >= 0 && X < W)
            for (int y = 0; y < h; ++y)
                bitmap.setPixel(X, y, (y & 3) < 2 ? qRgb(0, 0, 0) : qRgb(128, 128, 128));
        QPainter q(&bitmap);
        const QColor navy = Bgr(0x800000);
        GraphPaint::CursorInfoBox(q, X, W, CursorLines(d, d.Intervals[c]), navy, navy, QColor(192, 192, 255));
    }
    if (v.RrZoomCaptionVisible) {
        QPainter q(&bitmap);
        GraphPaint::DrawZoomCaptionText(q, ZoomText(v.Zoom));
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void DrawRrScale(QPainter &canvas, QImage &bitmap, const TGraphArea &graph, const TGraphArea &scale,
                 const TRrGraphData &d, const TRrGraphView &v)
{
    if (scale.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, scale, Qt::white);
    {
        QPainter q(&bitmap);
        q.setFont(GraphPaint::AxisFont());
        q.setPen(Qt::black);
        const QFontMetrics fm = q.fontMetrics();
        const int th = fm.height();
        // Takes the width of the graph, not of the scale, so that both cover the same intervals.
        // The numbers meet the grid rows as long as the two areas have the same height.
        const TRrScale s = RrScaleFor(d, v, graph.Width, scale.Height);
        for (int value : RrGridValues(s, scale.Height, th)) {
            const QString text = QString::number(value);
            // Centres the text on its row; drawText expects the baseline, hence the ascent.
            q.drawText((scale.Width - fm.horizontalAdvance(text)) / 2, s.Row(value) - th / 2 + fm.ascent(), text);
        }
    }
    canvas.drawImage(scale.Left, scale.Top, bitmap);
}

void DrawRrTimeAxis(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TRrGraphData &d,
                    const TRrGraphView &v)
{
    if (area.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, area, Qt::white);
    {
        QPainter q(&bitmap);
        q.setFont(GraphPaint::AxisFont());
        const QFontMetrics fm = q.fontMetrics();
        const int z = v.Zoom, n = d.Count(), f = v.FirstRrInterval;
        // L is the spacing of the labelled ticks in minutes and S that of the short ticks in
        // seconds; both shrink as the zoom grows.
        int L = 1, S = 1;
        switch (z) {
        case 16: L = 16, S = 480; break;
        case 32: L = 8, S = 240; break;
        case 64: L = 4, S = 120; break;
        case 128: L = 2, S = 60; break;
        case 256: L = 1, S = 30; break;
        case 512: L = 1, S = 10; break;
        case 1024: L = 1, S = 5; break;
        default: L = 1, S = 1; break;
        }
        // Column and remainder in 256ths of a pixel: at zoom 64 every fourth interval advances x
        // by 1, and at zoom 1024 each one advances it by 4. The -1 makes the first interval count
        // as a new minute and a new second.
        int x = z / 512, a = 0, lastMinute = -1, lastSecond = -1;
        for (int i = 0; i < n && f + i <= n - 1 && x < area.Width; ++i) {
            const TRRInterval r = d.At(f + i);
            // Clock minutes run on past midnight without wrapping: a start at 23:50 and 20 elapsed
            // minutes give 1450.
            const int M = (d.StartHour + r.Hour) * 60 + d.StartMinute + r.Minute;
            const int T = (d.StartHour + r.Hour) * 3600 + (d.StartMinute + r.Minute) * 60 + r.Millisecond / 1000;
            // Several intervals share a minute, so the tick goes to the first one of it in view. A
            // minute or second in which no interval falls gets no tick.
            if (M != lastMinute) {
                lastMinute = M;
                if (M % L == 0) {
                    GdiLine(q, x, 1, x, 5, Qt::black);
                    const QString text = CardTexts::MinuteToClockText(d.StartHour, d.StartMinute, r.Hour, r.Minute);
                    q.setPen(Qt::black);
                    q.drawText(GraphPaint::TimeLabelLeft(x, fm.horizontalAdvance(text), area.Width), 6 + fm.ascent(),
                               text);
                }
            }
            if (T != lastSecond) {
                lastSecond = T;
                if (T % S == 0)
                    GdiLine(q, x, 1, x, 3, Qt::black);
            }
            a += z;
            if (a >= 256) {
                x += a / 256;
                a %= 256;
            }
        }
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

void PaintBoxRRPaint(QPainter &canvas, QImage &bitmap, int width, int height, const TRrGraphData &d,
                     const TRrGraphView &v)
{
    if (d.Count() == 0)
        return;
    using namespace GraphPaint;
    const TLevelAreas &a = v.RrAreas;
    DrawRrGraph(canvas, bitmap, a[LvGraph], d, v);
    DrawRrScale(canvas, bitmap, a[LvGraph], a[LvLeftScale], d, v);
    DrawRrScale(canvas, bitmap, a[LvGraph], a[LvRightScale], d, v);
    DrawRrTimeAxis(canvas, bitmap, a[LvTimeAxis], d, v);
    ClearGraphArea(canvas, bitmap, a[LvCornerLeft]);
    ClearGraphArea(canvas, bitmap, a[LvCornerRight]);
    GdiFrameRect(canvas, 0, 0, width, height, Qt::black);
    // Frames lie one pixel outside their areas and so do not cover the graph; an area without
    // height gets none.
    for (const TGraphArea &g : {a[LvGraph], a[LvTimeAxis]})
        if (g.Height != 0)
            GdiFrameRect(canvas, g.Left - 1, g.Top - 1, g.Left + g.Width + 1, g.Top + g.Height + 1, Qt::black);
}

// Draws 62 samples as one line, four samples to three pixels, so it is 45 pixels wide. The gain
// code scales the height: a sample of 50 at gain 2 rises 2 * 50 * 15 / 50 = 30 pixels above y0.
void DrawBeatTemplate(QPainter &q, int x, const int32_t *samples, int y0, int g)
{
    QPolygon points;
    points.reserve(62);
    for (int i = 0; i <= 61; ++i)
        points << QPoint(x + (3 * i) / 4, y0 - g * samples[i] * 15 / 50);
    q.drawPolyline(points);
}

// Places the current beat in the middle and its neighbours at distances given by the RR intervals,
// 15 pixels per 100 ms, so 800 ms takes 120 pixels.
void DrawRrGroupsLead(QPainter &canvas, QImage &bitmap, int lead, const TGraphArea &area, const TRrGraphData &d,
                      const TRrGraphView &v)
{
    if (area.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, area, Qt::white);
    const int w = area.Width, h = area.Height, y0 = h / 2, g = v.GainCode, n = d.Count();
    const int c = v.CurrentRrInterval;
    // Half the template width to the left of the centre, so that the current beat appears centred.
    const int xc = w / 2 - 23;
    {
        QPainter q(&bitmap);
        GraphPaint::TileGridRows(q, GraphPaint::GridTile(lead), 0, y0, w, h);
        GraphPaint::MillivoltRuler(q, 0, y0, h, g);
        GraphPaint::MillivoltRuler(q, w - 4, y0, h, g);
    }
    // Interval 0 has no earlier beat to measure from, so the pair of lines is left out.
    if (c != 0) {
        const QColor navy = Bgr(0x800000);
        GraphPaint::DottedVertical(bitmap, xc, navy);
        GraphPaint::DottedVertical(bitmap, xc - d.At(c).RR * 15 / 100, navy);
    }
    {
        QPainter q(&bitmap);
        auto samplesOf = [&](int i) -> const int32_t * {
            static const TGRSpectrum none{};
            const uint8_t code = d.At(i).Code;
            // A code without a template draws as a flat line from the zeroed spectrum.
            const TGRSpectrum &t = code < d.Templates.size() ? d.Templates[code] : none;
            return lead == 2 ? t.B : t.A;
        };
        auto pen = [&](const QColor &colour) {
            QPen p(colour);
            p.setWidth(v.LineWidth);
            q.setPen(p);
        };
        int x = xc;
        for (int i = c + 1; i < n; ++i) {
            pen(i == c + 1 ? QColor(0, 0, 192) : QColor(128, 128, 128));
            // An interval belongs to the beat that ends it, so its own RR separates beat i from
            // the one before.
            x += d.Intervals[i].RR * 15 / 100;
            DrawBeatTemplate(q, x, samplesOf(i), y0, g);
            if (x >= w)
                break;
        }
        x = xc;
        for (int j = c - 1; j >= 0; --j) {
            pen(j == c - 1 ? QColor(0, 0, 192) : QColor(128, 128, 128));
            // Going back, the distance from beat j to its successor is the RR of j + 1. For j = c
            // - 1 this is the same expression as for the left dotted line, so the two coincide.
            x -= d.At(j + 1).RR * 15 / 100;
            DrawBeatTemplate(q, x, samplesOf(j), y0, g);
            // Tested after drawing, because a template that starts left of the edge can still
            // reach into view.
            if (x < 0)
                break;
        }
        // The current beat comes last, so its red line lies over any neighbour it overlaps.
        pen(QColor(192, 0, 0));
        DrawBeatTemplate(q, xc, samplesOf(c), y0, g);
        if (lead == 1)
            GraphPaint::DrawScaleCaptionText(q, {0, 0, w, h}, QStringLiteral("5 см/сек"), g);
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

// Paints straight onto the canvas, so it has to follow the copying of the lead bitmaps, which
// would cover it.
void DrawRrGroupsLabel(QPainter &canvas, const TGraphArea &lead1, const TRrGraphData &d, const TRrGraphView &v)
{
    const int c = v.CurrentRrInterval;
    if (c == 0)
        return;
    const int rr = d.At(c).RR;
    const int xc = lead1.Left + lead1.Width / 2 - 23;
    // Same conversion as in DrawRrGroupsLead, so the bar spans the two dotted lines. With a lead
    // 646 wide at left 0 and an RR of 800, xc is 300, xp is 180 and the box is centred at 240.
    const int xp = xc - rr * 15 / 100;
    const QString line1 = QStringLiteral("RR = ") + QString::number(rr) + QStringLiteral(" мсек");
    const QString line2 = QStringLiteral("ЧСС = ") + (rr != 0 ? QString::number(60000 / rr) : QStringLiteral("-"));
    canvas.save();
    canvas.setFont(MakeVornFont(QStringLiteral("Tahoma"), 8));
    const QFontMetrics fm = canvas.fontMetrics();
    const int th = fm.height();
    const int B = std::max(fm.horizontalAdvance(line1), fm.horizontalAdvance(line2)) + 8;
    const int H = th + th - 1;
    const int m = (xp + xc) / 2;
    // The bar is drawn first and its middle disappears behind the text box; H / 2 + 5 puts its six
    // rows level with the middle of the box.
    FillGradientRect(canvas, QColor(224, 224, 255), xp, H / 2 + 5, xc - xp + 1, 6, QColor(176, 176, 240));
    FillGradientRoundRect(canvas, QColor(240, 240, 255), m - B / 2, 8, B, H, QColor(160, 160, 240));
    canvas.setPen(Qt::black);
    canvas.drawText(m - fm.horizontalAdvance(line1) / 2, 8 + fm.ascent(), line1);
    canvas.drawText(m - fm.horizontalAdvance(line2) / 2, th + 7 + fm.ascent(), line2);
    canvas.restore();
}

void PaintBoxRRGroupsPaint(QPainter &canvas, QImage &bitmap, int width, int height, const TRrGraphData &d,
                           const TRrGraphView &v)
{
    if (d.Templates.empty())
        return;
    const TGraphArea &a1 = v.RrGroupsAreas[RgLead1];
    DrawRrGroupsLead(canvas, bitmap, 1, a1, d, v);
    DrawRrGroupsLead(canvas, bitmap, 2, v.RrGroupsAreas[RgLead2], d, v);
    GdiFrameRect(canvas, 0, 0, width, height, Qt::black);
    if (a1.Height != 0)
        GdiFrameRect(canvas, a1.Left - 1, a1.Top - 1, a1.Left + a1.Width + 1, a1.Top + a1.Height + 1, Qt::black);
    DrawRrGroupsLabel(canvas, a1, d, v);
}

// Draws one table row with one interval per pixel column. The vertical scale comes from this row's
// own extremes, so heights cannot be compared between rows.
void PaintFullRrRow(QImage &bitmap, const QColor &background, int first, int last, const TRrGraphData &d,
                    bool showNoise)
{
    // Filled before the checks, so a row without valid data still shows a plain background.
    bitmap.fill(background);
    const int n = d.Count(), w = bitmap.width(), h = bitmap.height();
    if (n == 0 || first < 0 || first > last || w <= 0 || h <= 0)
        return;
    // Only the end is limited to the data; first has to be a valid index already.
    last = std::min(last, n - 1);
    if (showNoise)
        for (int k = first; k < n && k - first < w; ++k)
            if (d.Intervals[k].Code == kNoise)
                for (int y = 0; y < h; ++y)
                    bitmap.setPixel(k - first, y, qRgb(255, 128, 128));
    int lo = d.Intervals[first].RR, hi = lo;
    for (int k = first; k <= last; ++k) {
        lo = std::min(lo, d.Intervals[k].RR);
        hi = std::max(hi, d.Intervals[k].RR);
    }
    const int mid = (lo + hi) / 2, yc = h / 2;
    // The factor is formed in floating point: an integer (h - 4) / (max - min)
    // is 0 for any row whose range exceeds its height, and every row goes flat.
    const int64_t scale = hi == lo ? 0 : static_cast<int64_t>(static_cast<double>(h - 4) / (hi - lo) * 65536.0);
    auto row = [&](int k) { return yc - static_cast<int>((static_cast<int64_t>(d.Intervals[k].RR - mid) * scale) >> 16); };
    // Starting at column -1 from the previous interval makes the curve continue from the row
    // above. That interval takes no part in the range, so its point may lie outside the bitmap.
    QPoint pen = first > 0 ? QPoint(-1, row(first - 1)) : QPoint(0, row(first));
    for (int k = first; k <= last && k - first < w; ++k) {
        const QPoint to(k - first, row(k));
        GraphPaint::PlotLine(bitmap, pen.x(), pen.y(), to.x(), to.y(), kCurve);
        pen = to;
    }
}

} // namespace RrPaint
