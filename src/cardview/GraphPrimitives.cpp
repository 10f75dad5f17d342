/*
 * Draws the parts that graphs are built from: signal strips with their grid and marks, scales,
 * time axes, captions and raw pixel lines. The larger routines share one path: skip an empty area,
 * let BeginBitmap size and fill the caller's bitmap, paint into it in the bitmap's own
 * coordinates, then copy it to the canvas at the area's corner. The strip routines share a
 * baseline row and one set of scale factors, 3/4 pixel per sample and 15 pixels per 50 signal
 * units, each multiplied by its code, so grid, curve, marks and rulers line up only while all of
 * them use the same numbers.
 */
#include "GraphPrimitives.h"

#include "CardTexts.h"
#include "Common/GuiHelpersUnit.h"
#include "card/EcgCardRecords.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace GraphPaint {

namespace {

// Point sizes of the forms are for 96 dots per inch; pixel heights keep the
// texts the same size on every screen and in off-screen images.
constexpr int k7pt = 9;
// 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11; 7 points give 9.33,
// rounded to 9.
constexpr int k8pt = 11;

void Blit(QPainter &canvas, const QImage &bitmap, const TGraphArea &area)
{
    canvas.drawImage(area.Left, area.Top, bitmap);
}

// Here y is the top of the text, while drawText expects the baseline, so the ascent is added.
void Text(QPainter &p, int x, int y, const QString &text)
{
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

// The default locale picks the decimal separator, so the labels follow its comma or point.
QString Fixed2(double v)
{
    return QLocale().toString(v, 'f', 2);
}

// Rows of grid tiles from the baseline down and up; each row starts at x0.
void TileRows(QPainter &p, const QImage &tile, int x0, int y0, int w, int h)
{
    const int tw = tile.width(), th = tile.height();
    auto row = [&](int y) {
        for (int x = x0; x < w; x += tw)
            p.drawImage(x, y, tile);
    };
    // With y0 = 100, tiles 300 high and h = 500, this pass draws rows at 100 and 400 and the next
    // one a row at -200, which covers the top.
    for (int y = y0; y < h; y += th)
        row(y);
    for (int y = y0 - th; y + th > 0; y -= th)
        row(y);
}

// The row of signal level zero. With scrolling, content of 600 and a page of 400, position 100
// leaves it at the middle, 0 moves it 100 pixels down and 200 moves it 100 up. The channel and its
// calibration strip both call this to agree on the row.
int Baseline(bool hasFragment, int h, const TFragmentStrip &strip)
{
    int y0 = h / 2;
    if (hasFragment && strip.VScrollVisible)
        y0 = h / 2 + (strip.ContentHeight - strip.PageHeight) / 2 - strip.ScrollPos;
    return y0;
}

// Writes straight into the image, so it has to run while no painter is open on it. Kind 0 measures
// time and its lines cross both leads; the other kind measures amplitude and shows only on its own
// lead.
void DrawMarkLines(QImage &img, const TFragmentStrip &strip, int kind, int lead, int y0)
{
    const int p = strip.FirstSample, s = strip.SpeedCode, g = strip.GainCode;
    for (const TStripMark &m : strip.Marks) {
        if (m.Kind != kind)
            continue;
        if (kind == 0) {
            // Sample 120 in a strip that starts at sample 100, at speed code 2, lands on column 20
            // * 2 * 3 / 4 = 30.
            DottedVertical(img, ((m.X1 - p) * s * 3) / 4, Bgr(0x008000));
            DottedVertical(img, ((m.X2 - p) * s * 3) / 4, Bgr(0x008000));
        } else if (m.Lead == lead) {
            // Fifty signal units make 15 pixels at gain code 1, so a level of 100 sits 30 pixels
            // above the baseline.
            DottedHorizontal(img, y0 - (m.Y1 * g * 15) / 50, Bgr(0xC00000));
            DottedHorizontal(img, y0 - (m.Y2 * g * 15) / 50, Bgr(0xC00000));
        }
    }
}

void DrawMarkLabels(QPainter &q, int h, const TFragmentStrip &strip, int kind, int lead, int y0)
{
    const int p = strip.FirstSample, s = strip.SpeedCode, g = strip.GainCode;
    SetMarkLabelFont(q);
    const QFontMetrics fm = q.fontMetrics();
    for (const TStripMark &m : strip.Marks) {
        // Unlike the lines, a label of either kind appears only on the lead its mark belongs to.
        if (m.Kind != kind || m.Lead != lead)
            continue;
        if (kind == 0) {
            int x1 = ((m.X1 - p) * s * 3) / 4, x2 = ((m.X2 - p) * s * 3) / 4;
            if (x1 > x2)
                std::swap(x1, x2);
            // For a time mark Y1 is a pixel row, kept 5 pixels inside the strip. The inner max
            // keeps the upper bound from dropping below 5 in a very low strip, as std::clamp
            // requires.
            const int row = std::clamp(m.Y1, 5, std::max(5, h - 5));
            const QColor green = Bgr(0x008000);
            GdiFillRect(q, x1, row - 2, x2 + 1, row + 2, green);
            // Samples are 0.01 s apart, so a span of 80 reads 0.80 s and 6000 / 80 = 75 per
            // minute. A span of zero gets no rate, as it would divide by zero.
            const int n = std::abs(m.X2 - m.X1);
            QString text = Fixed2(n * 0.01) + QStringLiteral("с");
            if (n != 0)
                text += QStringLiteral(" (") + QString::number(6000 / n) + QStringLiteral("уд)");
            const int tw = fm.horizontalAdvance(text), th = fm.height();
            // Centres the label on the span, with 2 pixels of padding on each side: from 100 to
            // 180 with a text 60 wide it starts at 108. A wider text sticks out on both sides.
            const int left = x1 + ((x2 - x1) - tw - 4) / 2;
            const int top = row - th / 2;
            GdiFillRect(q, left, top, left + tw + 4, top + th, green);
            Text(q, left + 2, top, text);
        } else {
            int y1 = y0 - (m.Y1 * g * 15) / 50, y2 = y0 - (m.Y2 * g * 15) / 50;
            if (y1 > y2)
                std::swap(y1, y2);
            // In an amplitude mark X1 is already a pixel column, so neither the first sample nor
            // the speed enters here.
            const int x = m.X1;
            const int mid = y1 + (y2 - y1) / 2;
            const QColor blue = Bgr(0xC00000);
            GdiFillRect(q, x - 2, y1, x + 2, y2 + 1, blue);
            // One unit is 0.02 mV, so a difference of 50 reads 1.00 mV.
            const QString text = Fixed2(std::abs(m.Y2 - m.Y1) * 0.02) + QStringLiteral("мВ");
            const int tw = fm.horizontalAdvance(text), th = fm.height();
            const int left = x - (tw + 4) / 2;
            GdiFillRect(q, left, mid - th / 2, x + (tw + 4) / 2, mid + th / 2, blue);
            Text(q, left + 2, mid - th / 2, text);
        }
    }
}

// The side of 300 is a multiple of all four grid steps, so tiles laid edge to edge continue the
// pattern without a seam. The colours run from the finest step to the coarsest.
QImage MakeGridTile(const std::array<uint32_t, 4> &colours)
{
    QImage tile(300, 300, QImage::Format_RGB32);
    tile.fill(Qt::white);
    // The coarsest step that divides the coordinate wins: 30 is also a multiple of 15 and 3 but
    // gets level 2, and 31 gets -1, no line.
    auto level = [](int v) { return v % 150 == 0 ? 3 : v % 30 == 0 ? 2 : v % 15 == 0 ? 1 : v % 3 == 0 ? 0 : -1; };
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            // Where two lines cross, the coarser one keeps its colour.
            const int l = std::max(level(x), level(y));
            if (l >= 0)
                tile.setPixel(x, y, Bgr(colours[l]).rgb());
        }
    }
    return tile;
}

} // namespace

