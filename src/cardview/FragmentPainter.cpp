/*
 * Paints ECG fragments as thumbnails and as two full strips with cursor readouts, and handles the
 * mouse on the measuring labels of those strips. Thumbnails and readouts are built in a bitmap
 * lent by the caller and then copied to the canvas. The label code converts between pixels and
 * samples or levels with the zoom and scroll values of the same TFragmentsView. LabelMouseDown
 * puts the pressed label last in FragLabels and LabelMouseMove changes the last one, so a press
 * must come before its moves and the order must not change between them.
 */
#include "FragmentPainter.h"

#include "ArrhythmiaPainter.h"
#include "Common/GuiHelpersUnit.h"
#include "card/EcgCardRecords.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace FragmentPaint {

namespace {

// Colours are written as 0xBBGGRR and go through GraphPaint::Bgr, so 0xFFA0A0 is a light blue.
struct TGradient {
    uint32_t Top, Bottom;
};
// Lead 1 green, lead 2 blue: no fragment, the current one, another one.
constexpr TGradient kEmpty[2] = {{0xB0B0B0, 0x707070}, {0xA0A0A0, 0x606060}};
constexpr TGradient kCurrent[2] = {{0xA0FFA0, 0x40F040}, {0xFFA0A0, 0xF04040}};
constexpr TGradient kOther[2] = {{0xE0FFE0, 0xA0FFA0}, {0xFFE0E0, 0xFFA0A0}};
constexpr uint32_t kPlain[2] = {0xF0F0F0, 0xD0D0D0};

QString Fixed2(double v)
{
    return QLocale().toString(v, 'f', 2);
}

// The limits start crossed over, so the first sample replaces both. A lead number other than 2 is
// read as lead 1.
void SampleRange(const TFragment &f, int lead, int &lo, int &hi)
{
    lo = 127;
    hi = -128;
    for (int i = 0; i < 500; ++i) {
        const int v = f.Samples[2 * i + (lead == 2 ? 1 : 0)] - 128;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

} // namespace

void FillVerticalGradient(QPainter &canvas, const QColor &top, const QColor &bottom, const TGraphArea &area)
{
    const int h = area.Height, w = area.Width;
    if (h <= 0 || w <= 0)
        return;
    const int r0 = top.red(), g0 = top.green(), b0 = top.blue();
    const int dr = bottom.red() - r0, dg = bottom.green() - g0, db = bottom.blue() - b0;
    for (int i = 0; i < h; ++i) {
        // The bottom colour is approached but not quite reached: from 160 to 64 over 100 rows, the
        // last row gets 160 - 95 = 65.
        const QColor c(r0 + i * dr / h, g0 + i * dg / h, b0 + i * db / h);
        canvas.fillRect(area.Left, area.Top + i, w, 1, c);
    }
}

// A null fragment gives the grey gradient without a curve, and an empty area leaves canvas and
// bitmap untouched.
void DrawFragmentThumbnail(const TFragment *fragment, bool current, QPainter &canvas, QImage &bitmap,
                           const TGraphArea &area, int lead, bool plainBackground)
{
    if (area.IsEmpty())
        return;
    const int li = lead == 2 ? 1 : 0;
    const int w = area.Width, h = area.Height;
    GraphPaint::BeginBitmap(bitmap, area, Qt::white);
    {
        // The inner block ends this painter before the bitmap is drawn onto the canvas.
        QPainter q(&bitmap);
        const TGraphArea local{0, 0, w, h};
        if (!fragment) {
            FillVerticalGradient(q, GraphPaint::Bgr(kEmpty[li].Top), GraphPaint::Bgr(kEmpty[li].Bottom), local);
        } else {
            if (plainBackground) {
                q.fillRect(0, 0, w, h, GraphPaint::Bgr(kPlain[li]));
            } else {
                const TGradient &g = current ? kCurrent[li] : kOther[li];
                FillVerticalGradient(q, GraphPaint::Bgr(g.Top), GraphPaint::Bgr(g.Bottom), local);
            }
            int lo1, hi1, lo2, hi2;
            SampleRange(*fragment, 1, lo1, hi1);
            SampleRange(*fragment, 2, lo2, hi2);
            const int top = std::max(hi1, hi2), bottom = std::min(lo1, lo2);
            const int lo = li == 0 ? lo1 : lo2, hi = li == 0 ? hi1 : hi2;
            // One scale for both leads: the quieter lead keeps its true size.
            const double u = std::max(h - 2, 0);
            // With h = 42 and a joint range from -29 to 50, v is 40 / 80 = 0.5.
            const double v = u / (top - bottom + 1);
            const int b = static_cast<int>((hi - lo + 1) * v);
            // Row of the lead's lowest sample, chosen to centre the curve. With h = 42, v = 0.5
            // and levels from -9 to 30, b is 20 and base is 41 - 11 = 30; the highest sample lands
            // on row 11, leaving 11 rows free on both sides.
            int base = (h - 1) - (h - b) / 2;
            if (base <= 0)
                base = 0;
            const int64_t V = static_cast<int64_t>(v * 65536);
            QPolygon curve;
            curve.reserve(500);
            for (int i = 0; i < 500; ++i) {
                // Measured from the lead's own minimum, so it is not negative and the 16 bit fixed
                // point shift below rounds down.
                const int e = fragment->Samples[2 * i + li] - 128 - lo;
                curve << QPoint(((w - 1) * i) / 499, base - static_cast<int>((e * V) >> 16));
            }
            GraphPaint::PlotPolyline(bitmap, curve, qRgb(0, 0, 0));
        }
    }
    canvas.drawImage(area.Left, area.Top, bitmap);
}

// The print mark and the frames come after the thumbnails, which would otherwise paint over them.
// The current fragment gets a second frame one pixel further in, which makes its border two pixels
// thick.
void PaintMiniFrag(QPainter &canvas, QImage &bitmap, int width, int height, const TFragmentsView &view,
                   const TFragment *fragment, bool current, bool printMarked)
{
    DrawFragmentThumbnail(fragment, current, canvas, bitmap, view.MiniFragRect1, 1, false);
    DrawFragmentThumbnail(fragment, current, canvas, bitmap, view.MiniFragRect2, 2, false);
    if (fragment && printMarked)
        canvas.drawImage(view.MiniFragRect1.Left + view.MiniFragRect1.Width - 23, view.MiniFragRect1.Top + 3,
                         ArrhythmiaPaint::PrintMark());
    GdiFrameRect(canvas, 0, 0, width, height, Qt::black);
    if (current)
        GdiFrameRect(canvas, 1, 1, width - 1, height - 1, Qt::black);
}

GraphPaint::TFragmentStrip StripOf(const TFragmentsView &view)
{
    GraphPaint::TFragmentStrip s;
    s.SpeedCode = view.FragHZoom;
    s.GainCode = view.FragVZoom;
    s.LineWidth = view.LineThickness;
    s.FirstSample = view.FragHScrollPos;
    s.VScrollVisible = view.VScrollVisible;
    s.ContentHeight = view.FragContentHeight;
    s.PageHeight = view.FragStripHeight;
    s.ScrollPos = view.FragVScrollPos;
    s.Marks.reserve(view.FragLabels.size());
    // The values are matched by position, so their order must follow the fields of the mark type.
    for (const TFragLabel &l : view.FragLabels)
        s.Marks.push_back({l.Kind, l.Strip, l.X1, l.X2, l.Y, l.Level2});
    return s;
}

void PaintBoxFragPaint(QPainter &canvas, QImage &bitmap, const TFragment *fragment, const TFragmentsView &view)
{
    const GraphPaint::TFragmentStrip strip = StripOf(view);
    GraphPaint::DrawCalibrationStrip(fragment != nullptr, canvas, bitmap, view.FragAxisRect1, 1, strip);
    GraphPaint::DrawFragmentChannel(fragment, canvas, bitmap, view.FragStripRect1, 1, strip);
    GraphPaint::DrawCalibrationStrip(fragment != nullptr, canvas, bitmap, view.FragAxisRect2, 2, strip);
    GraphPaint::DrawFragmentChannel(fragment, canvas, bitmap, view.FragStripRect2, 2, strip);
    // Comes after the strips so that the readout boxes lie on top of them.
    DrawFragmentReadouts(canvas, bitmap, view);
    const TGraphArea &r = view.FragStripRect1;
    const int row = r.Top + r.Height;
    GdiLine(canvas, 0, row, r.Left + r.Width, row, Qt::black);
}

// One sample is 0.01 s and one level 0.02 mV: sample 250 with value 50 reads 2.50 and 1.00 in the
// locale's number format.
QString ReadoutText(int sample, int value)
{
    return QStringLiteral("Время = ") + Fixed2(sample * 0.01) + QStringLiteral(" сек, Уровень = ") +
           Fixed2(value * 0.02) + QStringLiteral(" мВ");
}

// Measures the label font on a one pixel image, so no canvas is needed. The sample text has a
// minus sign and one digit before each decimal mark; the 8 extra pixels match the 4 pixel text
// indent on both sides.
QSize ReadoutBoxSize()
{
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter q(&probe);
    GraphPaint::SetGraphLabelFont(q);
    const QFontMetrics fm = q.fontMetrics();
    return {fm.horizontalAdvance(QStringLiteral("Уровень = -0,00 мВ, Время = 0,00 сек")) + 8, fm.height() + 3};
}

void DrawFragmentReadouts(QPainter &canvas, QImage &bitmap, const TFragmentsView &view)
{
    const struct {
        const TGraphArea &Area;
        int Sample, Value;
    } boxes[2] = {{view.FragReadoutRect1, view.FragCursorSample1, view.FragCursorValue1},
                  {view.FragReadoutRect2, view.FragCursorSample2, view.FragCursorValue2}};
    for (const auto &b : boxes) {
        // A sample of -1 means there is no cursor value to show for this strip.
        if (b.Sample == -1 || b.Area.IsEmpty())
            continue;
        const int w = b.Area.Width, h = b.Area.Height;
        GraphPaint::BeginBitmap(bitmap, b.Area, Qt::white);
        {
            QPainter q(&bitmap);
            // The left and top edges fall outside the bitmap, so just the right and bottom lines
            // are visible.
            GdiFrameRect(q, -1, -1, w, h, GraphPaint::Bgr(0x808080));
            GraphPaint::SetGraphLabelFont(q);
            q.drawText(4, 1 + q.fontMetrics().ascent(), ReadoutText(b.Sample, b.Value));
        }
        canvas.drawImage(b.Area.Left, b.Area.Top, bitmap);
    }
}

} // namespace FragmentPaint

namespace FragmentLabels {

// Returns the row of level zero, counted from the top of the strip. With a strip and page of 200
// and a content height of 500, scroll 0 puts it on row 250, below the visible part, and scroll 150
// puts it on row 100.
int StripBaseline(const TFragmentsView &view, const TGraphArea &strip)
{
    int y0 = strip.Height / 2;
    if (view.VScrollVisible && view.CurrentFragment >= 0)
        y0 = strip.Height / 2 + (view.FragContentHeight - view.FragStripHeight) / 2 - view.FragVScrollPos;
    return y0;
}

// Inverse of ColumnOf, apart from rounding. A sample is zoom * 3 / 4 pixels wide: at zoom 4 that
// is 3 pixels, so x = 30 is 10 samples past the scroll position. The zoom must not be zero.
int SampleAtX(const TFragmentsView &view, int x)
{
    return x * 4 / (view.FragHZoom * 3) + view.FragHScrollPos;
}

// Levels grow upwards while rows grow downwards. Zoom 2 gives 30 pixels per 50 levels, so 15
// pixels above the baseline is level 25, or 0.50 mV.
int LevelAtY(const TFragmentsView &view, int y0, int y)
{
    return (y0 - y) * 50 / (view.FragVZoom * 15);
}

// The hit boxes depend on the width of the label text, so they are measured in the mark label
// font.
QFontMetrics LabelMetrics()
{
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter q(&probe);
    GraphPaint::SetMarkLabelFont(q);
    return q.fontMetrics();
}

namespace {

int ColumnOf(const TFragmentsView &view, int sample)
{
    return ((sample - view.FragHScrollPos) * view.FragHZoom * 3) / 4;
}

// The square is exactly h pixels wide: the left and top edges belong to it, the right and bottom
// ones do not.
bool InSquare(int cx, int cy, int h, int x, int y)
{
    return x >= cx - h / 2 && x < cx - h / 2 + h && y >= cy - h / 2 && y < cy - h / 2 + h;
}

// Returns 1 for the X1 end, 3 for the X2 end, 2 for the part between and 0 for a miss. The ends
// are tested first because they overlap the body. The text is rebuilt here just for its width.
int HitTimeLabel(const TFragmentsView &view, const TFragLabel &l, int x, int y, const QFontMetrics &fm)
{
    int c1 = ColumnOf(view, l.X1), c2 = ColumnOf(view, l.X2);
    const int n = std::abs(l.X2 - l.X1);
    QString text = QLocale().toString(n * 0.01, 'f', 2) + QStringLiteral("с");
    // Beats per minute from an interval in hundredths of a second: 80 samples give 6000 / 80 = 75.
    // The test avoids dividing by zero for a label that was not stretched.
    if (n != 0)
        text += QStringLiteral(" (") + QString::number(6000 / n) + QStringLiteral("уд)");
    const int w = fm.horizontalAdvance(text) + 2, h = fm.height();
    int lo = std::min(c1, c2), hi = std::max(c1, c2);
    // A label narrower than its text is widened around its middle: ends at 100 and 110 with a text
    // width of 60 become 75 and 135.
    if (hi - lo < w) {
        const int mid = lo + (hi - lo) / 2;
        lo = mid - w / 2;
        hi = lo + w;
    }
    // Keeps X1 on the side it was on, since it may lie to the right of X2.
    if (c1 <= c2) {
        c1 = lo;
        c2 = hi;
    } else {
        c1 = hi;
        c2 = lo;
    }
    if (InSquare(c1, l.Y, h, x, y))
        return 1;
    if (InSquare(c2, l.Y, h, x, y))
        return 3;
    if (x >= lo && x <= hi && y >= l.Y - h / 2 && y < l.Y - h / 2 + h)
        return 2;
    return 0;
}

// Returns 4 for the Y end, 5 for the Level2 end, 2 for the text box or the column between the
// ends, and 0 for a miss.
int HitLevelLabel(const TFragmentsView &view, const TFragLabel &l, int y0, int x, int y, const QFontMetrics &fm)
{
    const int g = view.FragVZoom;
    int y1 = y0 - l.Y * g * 15 / 50, y2 = y0 - l.Level2 * g * 15 / 50;
    const QString text = QLocale().toString(std::abs(l.Level2 - l.Y) * 0.02, 'f', 2) + QStringLiteral("мВ");
    const int w = fm.horizontalAdvance(text) + 2, h = fm.height();
    const int boxLeft = l.X1 - w / 2, boxTop = std::min(y1, y2) + std::abs(y2 - y1) / 2 - h / 2;
    const int boxBottom = boxTop + h;
    // An end whose square would cover the box moves out of its way.
    auto clear = [&](int &ye) {
        // With h = 14 and ends at 100 and 110, the box spans 98 to 112; the upper end moves to 91
        // and the lower one to 119, so both squares just touch the box.
        if (ye + h / 2 > boxTop && ye - h / 2 < boxBottom)
            ye = (ye <= (y1 + y2) / 2 && ye != std::max(y1, y2)) ? boxTop - h / 2 : boxBottom + h / 2;
    };
    if (y1 != y2) {
        clear(y1);
        clear(y2);
    } else {
        // Ends on the same row would cover each other, so Y goes above the box and Level2 below
        // it, and both can be grabbed.
        y1 = boxTop - h / 2;
        y2 = boxBottom + h / 2;
    }
    if (InSquare(l.X1, y1, h, x, y))
        return 4;
    if (InSquare(l.X1, y2, h, x, y))
        return 5;
    if (x >= boxLeft && x < boxLeft + w && y >= boxTop && y < boxBottom)
        return 2;
    if (x >= l.X1 - h / 2 && x < l.X1 - h / 2 + h && y >= std::min(y1, y2) && y <= std::max(y1, y2))
        return 2;
    return 0;
}

const TGraphArea &StripArea(const TFragmentsView &view, int stripNo)
{
    return stripNo == 2 ? view.FragStripRect2 : view.FragStripRect1;
}

} // namespace

// The coordinates are relative to the strip's top left corner, not to the canvas. The search runs
// from the back, so where labels overlap the one pressed last wins. LabelMouseDown reads a
// negative Index as a miss, so the default THit must have one.
THit HitTest(const TFragmentsView &view, int stripNo, int x, int y, const QFontMetrics &fm)
{
    const int y0 = StripBaseline(view, StripArea(view, stripNo));
    for (int i = static_cast<int>(view.FragLabels.size()) - 1; i >= 0; --i) {
        const TFragLabel &l = view.FragLabels[i];
        if (l.Strip != stripNo)
            continue;
        const int mode = l.Kind == 0 ? HitTimeLabel(view, l, x, y, fm) : HitLevelLabel(view, l, y0, x, y, fm);
        if (mode != 0)
            return {i, mode};
    }
    return {};
}

// Starts a new label on empty ground or picks up the one that was hit. The returned mode and
// dragStart are meant to go into LabelMouseMove unchanged; mode 0 means a new label whose second
// end follows the mouse.
int LabelMouseDown(TFragmentsView &view, int stripNo, int x, int y, int newKind, bool shift, TFragLabel &dragStart)
{
    const TGraphArea &area = StripArea(view, stripNo);
    const THit hit = HitTest(view, stripNo, x, y, LabelMetrics());
    auto &labels = view.FragLabels;
    if (hit.Index < 0) {
        // At the limit the front label goes, which is the one pressed longest ago because a press
        // moves a label to the back.
        if (static_cast<int>(labels.size()) >= MaxFragLabels)
            labels.erase(labels.begin());
        TFragLabel l;
        // Shift picks the other kind, which works for 0 and 1 alone.
        l.Kind = shift ? 1 - newKind : newKind;
        l.Strip = stripNo;
        if (l.Kind == 0) {
            // The fields change meaning with the kind: a time label keeps samples in X1 and X2 and
            // a pixel row in Y, a level label keeps levels in Y and Level2 and a pixel column in
            // X1.
            l.X1 = l.X2 = std::clamp(SampleAtX(view, x), 0, 500);
            // The inner max keeps the upper bound from falling below 5 in a very low strip, since
            // std::clamp is undefined for crossed bounds.
            l.Y = std::clamp(y, 5, std::max(area.Height - 6, 5));
        } else {
            l.Y = l.Level2 = LevelAtY(view, StripBaseline(view, area), y);
            l.X1 = std::clamp(x, 0, std::max(area.Width - 1, 0));
        }
        labels.push_back(l);
        dragStart = l;
        return 0;
    }
    // Copied by value, because the erase below would invalidate a reference.
    TFragLabel l = labels[hit.Index];
    labels.erase(labels.begin() + hit.Index);
    // The grabbed end always becomes the second one, which drags move.
    if (hit.Mode == 1)
        std::swap(l.X1, l.X2);
    else if (hit.Mode == 4)
        std::swap(l.Y, l.Level2);
    labels.push_back(l);
    dragStart = l;
    return hit.Mode;
}

void LabelMouseMove(TFragmentsView &view, int mode, const TFragLabel &dragStart, int dragStartX, int dragStartY,
                    int x, int y)
{
    if (view.FragLabels.empty())
        return;
    TFragLabel &l = view.FragLabels.back();
    const TGraphArea &area = StripArea(view, l.Strip);
    const int h = area.Height, y0 = StripBaseline(view, area);
    const int vz15 = view.FragVZoom * 15;
    // Level at row 5, and below it the level at row h - 6. With h = 200, y0 = 100 and zoom 2 they
    // are 4750 / 30 = 158 and -4700 / 30 = -156.
    const int levelMax = (y0 * 50 - 250) / vz15;
    const int levelMin = (y0 - (h - 6)) * 50 / vz15;
    const int rowMax = std::max(h - 6, 5);
    const int colMax = std::max(area.Width - 1, 0);
    // In a very low strip the two limits can trade places, so they are sorted before clamping.
    auto level = [&](int v) { return std::clamp(v, std::min(levelMin, levelMax), std::max(levelMin, levelMax)); };
    if (mode == 2) {
        // Starts from the state at the press on each move, so rounding and clamping do not add up.
        // An end stopped at 500 regains its distance when the mouse goes back.
        l = dragStart;
        if (l.Kind == 0) {
            const int ds = (x - dragStartX) * 4 / (view.FragHZoom * 3);
            l.X1 = std::clamp(dragStart.X1 + ds, 0, 500);
            l.X2 = std::clamp(dragStart.X2 + ds, 0, 500);
            l.Y = std::clamp(dragStart.Y + y - dragStartY, 5, rowMax);
        } else {
            // Moving down lowers the level: 15 pixels at zoom 2 give 15 * -50 / 30 = -25.
            const int dl = (y - dragStartY) * -50 / vz15;
            l.Y = level(dragStart.Y + dl);
            l.Level2 = level(dragStart.Level2 + dl);
            l.X1 = std::clamp(dragStart.X1 + x - dragStartX, 0, colMax);
        }
    } else if (l.Kind == 0) {
        // Just the second end follows the mouse, as the press has already swapped a grabbed first
        // end into its place.
        l.X2 = std::clamp(SampleAtX(view, x), 0, 500);
        l.Y = std::clamp(y, 5, rowMax);
    } else {
        // The far end stays at its level, but the whole label shifts to the mouse column.
        l.Level2 = level(LevelAtY(view, y0, y));
        l.X1 = std::clamp(x, 0, colMax);
    }
}

} // namespace FragmentLabels
