/*
 * Turns mouse coordinates into time and level measurements and paints them over an ECG strip. The
 * label in use is the last in the list: a press brings the label it hit there or adds a new one,
 * and moves then change that entry until the drag ends. Time ends are kept in samples and level
 * ends in amplitude units, so they follow the view, while the other coordinate is a plain pixel.
 * Drawing turns them into screen positions that the painting helpers share.
 */
#include "MeasureLabels.h"

#include "Common/GuiHelpersUnit.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace FullEcg {

namespace {

QString Fixed3(double v)
{
    return QString::number(v, 'f', 3).replace(QLatin1Char('.'), QLocale::system().decimalPoint());
}

bool Hits(int left, int top, int width, int height, int x, int y)
{
    return left <= x && x < left + width && top <= y && y < top + height;
}

QColor C(int32_t bgr)
{
    return VclColor::ToQColor(bgr);
}

} // namespace

QFont LabelFont()
{
    static const QFont font = [] {
        QFont f(MapFontFamily(QStringLiteral("Arial")));
        f.setPointSize(8);
        return f;
    }();
    return font;
}

QString LabelValueText(const TMeasureLabel &l, int rate)
{
    const int64_t r = rate > 0 ? rate : 1;
    if (l.Kind == 0) {
        const int64_t d = std::llabs(l.B - l.A);
        QString text = Fixed3(double(d) / double(r)) + QStringLiteral("с");
        // With both ends on one sample the division would be by zero, so no rate is shown. The
        // quotient is cut to a whole number: at 500 samples a second, 130 samples give 30000 / 130
        // = 230.
        if (d != 0)
            text += QStringLiteral(" (") + QString::number(r * 60 / d) + QStringLiteral("уд)");
        return text;
    }
    return Fixed3(double(std::llabs(l.D - l.C)) * 0.00125) + QStringLiteral("мВ");
}

// Levels grow downwards like y. With H 200 and amplitude index 3 the centre is 100 and a pixel is
// worth 16 units, so y 110 gives 160. An index above 7 would make the shift count negative.
int TMeasureLabels::LevelOfY(int y, int H, int amplitudeIndex)
{
    const int c = H * 50 / 100;
    return (y - c) * (1 << (7 - amplitudeIndex));
}

// Undoes LevelOfY for the same height and index: level 160 in that example gives 100 + 10 = 110.
int TMeasureLabels::YOfLevel(int64_t level, int H, int amplitudeIndex)
{
    // Arithmetic shift: negative levels round toward minus infinity, as drawn.
    return H * 50 / 100 + int(level >> (7 - amplitudeIndex));
}

QSize TMeasureLabels::TextSize(const TMeasureLabel &l, const TFullEcgView &view) const
{
    static const QFontMetrics fm(LabelFont());
    return QSize(fm.horizontalAdvance(LabelValueText(l, view.Rate())), fm.height());
}

TLabelScreen TMeasureLabels::ScreenOf(const TMeasureLabel &l, const TFullEcgView &view, int H) const
{
    TLabelScreen s;
    if (l.Kind == 0) {
        s.X1 = int(view.SamplesToPixels(l.A));
        s.X2 = int(view.SamplesToPixels(l.B));
        s.Y1 = s.Y2 = int(l.C);
    } else {
        s.X1 = s.X2 = int(l.A);
        s.Y1 = YOfLevel(l.C, H, view.AmplitudeIndex);
        s.Y2 = YOfLevel(l.D, H, view.AmplitudeIndex);
    }
    return s;
}

void TMeasureLabels::ComputeScreen(const TFullEcgView &view, int H)
{
    for (int i = 0; i < LabelCount; ++i)
        LabelScreen[size_t(i)] = ScreenOf(Labels[size_t(i)], view, H);
}

// The ends are tested before the body, so they can be grabbed where the bar or value box covers
// them. Modes 1 and 3 are ends A and B of a time label, 4 and 5 ends C and D of a level label, 2
// the body. Where both ends meet, the first wins.
int TMeasureLabels::HitTest(int i, int x, int y, const TFullEcgView &view, int H) const
{
    const TMeasureLabel &l = Labels[size_t(i)];
    const TLabelScreen s = ScreenOf(l, view, H);
    const QSize t = TextSize(l, view);
    const int th = t.height(), tw = t.width();
    if (l.Kind == 0) {
        const int yc = int(l.C);
        // The value box can be wider than the bar, so the body spans both. With ends at 100 and
        // 110 and a text 60 wide, boxLeft is 105 - 31 = 74 and the body runs from 74 to 135.
        const int boxLeft = (s.X1 + s.X2) / 2 - (tw + 2) / 2;
        const int lo = std::min({s.X1, s.X2, boxLeft});
        const int hi = std::max({s.X1, s.X2, boxLeft + tw + 1});
        if (Hits(s.X1 - th / 2, yc - th / 2, th, th, x, y))
            return 1;
        if (Hits(s.X2 - th / 2, yc - th / 2, th, th, x, y))
            return 3;
        if (Hits(lo, yc - th / 2, hi - lo + 1, th, x, y))
            return 2;
        return 0;
    }
    const int xc = int(l.A);
    if (Hits(xc - th / 2, s.Y1 - th / 2, th, th, x, y))
        return 4;
    if (Hits(xc - th / 2, s.Y2 - th / 2, th, th, x, y))
        return 5;
    const int m = (s.Y1 + s.Y2) / 2;
    if (Hits(xc - (tw + 2) / 2, m - th / 2, tw + 2, th, x, y))
        return 2;
    const int top = std::min({s.Y1, s.Y2, m - th / 2});
    const int bottom = std::max({s.Y1, s.Y2, m - th / 2 + th - 1});
    if (Hits(xc - th / 2, top, th, bottom - top + 1, x, y))
        return 2;
    return 0;
}