namespace {
// Two pixels set in every four along one row or column.
void Dotted(QImage &img, int pos, bool vertical, const QColor &c)
{
    const int length = vertical ? img.height() : img.width();
    // A line outside the image is dropped, so callers may pass positions that have scrolled out of
    // view.
    if (pos < 0 || pos >= (vertical ? img.width() : img.height()))
        return;
    const QRgb rgb = c.rgb();
    for (int i = 0; i < length; ++i)
        if ((i & 3) < 2)
            img.setPixel(vertical ? pos : i, vertical ? i : pos, rgb);
}
} // namespace

void DottedVertical(QImage &img, int x, const QColor &c)
{
    Dotted(img, x, true, c);
}

void DottedHorizontal(QImage &img, int y, const QColor &c)
{
    Dotted(img, y, false, c);
}

// Bresenham's line with the end point left out, so that joined segments do not write their common
// pixel twice. From (0, 0) to (4, 2) it sets (0, 0), (1, 1), (2, 1) and (3, 2). The image must
// have 32-bit pixels, since rows are written as QRgb.
void PlotLine(QImage &img, int x0, int y0, int x1, int y1, QRgb rgb)
{
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    const int w = img.width(), h = img.height();
    while (!(x0 == x1 && y0 == y1)) {
        // Clipping is done pixel by pixel: the walk goes on outside the image, so the visible part
        // keeps its exact slope.
        if (x0 >= 0 && x0 < w && y0 >= 0 && y0 < h)
            reinterpret_cast<QRgb *>(img.scanLine(y0))[x0] = rgb;
        const int e2 = 2 * err;
        if (e2 >= dy)
            err += dy, x0 += sx;
        if (e2 <= dx)
            err += dx, y0 += sy;
    }
}

