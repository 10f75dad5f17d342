/*
 * Paints the viewer's boxes into images: main strip, overview bar, row times, mini rows and scale.
 * The Paint functions first fill the background, then take positions from the view, so a repaint
 * depends on nothing left from the last one. Long vertical strokes go through TPixelPen straight
 * into the pixels while a QPainter is open on the same image, so the order of calls decides what
 * lies on top. Where samples are denser than pixels, TColumnWalker merges them into one stroke per
 * column; otherwise a polyline joins them.
 */
#include "FullEcgPainter.h"

#include "RawUnit.h"
#include "Common/GradientFill.h"
#include "Common/GuiHelpersUnit.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace FullEcg {

namespace {

// Looked up once: the family lookup reads the whole font list.
const QFont &Tahoma(int points, bool bold = false)
{
    static const QFont t7 = MakeVornFont(QStringLiteral("Tahoma"), 7);
    static const QFont t8 = MakeVornFont(QStringLiteral("Tahoma"), 8);
    static const QFont t8b = [] {
        QFont f = MakeVornFont(QStringLiteral("Tahoma"), 8);
        f.setBold(true);
        return f;
    }();
    // Two sizes exist: anything but 7 gives 8 points, and bold has an effect at 8 alone.
    return points == 7 ? t7 : bold ? t8b : t8;
}

QColor C(int32_t bgr)
{
    return VclColor::ToQColor(bgr);
}

QPen DottedPen(int32_t bgr)
{
    QPen pen(C(bgr), 0, Qt::DotLine);
    return pen;
}

// Without smoothing, painter lines fill whole pixels in the plain colour, like the strokes
// TPixelPen writes beside them.
void BeginPainter(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
}

// Straight writes into a 16-bit box for the strokes a repaint has thousands
// of. QPainter hands every tall or dotted line to its thread pool in slices,
// and waking the pool costs many times the pixels themselves; here a column
// costs its pixels and nothing else.
class TPixelPen
{
public:
    // Bits is fetched once and must stay valid for the pen's life. The image must outlive the pen
    // and must not be copied meanwhile: a shared copy would make a later painter detach the image
    // and leave Bits pointing at the old pixels.
    explicit TPixelPen(QImage &image)
        : Image(image), W(image.width()), H(image.height()), Direct(image.format() == QImage::Format_RGB16)
    {
        if (Direct) {
            Bits = image.bits();
            Stride = image.bytesPerLine();
        }
    }
    void SetColour(const QColor &c)
    {
        // Both forms are kept: Pixel for direct writes, Rgb for setPixel in other formats. Grey
        // 192,192,192 becomes 24, 48, 24 in the three fields, which is 0xC618.
        Rgb = c.rgb();
        // As QImage stores a colour in 5-6-5 bits: truncated.
        Pixel = uint16_t((qRed(Rgb) >> 3) << 11 | (qGreen(Rgb) >> 2) << 5 | qBlue(Rgb) >> 3);
    }
    // Pixels y0..y1 (either order, both drawn) of column x; with a step, every
    // step-th from y0 on, as a dotted pen starts its pattern.
    void VLine(int x, int y0, int y1, int step = 1)
    {
        if (x >= 0 && x < W)
            Run(y0, y1, step, H, [this, x](int y) { Put(x, y); });
    }
    void HLine(int y, int x0, int x1, int step = 1)
    {
        if (y >= 0 && y < H)
            Run(x0, x1, step, W, [this, y](int x) { Put(x, y); });
    }

private:
    // Every step-th place from `from` to `to` that lies in 0..size-1.
    template <class TPut>
    static void Run(int from, int to, int step, int size, TPut put)
    {
        const int dir = to >= from ? 1 : -1;
        const int count = (to - from) * dir;
        // Places before the image are skipped by arithmetic, not by looping. The start is rounded
        // up to a multiple of step so the dots keep their phase: from -4 with step 3, skip is 4, i
        // starts at 6 and the first dot is at 2, as in -4, -1, 2.
        int skip = 0;
        if (dir > 0 && from < 0)
            skip = -from;
        else if (dir < 0 && from >= size)
            skip = from - (size - 1);
        for (int i = (skip + step - 1) / step * step; i <= count; i += step) {
            const int at = from + i * dir;
            if (at < 0 || at >= size)
                break;
            put(at);
        }
    }
    void Put(int x, int y)
    {
        if (Direct)
            reinterpret_cast<uint16_t *>(Bits + qsizetype(y) * Stride)[x] = Pixel;
        else
            Image.setPixel(x, y, Rgb);
    }