void TMeasureLabels::MouseDown(int x, int y, bool shift, const TFullEcgView &view, int W, int H)
{
    (void)W;
    LabelDragging = true;
    LabelDragMode = 0;
    int hit = -1;
    int mode = 0;
    for (int i = LabelCount - 1; i >= 0 && hit < 0; --i)
        if ((mode = HitTest(i, x, y, view, H)) != 0)
            hit = i;
    if (hit >= 0) {
        TMeasureLabel grabbed = Labels[size_t(hit)];
        // Later labels close the gap and the grabbed one goes to the end, since MouseMove changes
        // the last entry only.
        for (int i = hit; i + 1 < LabelCount; ++i)
            Labels[size_t(i)] = Labels[size_t(i + 1)];
        // The grabbed end always becomes the second one, which a move drags.
        if (mode == 1)
            std::swap(grabbed.A, grabbed.B);
        if (mode == 4)
            std::swap(grabbed.C, grabbed.D);
        Labels[size_t(LabelCount - 1)] = grabbed;
        LabelDragStart = grabbed;
        DragStartX = x;
        DragStartY = y;
        LabelDragMode = mode;
        return;
    }
    // A full list loses its first entry, the label pressed longest ago, and the count stays at the
    // limit.
    if (LabelCount >= kMaxMeasureLabels) {
        for (int i = 0; i + 1 < LabelCount; ++i)
            Labels[size_t(i)] = Labels[size_t(i + 1)];
    } else {
        ++LabelCount;
    }
    TMeasureLabel l;
    // Shift gives the other kind for this one label, which needs LabelMode to be 0 or 1.
    l.Kind = shift ? 1 - LabelMode : LabelMode;
    l.Flag = 1;
    if (l.Kind == 0) {
        l.A = l.B = view.PixelsToSamples(x);
        l.C = y;
    } else {
        l.A = x;
        l.C = l.D = LevelOfY(y, H, view.AmplitudeIndex);
    }
    Labels[size_t(LabelCount - 1)] = l;
}

void TMeasureLabels::MouseMove(int x, int y, const TFullEcgView &view, int W, int H)
{
    if (!LabelDragging || LabelCount <= 0)
        return;
    const int64_t s0 = view.PixelsToSamples(0);
    // Here and below, an upper limit is raised to the lower one when the strip is too small,
    // because std::clamp needs them in order.
    const int64_t s1 = std::max(s0, view.PixelsToSamples(W - 1));
    const int shift = 7 - view.AmplitudeIndex;
    const int c = H * 50 / 100;
    const int64_t lmin = int64_t(3 - c) * (1 << shift);
    const int64_t lmax = std::max(lmin, int64_t(H - 3 - c) * (1 << shift));
    const int ymax = std::max(3, H - 3);
    const int xmax = std::max(0, W - 1);
    TMeasureLabel &l = Labels[size_t(LabelCount - 1)];
    if (LabelDragMode == 2) {
        const int dx = x - DragStartX;
        const int dy = y - DragStartY;
        // Each move starts again from the label as grabbed, so rounding and clamping do not add
        // up. The ends are clamped separately: against an edge the label gets shorter, and moving
        // back within the same drag restores its length.
        l = LabelDragStart;
        if (l.Kind == 0) {
            const int64_t ds = view.PixelsToSamples(dx);
            l.A = std::clamp<int64_t>(LabelDragStart.A + ds, s0, s1);
            l.B = std::clamp<int64_t>(LabelDragStart.B + ds, s0, s1);
            l.C = std::clamp<int64_t>(LabelDragStart.C + dy, 3, ymax);
        } else {
            const int64_t dl = int64_t(dy) * (1 << shift);
            l.C = std::clamp<int64_t>(LabelDragStart.C + dl, lmin, lmax);
            l.D = std::clamp<int64_t>(LabelDragStart.D + dl, lmin, lmax);
            l.A = std::clamp<int64_t>(LabelDragStart.A + dx, 0, xmax);
        }
        return;
    }
    if (l.Kind == 0) {
        l.B = std::clamp<int64_t>(view.PixelsToSamples(x), s0, s1);
        l.C = std::clamp(y, 3, ymax);
    } else {
        l.D = std::clamp<int64_t>(LevelOfY(y, H, view.AmplitudeIndex), lmin, lmax);
        l.A = std::clamp(x, 0, xmax);
    }
}

void TMeasureLabels::EndDrag()
{
    LabelDragging = false;
    LabelDragMode = 0;
}