void PlotPixel(QImage &img, int x, int y, QRgb rgb)
{
    if (x >= 0 && x < img.width() && y >= 0 && y < img.height())
        reinterpret_cast<QRgb *>(img.scanLine(y))[x] = rgb;
}

void PlotPolyline(QImage &img, const QPolygon &points, QRgb rgb)
{
    for (int i = 1; i < points.size(); ++i)
        PlotLine(img, points[i - 1].x(), points[i - 1].y(), points[i].x(), points[i].y(), rgb);
    // PlotLine leaves its end point out, so the last pixel is set here. A polygon of a single
    // point shows as one pixel for the same reason.
    if (!points.isEmpty())
        PlotPixel(img, points.back().x(), points.back().y(), rgb);
}

// Inverts every fourth pixel of a row. With keep at 0, a second call brings the colours back, so
// the row can be drawn and removed without a repaint. Otherwise pixels equal to keep, compared
// with their alpha byte, are left alone.
void InvertRowDots(QImage &img, int row, QRgb keep)
{
    if (row < 0 || row >= img.height())
        return;
    auto *line = reinterpret_cast<QRgb *>(img.scanLine(row));
    for (int x = 0; x < img.width(); x += 4)
        if (keep == 0 || line[x] != keep)
            line[x] = 0xFF000000u | (~line[x] & 0x00FFFFFFu);
}

// Lays out the graph between two scales with one-pixel gaps. At W = 500 the left scale takes
// columns 1 to 36, the graph 38 to 461 and the right scale 463 to 498. As the width shrinks the
// graph goes first, down to nothing at 76, and the max calls keep sizes from going negative.
TLevelAreas ComputeLevelGraphAreas(int W, int H, bool timeAxis)
{
    const int c = W >= 39 ? 36 : std::max(W - 2, 0);
    const int f = W > 76 ? W - 76 : 0;
    const int g = std::max(W - 2 - f - c, 0);
    const int h = std::max(W - 4 - f - c, 0);
    const int left = std::max(g - h - 1, 0);
    TLevelAreas a{};
    if (!timeAxis) {
        const int gh = std::max(H - 2, 0);
        a[LvGraph] = {g, 1, f, gh};
        a[LvLeftScale] = {left, 1, h, gh};
        a[LvRightScale] = {W - c - 1, 1, c, gh};
        return a;
    }
    // At H = 200 the graph takes rows 1 to 177, the corners 178 to 198 and the time axis 179 to
    // 198, one row below the graph.
    const int gh = H > 23 ? H - 23 : 0;
    const int t = H >= 23 ? 20 : std::max(H - 2, 0);
    const int e = std::max(H - 2 - gh, 0);
    a[LvGraph] = {g, 1, f, gh};
    a[LvLeftScale] = {left, 1, h, gh};
    a[LvRightScale] = {W - c - 1, 1, c, gh};
    a[LvTimeAxis] = {g, H - t - 1, f, t};
    a[LvCornerLeft] = {left, gh + 1, h, e};
    a[LvCornerRight] = {W - c - 1, gh + 1, c, e};
    return a;
}