    QImage &Image;
    int W = 0, H = 0;
    bool Direct = false;
    uchar *Bits = nullptr;
    qsizetype Stride = 0;
    QRgb Rgb = 0;
    uint16_t Pixel = 0;
};

// One column per pixel where several samples meet it, joined to the last.
class TColumnWalker
{
public:
    explicit TColumnWalker(TPixelPen &pen) : Pen(pen) {}
    // Samples must come in order of x. After y = 40, 44, 42 in column 5, a sample y = 50 in column
    // 6 draws column 5 from 40 to 44 and opens column 6 as 42 to 50, so the trace has no vertical
    // gap. A skipped column would stay blank, so this suits traces with at least one sample per
    // pixel.
    void Add(int x, int y)
    {
        if (!Started) {
            Started = true;
            X = x;
            MinY = MaxY = y;
        } else if (x != X) {
            Flush();
            MinY = MaxY = LastY;
            X = x;
            MinY = std::min(MinY, y);
            MaxY = std::max(MaxY, y);
        } else {
            MinY = std::min(MinY, y);
            MaxY = std::max(MaxY, y);
        }
        LastY = y;
    }
    // Add draws a column when the next one begins, so the caller must flush once after the last
    // sample or the final column is lost.
    void Flush()
    {
        if (Started)
            Pen.VLine(X, MinY, MaxY);
    }

private:
    TPixelPen &Pen;
    bool Started = false;
    int X = 0, MinY = 0, MaxY = 0, LastY = 0;
};

// A sample's height above the baseline is value * gain / 4000, computed in 64 bits to avoid
// overflow: 2000 at gain 100 rises 50 pixels. Column mode takes its colour from `lead`; the
// polyline uses the pen the caller has set on the painter.
void DrawChannel(QPainter &p, TPixelPen &pen, TRawData &raw, const TFullEcgView &v, int lead, bool columnMode,
                 int baseline, int width)
{
    const int gain = Gain(v.AmplitudeIndex);
    const int64_t n = v.SampleCount;
    if (columnMode) {
        pen.SetColour(C(LeadColour(lead)));
        TColumnWalker walker(pen);
        for (int64_t k = 0; v.FirstSample + k < n; ++k) {
            const int64_t x = v.SamplesToPixels(k);
            if (x > width)
                break;
            walker.Add(int(x), baseline - int(int64_t(raw.GetSample(lead, v.FirstSample + k)) * gain / 4000));
        }
        walker.Flush();
        return;
    }
    QPolygon line;
    for (int64_t k = 0; v.FirstSample + k < n; ++k) {
        const int64_t x = v.SamplesToPixels(k);
        // The point is added before the width test, so the line runs on to a sample beyond the
        // right edge and doesn't stop short of it.
        line << QPoint(int(x), baseline - int(int64_t(raw.GetSample(lead, v.FirstSample + k)) * gain / 4000));
        if (x > width)
            break;
    }
    if (line.size() > 1)
        p.drawPolyline(line);
    else if (line.size() == 1)
        p.drawPoint(line[0]);
}

// Starts at the interval that holds the strip's first moment and draws nothing if Find has none.
// The final interval gets no box, matching Find, which leaves it out as well.
void DrawRrBoxes(QPainter &p, const TFullEcgView &v, const TRrTimeline &rr, bool axes, int width, int height)
{
    const int64_t t0 = v.SamplesToMs(v.FirstSample);
    int i = rr.Find(t0);
    if (i < 0)
        return;
    const QFont &font = Tahoma(8);
    p.setFont(font);
    const QFontMetrics fm(font);
    for (; i < rr.Count() - 1; ++i) {
        const int64_t start = rr.StartOf(i);
        const int32_t len = rr.LengthOf(i);
        const int64_t x1 = v.SamplesToPixels(v.MsToSamples(start - t0));
        const int64_t x2 = v.SamplesToPixels(v.MsToSamples(start + len - t0));
        if (x1 >= width)
            break;
        if (axes) {
            // Dots made by hand: two pixels drawn, two left free.
            for (int y = 0; y < height; y += 4) {
                p.fillRect(QRect(int(x1), y, 1, 2), C(0x802020));
                p.fillRect(QRect(int(x2), y, 1, 2), C(0x802020));
            }
        }
        const QString t1 = QString::number(len);
        // The lower number is the rate per minute, so 800 ms shows 75. A zero length shows a dash,
        // which also avoids dividing by zero.
        const QString t2 = len == 0 ? QStringLiteral("-") : QString::number(60000 / len);
        const int h1 = fm.height();
        const int h2 = fm.height();
        const int w = std::max(fm.horizontalAdvance(t1), fm.horizontalAdvance(t2)) + 8;
        const int cx = int((x1 + x2) / 2);
        // The two text lines overlap by one pixel, hence the -1 here and in the lower line's top.
        const QRect box(cx - w / 2, 6, w, h1 + h2 - 1);
        FillGradientRoundRect(p, C(0xF0C0C0), box.left(), box.top(), box.width(), box.height(), C(0x802020));
        p.setPen(Qt::white);
        p.drawText(QRect(box.left(), 6, w, h1), Qt::AlignHCenter | Qt::AlignTop, t1);
        p.drawText(QRect(box.left(), 6 + h1 - 1, w, h2), Qt::AlignHCenter | Qt::AlignTop, t2);
    }
}

} // namespace