bool TMeasureLabels::DeleteLast()
{
    if (LabelCount <= 0)
        return false;
    --LabelCount;
    return true;
}

bool TMeasureLabels::DeleteAll()
{
    if (LabelCount <= 0)
        return false;
    LabelCount = 0;
    return true;
}

void TMeasureLabels::Clear()
{
    LabelCount = 0;
    EndDrag();
}

void TMeasureLabels::DrawLabelAxes(QPainter &p, const TMeasureLabel &l, const TLabelScreen &s, int W, int H) const
{
    const QColor colour = C(l.Kind == 0 ? kTimeLabelColour : kLevelLabelColour);
    // Painting every second pixel gives dotted lines across the whole height or width of the
    // strip.
    for (int k = 0; k < (l.Kind == 0 ? H : W); k += 2)
        if (l.Kind == 0) {
            p.fillRect(s.X1, k, 1, 1, colour);
            p.fillRect(s.X2, k, 1, 1, colour);
        } else {
            p.fillRect(k, s.Y1, 1, 1, colour);
            p.fillRect(k, s.Y2, 1, 1, colour);
        }
}

void TMeasureLabels::DrawLabelTicks(QPainter &p, const TMeasureLabel &l, const TLabelScreen &s) const
{
    // On a time label the ticks reach 3 pixels above and below the value box. The height comes
    // from the painter's font, which Draw has set.
    const int t = p.fontMetrics().height() / 2 + 3;
    p.setPen(QPen(C(l.Kind == 0 ? kTimeLabelColour : kLevelLabelColour), 1));
    if (l.Kind == 0) {
        p.drawLine(s.X1, int(l.C) - t, s.X1, int(l.C) + t);
        p.drawLine(s.X2, int(l.C) - t, s.X2, int(l.C) + t);
    } else {
        p.drawLine(int(l.A) - t, s.Y1, int(l.A) + t, s.Y1);
        p.drawLine(int(l.A) - t, s.Y2, int(l.A) + t, s.Y2);
    }
}

void TMeasureLabels::DrawLabelValues(QPainter &p, const TMeasureLabel &l, const TLabelScreen &s, int rate,
                                     int H) const
{
    const QFontMetrics fm = p.fontMetrics();
    const int th = fm.height();
    const QColor colour = C(l.Kind == 0 ? kTimeLabelColour : kLevelLabelColour);
    const QString text = LabelValueText(l, rate);
    const int tw = fm.horizontalAdvance(text);
    QRect box;
    if (l.Kind == 0) {
        const int xl = std::min(s.X1, s.X2), xr = std::max(s.X1, s.X2);
        // Keeps the four-pixel bar inside the strip: MouseMove allows y 3, which is drawn at 5 and
        // fills rows 3 to 6. The stored pixel can also lie below a strip that has become lower
        // since.
        const int y = l.C <= 4 ? 5 : std::min(int(l.C), H - 5);
        // Rectangles as the platform fills them: right and bottom edges left out.
        box = QRect(xl + (xr - xl - tw - 4) / 2, y - th / 2, tw + 4, th / 2 * 2);
        p.fillRect(QRect(xl, y - 2, xr + 1 - xl, 4), colour);
    } else {
        const int yt = std::min(s.Y1, s.Y2), yb = std::max(s.Y1, s.Y2);
        const int m = (yt + yb) / 2;
        box = QRect(int(l.A) - (tw + 4) / 2, m - th / 2, (tw + 4) / 2 * 2, th / 2 * 2);
        p.fillRect(QRect(int(l.A) - 2, yt, 4, yb + 1 - yt), colour);
    }
    p.fillRect(box, colour);
    p.setPen(Qt::white);
    // Keeps the text inside its box; clipping is switched off afterwards so the next label can be
    // drawn elsewhere.
    p.setClipRect(box);
    p.drawText(box.left() + 2, box.top() + fm.ascent(), text);
    p.setClipping(false);
}

void TMeasureLabels::Draw(QPainter &p, const TFullEcgView &view, int W, int H)
{
    if (LabelCount <= 0)
        return;
    // Must come first, because the helpers below read the positions from LabelScreen.
    ComputeScreen(view, H);
    p.save();
    p.setFont(LabelFont());
    const int lastKind = Labels[size_t(LabelCount - 1)].Kind;
    // Two passes each, the kind of the label in use last so it is on top.
    const int passes[2] = {1 - lastKind, lastKind};
    // Lines of both kinds are finished before the first value box is painted, so no label's line
    // crosses another label's value.
    for (int step = 0; step < 2; ++step)
        for (int kind : passes)
            for (int i = 0; i < LabelCount; ++i) {
                const TMeasureLabel &l = Labels[size_t(i)];
                const TLabelScreen &s = LabelScreen[size_t(i)];
                if (l.Kind != kind)
                    continue;
                if (step == 1)
                    DrawLabelValues(p, l, s, view.Rate(), H);
                else if (ShowLabelAxes)
                    DrawLabelAxes(p, l, s, W, H);
                else
                    DrawLabelTicks(p, l, s);
            }
    p.restore();
}

} // namespace FullEcg