void CursorInfoBox(QPainter &q, int x, int areaWidth, const QStringList &lines, const QColor &textColour,
                   const QColor &pen, const QColor &brush)
{
    QFont f = AxisFont();
    f.setBold(true);
    q.setFont(f);
    const QFontMetrics fm = q.fontMetrics();
    int widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
    const int lineHeight = fm.height();
    const int boxWidth = widest + 6;
    const int boxHeight = 4 + lineHeight * static_cast<int>(lines.size());
    // The box goes to the side with more room, two pixels clear of the cursor. At x = 300 in an
    // area of 400, a box 80 wide covers 218 to 297.
    const int left = x < (areaWidth >> 1) ? x + 3 : x - boxWidth - 3 + 1;
    q.setPen(pen);
    q.setBrush(brush);
    // The pen adds a pixel on the right and at the bottom, hence one less in both sizes.
    q.drawRoundedRect(QRect(left, 2, boxWidth - 1, boxHeight - 1), 2.5, 2.5);
    q.setPen(textColour);
    q.setBrush(Qt::NoBrush);
    for (int i = 0; i < lines.size(); ++i)
        q.drawText(left + 3, 4 + i * lineHeight + fm.ascent(), lines[i]);
}

void DrawZoomCaption(QPainter &q, int zoom)
{
    DrawZoomCaptionText(q, QString::number(zoom) + QStringLiteral("x"));
}

void DrawZoomCaptionText(QPainter &q, const QString &zoomText)
{
    QFont f = AxisFont();
    f.setBold(true);
    q.setFont(f);
    const QString text = QStringLiteral("Увеличение = ") + zoomText;
    const QFontMetrics fm = q.fontMetrics();
    GdiRectangle(q, 2, 2, 2 + fm.horizontalAdvance(text) + 8, 2 + fm.height() + 4, Qt::black, Bgr(0x00FFFF));
    q.setPen(Qt::black);
    q.drawText(6, 4 + fm.ascent(), text);
}

// Reuses the bitmap while size and format match, so repeated paints do not allocate. The old
// content is always overwritten by the fill.
void BeginBitmap(QImage &bitmap, const TGraphArea &area, const QColor &fill)
{
    if (bitmap.width() != area.Width || bitmap.height() != area.Height || bitmap.format() != QImage::Format_RGB32)
        bitmap = QImage(area.Width, area.Height, QImage::Format_RGB32);
    bitmap.fill(fill);
}