int32_t LeadColour(int lead)
{
    // Leads 6 to 11 repeat the hues of 0 to 5 at full brightness; a lead outside the table takes
    // the nearest end.
    static const int32_t kColours[12] = {0x008000, 0x800000, 0x000080, 0x008080, 0x800080, 0x808000,
                                         0x00FF00, 0xFF0000, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
    return kColours[std::clamp(lead, 0, 11)];
}

// Pixels per 4000 sample units, doubling with each index. CalibrationBarRect follows the same
// progression with its shift, so a change here needs one there.
int Gain(int amplitudeIndex)
{
    static const int kGain[5] = {25, 50, 100, 200, 400};
    return kGain[std::clamp(amplitudeIndex, 0, 4)];
}

void TRrTimeline::Assign(const std::vector<int32_t> &lengthsMs)
{
    Length = lengthsMs;
    Start.resize(Length.size());
    // The first interval begins before the recording's zero. Lengths 800, 900 and 1000 give starts
    // -800, 0 and 900.
    int64_t t = -800;
    for (size_t i = 0; i < Length.size(); ++i) {
        Start[i] = t;
        t += Length[i];
    }
}

int TRrTimeline::Find(int64_t t) const
{
    // The final interval is left out, so fewer than two intervals find nothing. With starts -800,
    // 0 and 900, a time of 100 gives index 1, while 950 gives -1 though the last interval covers
    // it; RrIntervalAt makes up for that.
    const int usable = Count() - 1;
    if (usable <= 0)
        return -1;
    // Last start not after t; lengths are never negative, so starts ascend.
    auto it = std::upper_bound(Start.begin(), Start.begin() + usable, t);
    if (it == Start.begin())
        return -1;
    int i = int(it - Start.begin()) - 1;
    // Zero-length intervals share a start; the first of them with room wins.
    while (i > 0 && Start[size_t(i - 1)] == Start[size_t(i)])
        --i;
    for (; i < usable && Start[size_t(i)] <= t; ++i)
        if (t < Start[size_t(i)] + Length[size_t(i)])
            return i;
    return -1;
}

// Returns one height per channel for 2, 3 or 12 channels. Integer division decides the exact rows,
// and the middle stays at half the height.
std::vector<int> MainBaselines(int channels, int height)
{
    const int c = height * 50 / 100;
    switch (channels) {
    case 2: {
        const int t = height / 3;
        return {c - t / 2, c + t / 2};
    }
    case 3: {
        const int g = height / 4;
        return {c - g, c, c + g};
    }
    case 12: {
        // Six leads above and six below the middle, h apart. Height 600 gives h = 40 and half =
        // 20, so the rows are 80 to 280 and 320 to 520.
        const int h = height / 15;
        const int half = h / 2;
        std::vector<int> b;
        for (int i = 0; i < 6; ++i)
            b.push_back(c - half - (5 - i) * h);
        for (int i = 0; i < 6; ++i)
            b.push_back(c + half + i * h);
        return b;
    }
    // Other channel counts get a single line, and PaintMainStrip then draws lead 0 alone because
    // it stops at the number of baselines.
    default:
        return {c};
    }
}

std::vector<int> MiniBaselinePercents(int leads)
{
    if (leads >= 3)
        return {25, 50, 75};
    if (leads == 2)
        return {33, 66};
    return {50};
}

void PaintMainStrip(QImage &image, TRawData &raw, const TFullEcgView &v, const TMainStripOptions &o)
{
    const int W = image.width();
    const int H = image.height();
    image.fill(C(kStripBack));
    TPixelPen pen(image);
    QPainter p(&image);
    BeginPainter(p);
    const int channels = raw.IsLoaded() ? raw.GetChannelCount() : 0;
    const std::vector<int> baselines = MainBaselines(channels, H);
    // Dotted: one pixel in three, as the dotted pen of the rest of the program.
    pen.SetColour(C(kBaselineColour));
    for (int y : baselines)
        pen.HLine(y, 0, W - 1, 3);
    const int64_t r = v.Rate();
    const int64_t n = v.SampleCount;
    // Rounded down to a whole second, so grid, ticks and times stay on full seconds wherever the
    // strip begins.
    const int64_t s0 = v.FirstSample - v.FirstSample % r;
    if (o.ShowTimeGrid) {
        const int64_t step = std::max<int64_t>(1, v.SpanIndex == 0 ? r / 2 : r / 5);
        for (int64_t s = s0; s < n; s += step) {
            const int64_t x = v.SamplesToPixels(s - v.FirstSample);
            if (x >= W)
                break;
            pen.VLine(int(x), 0, H - 1, 3);
        }
    }
    const QFont &font = Tahoma(7);
    p.setFont(font);
    const QFontMetrics fm(font);
    int64_t clock = int64_t(o.StartHour) * 3600 + int64_t(o.StartMinute) * 60 + s0 / r;
    for (int64_t s = s0; s < n; s += r, ++clock) {
        const int64_t x = v.SamplesToPixels(s - v.FirstSample);
        if (x >= W)
            break;
        // The solid line covers the dotted one at the same second. Without the grid, a tick fills
        // the lowest 28 rows; its start at H lies outside and is skipped by the pen.
        if (o.ShowTimeGrid)
            pen.VLine(int(x), 0, H - 1);
        else
            pen.VLine(int(x), H, H - 28);
        const QString text = ClockText(clock);
        const int tw = fm.horizontalAdvance(text);
        p.setPen(C(0x800000));
        p.drawText(int(x) - tw / 2, H - fm.descent(), text);
    }
    // True when W samples take up no more than W pixels, that is, when the samples are at least as
    // dense as the columns.
    const bool columnMode = v.SamplesToPixels(W) <= W;
    for (int lead = 0; lead < channels && lead < int(baselines.size()); ++lead) {
        p.setPen(C(LeadColour(lead)));
        DrawChannel(p, pen, raw, v, lead, columnMode, baselines[size_t(lead)], W);
    }
    // Drawn after the leads so that the boxes cover the signal.
    if (o.Rr && o.ShowRrIntervals)
        DrawRrBoxes(p, v, *o.Rr, o.ShowRrAxes, W, H);
    if (o.JumpMark >= 0) {
        // The spot a jump to an inexact fragment position meant.
        const int64_t x = v.SamplesToPixels(o.JumpMark - v.FirstSample);
        if (x >= 0 && x < W)
            p.fillRect(QRect(int(x) - 1, 0, 3, H), C(0x0000FF));
    }
}

TAxisSteps OverviewAxisSteps(int64_t d)
{
    struct TRow
    {
        int64_t Above;
        TAxisSteps Steps;
    };
    static const TRow kRows[] = {
        {30, {2, 1, 3, 0}},          {60, {5, 1, 3, 0}},        {300, {20, 5, 3, 0}},
        {600, {60, 30, 2, 0}},       {1800, {300, 60, 2, 5}},   {3600, {600, 60, 2, 10}},
        {10800, {900, 300, 2, 15}},  {21600, {1800, 900, 2, 30}}, {43200, {3600, 1800, 1, 60}},
    };
    // The rows ascend by Above and the last one that d exceeds wins, so their order matters: 5000
    // s passes 3600 but not 10800 and takes the 3600 row. Up to and including 30 s the defaults of
    // TAxisSteps stay.
    TAxisSteps steps;
    for (const TRow &row : kRows)
        if (d > row.Above)
            steps = row.Steps;
    return steps;
}

void PaintOverview(QImage &image, const TFullEcgView &v, int startHour, int startMinute)
{
    const int W = image.width();
    const int64_t n = v.SampleCount;
    image.fill(C(0xC0C0C0));
    if (n <= 0 || W <= 0)
        return;
    QPainter p(&image);
    BeginPainter(p);
    const int64_t m1 = MulDiv64(v.MiniFirstSample, W, n);
    const int64_t m2 = MulDiv64(v.MiniLastSample, W, n) + 1;
    // At least one pixel wide, so the mini rows' range stays visible in a very long recording.
    p.fillRect(QRect(int(m1), 0, int(std::max<int64_t>(1, m2 - m1 + 1)), image.height()), C(0xFFA0A0));
    const int64_t cx = std::clamp<int64_t>(MulDiv64(v.CursorSample, W, n), 0, W - 1);
    p.fillRect(QRect(int(cx), 0, 1, image.height()), C(0x4040FF));

    // Rounded up, so a started last second counts and d is at least 1 for the divisions below.
    const int64_t d = (n + v.Rate() - 1) / v.Rate();
    const TAxisSteps steps = OverviewAxisSteps(d);
    // Moves the first mark back to a round clock time. A start at 10:07 with modulus 10 gives -420
    // s, which is 10:00; marks before the recording fall left of the image.
    const int64_t o = steps.Modulus ? -int64_t(startMinute % steps.Modulus) * 60 : 0;
    p.setPen(Qt::black);
    for (int64_t t = o; t < d; t += steps.Tick) {
        const int x = int(t * W / d);
        p.drawLine(x, 0, x, 2);
    }
    static const QFont font = MakeVornFont(QStringLiteral("Arial"), 7);
    p.setFont(font);
    const QFontMetrics fm(font);
    int lastLeft = -1000;
    for (int64_t t = o; t < d; t += steps.Label) {
        const int x = int(t * W / d);
        p.drawLine(x, 0, x, 5);
        int64_t clock = int64_t(startHour) * 3600 + int64_t(startMinute) * 60 + t;
        if (clock < 0)
            clock += 86400;
        QString text = ClockText(clock);
        // Cuts at a field's end: 1, 2 or 3 fields keep 2, 5 or 8 characters.
        text.truncate(steps.Fields * 3 - 1);
        const int tw = fm.horizontalAdvance(text);
        const int left = x - tw / 2;
        // A text is drawn when its left edge lies more than one and a half widths past the last
        // drawn one. With 40-pixel texts that leaves over 20 pixels free; a skipped text still has
        // its tick.
        if (left > lastLeft + tw * 3 / 2) {
            p.drawText(left, 4 + fm.ascent(), text);
            lastLeft = left;
        }
    }
}

void PaintMiniHeader(QImage &image, const TFullEcgView &v, int startHour, int startMinute)
{
    const int W = image.width();
    const int H = image.height();
    image.fill(C(0x808080));
    QPainter p(&image);
    BeginPainter(p);
    const int rh = std::max(1, v.RowHeight);
    const int64_t spr = v.GetSamplesPerRow();
    const QFont &font = Tahoma(8);
    p.setFont(font);
    const QFontMetrics fm(font);
    for (int row = 0; row * rh < H; ++row) {
        const int64_t a = v.MiniFirstSample + row * spr;
        const int top = row * rh;
        // The row is highlighted if it shares at least one sample with the main strip's range.
        // Rows past the end of the recording keep the background and separator but get no time.
        if (a <= v.LastSample && a + spr - 1 >= v.FirstSample)
            p.fillRect(QRect(0, top, W, rh), C(0xFFA0A0));
        p.fillRect(QRect(0, top + rh - 1, W, 1), C(0xC0C0C0));
        if (a < v.SampleCount) {
            const QString text = ClockText(int64_t(startHour) * 3600 + int64_t(startMinute) * 60 + a / v.Rate());
            p.setPen(Qt::black);
            p.drawText(QRect(0, top, W - 8, rh), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }
}

// Cuts a sample range into one pixel span per visible mini row, both ends inclusive. With 6000
// samples per row, width 600 and rows from sample 0, the range 5400..7200 gives 540..608 in row 0
// and -8..120 in row 1. The 8 extra pixels push the outline's end off the image, so a side that
// continues in another row looks open.
std::vector<TRowSpan> MiniRowSpans(const TFullEcgView &v, int64_t first, int64_t last)
{
    std::vector<TRowSpan> spans;
    const int64_t spr = std::max<int64_t>(1, v.GetSamplesPerRow());
    const int W = v.MiniWidth;
    // Rounded up so that a partly visible last row counts.
    const int rows = (v.MiniHeight + v.RowHeight - 1) / std::max(1, v.RowHeight);
    for (int row = 0; row < rows; ++row) {
        const int64_t a = v.MiniFirstSample + row * spr;
        const int64_t b = a + spr - 1;
        if (last < a || first > b)
            continue;
        TRowSpan s;
        s.Row = row;
        s.Left = first < a ? -8 : int((first - a) * W / spr);
        s.Right = last > b ? W + 8 : int((last - a) * W / spr);
        spans.push_back(s);
    }
    return spans;
}

// Clears the colour bits missing from the mask, which tints signal and background alike without
// redrawing them. The bounds are inclusive and clamped to the image; an image that isn't RGB16 is
// left as it is.
void TintRows(QImage &image, int top, int bottom, int left, int right, uint16_t mask)
{
    if (image.format() != QImage::Format_RGB16)
        return;
    top = std::max(0, top);
    bottom = std::min(image.height() - 1, bottom);
    left = std::max(0, left);
    right = std::min(image.width() - 1, right);
    for (int y = top; y <= bottom; ++y) {
        auto *line = reinterpret_cast<uint16_t *>(image.scanLine(y));
        for (int x = left; x <= right; ++x)
            line[x] &= mask;
    }
}

// Layers go on from the bottom up: separators, fragment marks, leads, the caller's overLeads
// drawing, then the tint and outline of the main strip's range.
void PaintMiniRows(QImage &image, TRawData &raw, const TFullEcgView &v, int visibleLeadMask,
                   const std::vector<std::pair<int64_t, int64_t>> &marks,
                   const std::function<void(QImage &)> &overLeads)
{
    const int W = image.width();
    const int H = image.height();
    const int rh = std::max(1, v.RowHeight);
    image.fill(C(kStripBack));
    {
        // Pen and painter live in this block so that they are gone before overLeads gets the
        // image: an image takes one active painter at a time, and the pen holds a raw pointer to
        // its pixels.
        TPixelPen pen(image);
        QPainter p(&image);
        BeginPainter(p);
        for (int top = 0; top < H; top += rh)
            p.fillRect(QRect(0, top + rh - 1, W, 1), C(kBaselineColour));
        for (const auto &mark : marks)
            for (const TRowSpan &s : MiniRowSpans(v, mark.first, mark.second)) {
                p.setPen(C(0xE080F0));
                p.setBrush(C(0xD0C0FF));
                p.drawRect(s.Left, s.Row * rh, s.Right - s.Left, rh - 1);
            }
        if (raw.IsLoaded() && W > 0) {
            std::vector<int> leads;
            // The first three visible leads by index are shown; further bits in the mask have no
            // effect.
            for (int i = 0; i < raw.GetChannelCount() && leads.size() < 3; ++i)
                if (visibleLeadMask & (1 << i))
                    leads.push_back(i);
            const std::vector<int> percents = MiniBaselinePercents(int(leads.size()));
            const int k = int(leads.size()) + 1;
            // Scales values to the space per lead. A 60-pixel row with three leads gives 60 / 4 =
            // 15 and a divisor of 8, so a value of 128 rises 16 pixels.
            const int divisor = std::max(1, 128 / std::max(1, rh / k));
            // Overview values are addressed by sample index divided by q, which is 2 at rate 250
            // and at least 1 at low rates.
            const int64_t q = std::max(1, v.Rate() / 100);
            const int64_t spr = std::max<int64_t>(1, v.GetSamplesPerRow());
            const int64_t last = v.LastIndex();
            // With at least W values in a row the column walker merges them; with fewer, the
            // polyline below looks up a value for each pixel and repeats some.
            const bool columnMode = spr / q >= W;
            for (size_t li = 0; li < leads.size(); ++li) {
                p.setPen(C(LeadColour(leads[li])));
                pen.SetColour(C(LeadColour(leads[li])));
                for (int row = 0; row * rh < H; ++row) {
                    const int64_t a = v.MiniFirstSample + row * spr;
                    if (a > last || a >= v.SampleCount)
                        break;
                    const int base = row * rh + rh * percents[li] / 100;
                    const auto y = [&](int64_t idx) { return base - raw.GetOverviewValue(leads[li], idx) / divisor; };
                    if (columnMode) {
                        TColumnWalker walker(pen);
                        const int64_t u0 = a / q;
                        // The last row ends with the recording, so its trace stops there while the
                        // horizontal scale stays that of a full row.
                        const int64_t u1 = std::min(a + spr - 1, last) / q;
                        const int64_t perRow = std::max<int64_t>(1, spr / q);
                        for (int64_t u = u0; u <= u1; ++u)
                            walker.Add(int(int64_t(W) * (u - u0) / perRow), y(u));
                        walker.Flush();
                    } else {
                        QPolygon line;
                        for (int x = 0; x < W; ++x)
                            line << QPoint(x, y(a / q + spr * x / (q * W)));
                        p.drawPolyline(line);
                    }
                }
            }
        }
    }
    if (overLeads)
        overLeads(image);
    // The main strip's range: masked in place, then outlined.
    const std::vector<TRowSpan> spans = MiniRowSpans(v, v.FirstSample, v.LastSample);
    for (const TRowSpan &s : spans)
        TintRows(image, s.Row * rh, s.Row * rh + rh - 1, s.Left, s.Right, kTintMask);
    QPainter p(&image);
    BeginPainter(p);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    for (const TRowSpan &s : spans)
        p.drawRoundedRect(QRect(s.Left, s.Row * rh, s.Right + 1 - s.Left, rh), 2, 2);
}

namespace {

QRect CalibrationBarRect(QSize box, int amplitudeIndex)
{
    // 1 mV high, centred over the scale's middle line.
    const int h = 800 >> (7 - std::clamp(amplitudeIndex, 0, 4));
    return QRect((box.width() - 16) / 2, box.height() * 50 / 100 - h, 16, h + 1);
}

void PaintCalibrationBar(QImage &image, int amplitudeIndex)
{
    const QRect r = CalibrationBarRect(image.size(), amplitudeIndex);
    const int bw = r.width();
    const int bh = r.height();
    // The bar is drawn in an image of its own, so the slanted stripes are cut off at its edges.
    QImage bar(bw, bh, QImage::Format_RGB16);
    {
        QPainter b(&bar);
        BeginPainter(b);
        b.setPen(C(0x00FFFF));
        b.setBrush(C(0x008080));
        b.drawRect(0, 0, bw - 1, bh - 1);
        b.setPen(QPen(C(0x00FFFF), 2));
        // Starting bw above the top lets stripes that enter from above fill the upper right
        // corner.
        for (int k = -bw; k < bh; k += 5)
            b.drawLine(-1, k - 1, bw + 1, k + bw + 1);
    }
    QPainter p(&image);
    p.drawImage(r.topLeft(), bar);
}

} // namespace

void PaintScale(QImage &image, int amplitudeIndex)
{
    const int W = image.width();
    const int H = image.height();
    image.fill(C(0x808080));
    QPainter p(&image);
    BeginPainter(p);
    const int c = H * 50 / 100;
    p.setPen(DottedPen(0xC0C0C0));
    p.drawLine(0, c, W - 1, c);
    const QFont &font = Tahoma(8, true);
    p.setFont(font);
    const QFontMetrics fm(font);
    const QString text = QStringLiteral("1 мВ");
    const int tx = (W - fm.horizontalAdvance(text)) / 2;
    const int ty = c + 4 + fm.ascent();
    p.setPen(Qt::black);
    // Three black copies, shifted right and down, go under the coloured text as a shadow, so they
    // have to be drawn first.
    p.drawText(tx + 1, ty, text);
    p.drawText(tx + 1, ty + 1, text);
    p.drawText(tx, ty + 1, text);
    p.setPen(C(0x00FFFF));
    p.drawText(tx, ty, text);
    // The painter must be closed here because PaintCalibrationBar opens its own on the same image.
    p.end();
    PaintCalibrationBar(image, amplitudeIndex);
}

} // namespace FullEcg