// The lowest byte is red and the third is blue: 0xC00000 is a blue and 0x00FFFF a yellow.
QColor Bgr(uint32_t value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QFont AxisFont()
{
    return MakeVornFont(QStringLiteral("Arial"), 0, k8pt);
}

void SetGraphLabelFont(QPainter &canvas)
{
    QFont f = MakeVornFont(QStringLiteral("Verdana"), 0, k7pt);
    f.setBold(true);
    canvas.setFont(f);
    canvas.setPen(Qt::black);
}

// Sets the pen along with the font, because the labels are white text on filled boxes.
void SetMarkLabelFont(QPainter &canvas)
{
    canvas.setFont(MakeVornFont(QStringLiteral("Arial"), 0, k8pt));
    canvas.setPen(Qt::white);
}

void ClearGraphArea(QPainter &canvas, QImage &bitmap, const TGraphArea &area)
{
    if (area.IsEmpty())
        return;
    BeginBitmap(bitmap, area, Qt::white);
    Blit(canvas, bitmap, area);
}

void DrawTimeAxis(QPainter &canvas, QImage &bitmap, const TGraphArea &area, const TTimeAxis &axis)
{
    if (area.IsEmpty())
        return;
    BeginBitmap(bitmap, area, Qt::white);
    {
        QPainter q(&bitmap);
        q.setFont(AxisFont());
        q.setPen(Qt::black);
        const QFontMetrics fm = q.fontMetrics();
        const int z = axis.Zoom;
        // Steps in minutes for labelled and plain ticks. The zoom is the number of pixels per
        // minute, so the closer the minutes lie, the wider the steps.
        int major = 5, minor = 1;
        switch (z) {
        case 1: major = 60, minor = 10; break;
        case 2: major = 30, minor = 10; break;
        case 4: major = 15, minor = 5; break;
        case 8: major = 10, minor = 1; break;
        default: break;
        }
        // Ticks stand in the middle of their minute, at column 4 for a zoom of 8.
        int x = z >> 1;
        // The bound on i by the width ends the loop even if the zoom is 0 and x never moves.
        for (int i = 0; axis.FirstMinute + i < axis.MinuteCount && x < area.Width && i < area.Width; ++i, x += z) {
            // Counting from the start minute puts ticks on round clock times: with a start at
            // minute 7 and a step of 60, the first label comes 53 minutes in.
            const int c = axis.FirstMinute + i + axis.StartMinute;
            if (c % minor != 0)
                continue;
            const bool isMajor = c % major == 0;
            GdiLine(q, x, 1, x, isMajor ? 5 : 3, Qt::black);
            if (isMajor) {
                const QString label =
                    CardTexts::MinuteToClockText(axis.StartHour, axis.StartMinute, 0, axis.FirstMinute + i);
                const int width = fm.horizontalAdvance(label);
                Text(q, TimeLabelLeft(x, width, area.Width), 6, label);
            }
        }
    }
    Blit(canvas, bitmap, area);
}

// Centres a label on its tick but keeps it inside the axis: width 40 on an axis of 500 starts at 0
// for x = 10 and at 460 for x = 495. A text wider than the axis starts at 0.
int TimeLabelLeft(int x, int textWidth, int axisWidth)
{
    return std::max(std::min(x - (textWidth >> 1), axisWidth - textWidth), 0);
}

// For height 202, text height 10 and values 50 to 150 without the full range, Lower is 48, K is
// 200 / 102 = 1.96 pixels per unit, Step is 8 and FirstValue is 51.
THrScale HrScaleFor(int height, int textHeight, int minHr, int maxHr, bool fullRange)
{
    THrScale s;
    const int d = std::max(height - 2, 0);
    if (!fullRange) {
        // Takes an even number below the minimum, 48 for both 50 and 51, but not below zero.
        const int q = minHr / 2 - 1;
        s.Lower = q > 0 ? 2 * q : 0;
    }
    s.Upper = maxHr;
    const int range = maxHr - s.Lower;
    s.K = range != 0 ? static_cast<double>(d) / range : 0.0;
    // The number of labels that fit, with 0.4 of a text height between them. If not even one fits,
    // the step becomes twice the maximum.
    const double n = textHeight > 0 ? d / (textHeight * 1.4) : 0.0;
    const double step = n >= 1 ? range / n : 2.0 * maxHr;
    s.Step = static_cast<int>(std::ceil(step));
    // DrawHrScale adds this step in a loop, which would not end with zero.
    if (s.Step <= 0)
        s.Step = 1;
    // Starts half a text height above the lower edge, so the first label is not cut off.
    s.FirstValue = s.K != 0 ? s.Lower + static_cast<int>(std::ceil(textHeight / (2 * s.K))) : s.Lower;
    return s;
}

void DrawHrScale(QPainter &canvas, QImage &bitmap, const TGraphArea &area, int minHr, int maxHr, bool fullRange)
{
    if (area.IsEmpty())
        return;
    BeginBitmap(bitmap, area, Qt::white);
    {
        QPainter q(&bitmap);
        q.setFont(AxisFont());
        q.setPen(Qt::black);
        const QFontMetrics fm = q.fontMetrics();
        const int t = fm.height();
        const THrScale s = HrScaleFor(area.Height, t, minHr, maxHr, fullRange);
        for (int v = s.FirstValue; v <= s.Upper; v += s.Step) {
            if (v == s.Lower)
                continue;
            const int y = HrScaleRow(s, area.Height, v);
            const QString text = QString::number(v);
            // A label near the upper edge is pushed down to stay whole, though it is then no
            // longer centred on its value.
            const int top = std::max(y - t / 2, 0);
            Text(q, (area.Width - fm.horizontalAdvance(text)) / 2, top, text);
        }
    }
    Blit(canvas, bitmap, area);
}

void DrawScaleCaptionFor(QPainter &canvas, const TGraphArea &area, int speedCode, int gainCode)
{
    DrawScaleCaptionText(canvas, area,
                         QString::fromLatin1(speedCode == 1   ? "25 "
                                             : speedCode == 2 ? "50 "
                                             : speedCode == 4 ? "100 "
                                                              : "200 ") +
                             QStringLiteral("мм/сек"),
                         gainCode);
}

void DrawScaleCaptionText(QPainter &canvas, const TGraphArea &area, const QString &speed, int gainCode)
{
    const QString title = QStringLiteral("Масштаб:");
    // Matches the pixel scale: at gain code 1 a millivolt is 15 pixels, and at 3 pixels per
    // millimetre that is 5 mm, or 2 mV per cm.
    const QString gain = QString::fromLatin1(gainCode == 1 ? "2,0 " : gainCode == 2 ? "1,0 " : gainCode == 4 ? "0,5 " : "0,25 ") +
                         QStringLiteral("мВ/см");
    canvas.save();
    SetGraphLabelFont(canvas);
    const QFontMetrics fm = canvas.fontMetrics();
    // The 40 is the sum of the 4-pixel margins at both ends and the two gaps of 16 between the
    // three texts.
    const int w = fm.horizontalAdvance(title + speed + gain) + 40;
    const int t = fm.height();
    // Only the width of the area is used, so the canvas origin has to be at the area's left top
    // corner.
    const int x = area.Width - w - 4;
    GdiFillRect(canvas, x, 0, x + w, t + 2, Qt::white);
    const int speedX = x + 4 + fm.horizontalAdvance(title) + 16;
    Text(canvas, x + 4, 1, title);
    Text(canvas, speedX, 1, speed);
    Text(canvas, speedX + fm.horizontalAdvance(speed) + 16, 1, gain);
    GdiLine(canvas, x - 1, 0, x - 1, t + 2, Qt::gray);
    GdiLine(canvas, x - 1, t + 2, x + w, t + 2, Qt::gray);
    canvas.restore();
}

void TileGridRows(QPainter &p, const QImage &tile, int x0, int y0, int w, int h)
{
    TileRows(p, tile, x0, y0, w, h);
}

// Each band is one millivolt high, 30 pixels at gain code 2. Silver starts below the baseline and
// white above it, so the colours keep alternating across it.
void MillivoltRuler(QPainter &p, int left, int y0, int h, int gain)
{
    const QColor silver = Bgr(0xC0C0C0);
    const int mv = 15 * gain;
    bool useSilver = true;
    for (int y = y0; y < h; y += mv, useSilver = !useSilver)
        GdiFillRect(p, left, y, left + 4, y + mv, useSilver ? silver : Qt::white);
    useSilver = false;
    for (int y = y0; y > 0; y -= mv, useSilver = !useSilver)
        GdiFillRect(p, left, y - mv, left + 4, y, useSilver ? silver : Qt::white);
}


// Both tiles are built on the first call and kept, so the reference stays valid. Through Bgr the
// first set comes out greenish and the second, for lead 2, bluish.
const QImage &GridTile(int lead)
{
    static const QImage tile1 = MakeGridTile({0xC8F0C8, 0xB0D0B0, 0x90C090, 0x60A060});
    static const QImage tile2 = MakeGridTile({0xF0C8C8, 0xD0B0B0, 0xC09090, 0xA06060});
    return lead == 2 ? tile2 : tile1;
}

void DrawFragmentChannel(const TFragment *fragment, QPainter &canvas, QImage &bitmap, const TGraphArea &area, int lead,
                         const TFragmentStrip &strip)
{
    if (area.IsEmpty())
        return;
    BeginBitmap(bitmap, area, Qt::white);
    const int w = area.Width, h = area.Height;
    const int p = strip.FirstSample, s = strip.SpeedCode, g = strip.GainCode;
    const int y0 = Baseline(fragment != nullptr, h, strip);
    // Zero or negative: the grid starts where sample 0 would be, so it moves along with the curve
    // when the strip scrolls.
    const int xStart = -(p * s * 3) / 4;
    {
        QPainter q(&bitmap);
        TileRows(q, GridTile(lead), xStart, y0, w, h);
        if (fragment) {
            const QColor silver = Bgr(0xC0C0C0);
            bool useSilver = true;
            // A band of 75 * s pixels is 100 samples, one second.
            for (int x = xStart; x < w; x += 75 * s, useSilver = !useSilver)
                GdiFillRect(q, x, h - 4, x + 75 * s, h, useSilver ? silver : Qt::white);
            const int mv = 15 * g;
            useSilver = true;
            for (int y = y0; y < h; y += mv, useSilver = !useSilver) {
                GdiFillRect(q, 0, y, 4, y + mv, useSilver ? silver : Qt::white);
                GdiFillRect(q, w - 4, y, w, y + mv, useSilver ? silver : Qt::white);
            }
            useSilver = false;
            for (int y = y0; y > 0; y -= mv, useSilver = !useSilver) {
                GdiFillRect(q, 0, y - mv, 4, y, useSilver ? silver : Qt::white);
                GdiFillRect(q, w - 4, y - mv, w, y, useSilver ? silver : Qt::white);
            }

            QPen pen(Qt::black);
            pen.setWidth(strip.LineWidth);
            q.setPen(pen);
            QPolygon curve;
            for (int j = 0; p + j <= 499; ++j) {
                // The two leads alternate in Samples, lead 2 at the odd places, and a stored 128
                // lies on the baseline. The index stops at 499, the last sample of a lead.
                const int v = fragment->Samples[2 * (p + j) + (lead == 2 ? 1 : 0)] - 128;
                const QPoint pt((j * s * 3) / 4, y0 - (g * v * 15) / 50);
                curve << pt;
                if (p + j == 499)
                    curve << QPoint(pt.x() + 1, pt.y());
                // Checked after the point is added, so the curve runs on past the right edge and
                // does not stop short of it.
                if (pt.x() >= w)
                    break;
            }
            q.drawPolyline(curve);
        }
    }
    if (fragment && !strip.Marks.empty()) {
        // The kind of the most recent mark is drawn last, over the other kind.
        const int lastKind = strip.Marks.back().Kind;
        // Relies on kinds being 0 or 1 only. All lines are written before the painter for the
        // labels opens, so no line crosses a label.
        const int kinds[2] = {1 - lastKind, lastKind};
        for (int kind : kinds)
            DrawMarkLines(bitmap, strip, kind, lead, y0);
        QPainter q(&bitmap);
        for (int kind : kinds)
            DrawMarkLabels(q, h, strip, kind, lead, y0);
    }
    if (lead == 1) {
        QPainter q(&bitmap);
        DrawScaleCaptionFor(q, TGraphArea{0, 0, w, h}, s, g);
    }
    Blit(canvas, bitmap, area);
}

// Draws a pulse one millivolt high beside a channel. It lines up with that channel only if
// hasFragment and the strip are the same as in DrawFragmentChannel.
void DrawCalibrationStrip(bool hasFragment, QPainter &canvas, QImage &bitmap, const TGraphArea &area, int lead,
                          const TFragmentStrip &strip)
{
    if (area.IsEmpty())
        return;
    BeginBitmap(bitmap, area, Qt::white);
    const int h = area.Height;
    const int y0 = Baseline(hasFragment, h, strip);
    {
        QPainter q(&bitmap);
        const QImage &tile = GridTile(lead);
        // Starting a tile width before column 32 puts the edge of a tile, a coarsest grid line,
        // exactly on that column.
        TileRows(q, tile, 32 - tile.width(), y0, area.Width, h);
        // One millivolt is 15 pixels times the gain code, so at code 2 the pulse rises 30 pixels.
        const int top = y0 - 15 * strip.GainCode;
        QPen pulse(Bgr(0x400040));
        pulse.setWidth(2);
        q.setPen(pulse);
        const QPoint pts[] = {{6, y0}, {12, y0}, {12, top}, {20, top}, {20, y0}, {26, y0}};
        q.drawPolyline(pts, 6);
        GdiLine(q, area.Width - 1, 0, area.Width - 1, h, Qt::black);
        q.setFont(MakeVornFont(QStringLiteral("Arial"), 0, k7pt));
        q.setPen(Qt::black);
        const QString text = QStringLiteral("1мВ");
        Text(q, (32 - q.fontMetrics().horizontalAdvance(text)) / 2, y0 + 2, text);
    }
    Blit(canvas, bitmap, area);
}

} // namespace GraphPaint
