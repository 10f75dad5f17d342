/*
 * Paints the averaged ST complexes: a list of earlier minutes, or a fragment in their place, and
 * the enlarged current complex with its measuring points. Each picture is split into an upper half
 * for lead 1 and a lower half for lead 2, and each half is drawn through a scratch bitmap. The
 * separator, and where needed the print mark and the measuring bar, go on the canvas afterwards,
 * as the bitmaps would cover them. Positions come from the rules in AverageSt, and the data from
 * the scene, whose callbacks may be empty.
 */
#include "AverageStPainter.h"

#include "CardTexts.h"
#include "GraphPrimitives.h"

#include "Common/GuiHelpersUnit.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

using GraphPaint::Bgr;

namespace AverageStPaint {
namespace {

const QColor kNavy(0, 0, 128);
const QColor kMaroon(128, 0, 0);
// Character heights in pixels of the 8 and 14 pt fonts at 96 dpi.
constexpr int k8pt = 11;
constexpr int k14pt = 19;
constexpr int kShownSamples = AverageSt::LastSample + 1;

const int32_t *LeadSamples(const TSTSpectrum &c, int lead)
{
    // The pointer leads into c, so a caller has to keep the complex in a local variable while it
    // reads the samples.
    return lead == 1 ? c.A : c.B;
}

// Upper and lower halves of an area, with one separator row between them.
struct TSplit {
    int W = 0, Upper = 0, Lower = 0;
};
TSplit Split(const TGraphArea &a)
{
    TSplit s;
    s.W = a.Width < 1 ? 0 : a.Width;
    // Height 101 gives 50 rows, the separator on row 50 and another 50 rows; an even height leaves
    // the spare row to the lower half. At height 2 or less Upper is 0.
    s.Upper = (a.Height - 1) / 2 >= 1 ? (a.Height - 1) / 2 : 0;
    s.Lower = std::max(0, a.Height - s.Upper - 1);
    return s;
}

int Baseline(const TAverageStScene &scene, int lead, int h)
{
    const int mid = lead == 1 ? scene.Mid1 : scene.Mid2;
    // The row of value 0, set so that the middle value falls on h / 2. With gain 2, mid 100 and h
    // = 200 it is 103, and a sample of 100 is drawn 3 pixels higher, on row 100.
    int y0 = scene.GainCode * mid * 15 / 1000 + h / 2;
    // Scrolled content is centred first: 300 rows in a client height of 200 add 50, so ScrollY =
    // 50 gives the same baseline as no scrolling.
    if (scene.VScrollVisible)
        y0 = (scene.ContentHeight - scene.ClientHeight) / 2 + y0 - scene.ScrollY;
    return y0;
}

void DrawMark(QPainter &canvas, const TGraphArea &a, int upper)
{
    const QImage &mark = PrintMark();
    canvas.drawImage(a.Left + 4, a.Top + upper - mark.height() - 4, mark);
}

void Separator(QPainter &canvas, const TGraphArea &a, const TSplit &s)
{
    GdiLine(canvas, a.Left, a.Top + s.Upper, a.Left + s.W, a.Top + s.Upper, Qt::black);
}

QPen CurvePen(const QColor &c, int width)
{
    QPen pen(c);
    pen.setWidth(std::max(1, width));
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Dotted column with white gaps, as a dotted pen over an opaque background.
void DottedColumn(QImage &img, int x, const QColor &c)
{
    // A measuring point may be scrolled out of view, and setPixel needs a position inside the
    // image.
    if (x < 0 || x >= img.width())
        return;
    const QRgb dot = c.rgb(), gap = qRgb(255, 255, 255);
    for (int y = 0; y < img.height(); ++y)
        img.setPixel(x, y, (y & 3) < 2 ? dot : gap);
}

void LabelBox(QPainter &q, const QRect &box, const QString &text, const QColor &fill)
{
    // QRect's right and bottom are the last pixels inside, while the fill takes the edges after
    // them. The text uses the font and pen already set on q and is clipped to the box.
    GdiFillRect(q, box.left(), box.top(), box.right() + 1, box.bottom() + 1, fill);
    q.save();
    q.setClipRect(box);
    q.drawText(box.left() + 1, box.top() + q.fontMetrics().ascent(), text);
    q.restore();
}

void GridAndRuler(QPainter &q, int lead, int x0, int y0, int w, int h, int rulerLeft, int gain)
{
    GraphPaint::TileGridRows(q, GraphPaint::GridTile(lead), x0, y0, w, h);
    GraphPaint::MillivoltRuler(q, rulerLeft, y0, h, gain);
}

void DrawListLead(QPainter &canvas, QImage &bitmap, const TAverageStScene &scene, int minute, int lead,
                  const TGraphArea &a)
{
    if (a.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, a, Qt::white);
    const int w = a.Width, h = a.Height, g = scene.GainCode;
    const int y0 = Baseline(scene, lead, h);
    {
        QPainter q(&bitmap);
        GridAndRuler(q, lead, 0, y0, w, h, w - 4, g);
        if (lead == 1) {
            q.setPen(kNavy);
            if (minute < 0) {
                QFont f = MakeVornFont(QStringLiteral("Arial"), 0, k14pt);
                f.setBold(true);
                q.setFont(f);
                q.drawText(8, 2 + q.fontMetrics().ascent(), QStringLiteral("*"));
            } else if (scene.MinuteText) {
                q.setFont(MakeVornFont(QStringLiteral("Arial"), 0, k8pt));
                q.drawText(4, 2 + q.fontMetrics().ascent(), scene.MinuteText(minute));
            }
        }
        if (minute >= 0 && scene.Complex) {
            const TSTSpectrum c = scene.Complex(minute);
            const int32_t *v = LeadSamples(c, lead);
            // 78 samples at 1.5 pixels take 117 pixels, so 59 is about half of the curve. The step
            // equals that of speed code 2; SpeedCode does not affect the list.
            const int x0 = w / 2 - 59;
            QPolygon line;
            line << QPoint(x0, y0 - g * v[0] * 15 / 1000);
            for (int i = 0; i < kShownSamples; ++i)
                line << QPoint(x0 + (3 * i) / 2, y0 - g * v[i] * 15 / 1000);
            q.setPen(CurvePen(Qt::black, scene.LineWidth));
            q.drawPolyline(line);
        }
    }
    canvas.drawImage(a.Left, a.Top, bitmap);
}

void DrawListColumn(QPainter &canvas, QImage &bitmap, const TAverageStScene &scene, int minute, const TGraphArea &a)
{
    const TSplit s = Split(a);
    DrawListLead(canvas, bitmap, scene, minute, 1, {a.Left, a.Top, s.W, s.Upper});
    DrawListLead(canvas, bitmap, scene, minute, 2, {a.Left, a.Top + s.Upper + 1, s.W, s.Lower});
    if (minute >= 0 && scene.Selected && scene.Selected(minute))
        DrawMark(canvas, a, s.Upper);
    Separator(canvas, a, s);
}

void DrawListFragmentLead(QPainter &canvas, QImage &bitmap, const TAverageStScene &scene, int lead,
                          const TGraphArea &a)
{
    if (a.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, a, Qt::white);
    const int w = a.Width, h = a.Height, g = scene.GainCode;
    const int y0 = Baseline(scene, lead, h);
    const TFragment &f = *scene.Fragment;
    {
        QPainter q(&bitmap);
        GridAndRuler(q, lead, 0, y0, w, h, w - 4, g);
        QPolygon line;
        // At most 500 samples per lead are read. Points lie 1.5 pixels apart, so w of them reach
        // past the right edge, where the bitmap cuts them off.
        for (int i = 0; i < w && i <= 499; ++i) {
            // The leads are interleaved, with 128 as zero: sample 10 of lead 2 is Samples[21], and
            // a value of 138 at gain 2 rises 10 * 2 * 15 / 50 = 6 pixels.
            const int v = static_cast<int>(f.Samples[2 * i + (lead - 1)]) - 128;
            const QPoint pt((3 * i) / 2, y0 - v * g * 15 / 50);
            line << pt;
            if (i == 499)
                line << pt + QPoint(1, 0);
        }
        q.setPen(CurvePen(Qt::black, scene.LineWidth));
        q.drawPolyline(line);
        if (lead == 1) {
            QFont font = MakeVornFont(QStringLiteral("Arial"), 0, k8pt);
            font.setBold(true);
            q.setFont(font);
            q.setPen(kNavy);
            const QFontMetrics fm = q.fontMetrics();
            q.drawText(4, 2 + fm.ascent(), FragmentCaption1(scene));
            q.drawText(4, fm.height() + 2 + fm.ascent(), FragmentCaption2(f));
            GraphPaint::DrawScaleCaptionFor(q, {0, 0, w, h}, 2, g);
        }
    }
    canvas.drawImage(a.Left, a.Top, bitmap);
}

void DrawCurrentLead(QPainter &canvas, QImage &bitmap, const TAverageStScene &scene, int lead, const TGraphArea &a)
{
    if (a.IsEmpty())
        return;
    GraphPaint::BeginBitmap(bitmap, a, Qt::white);
    const int w = a.Width, h = a.Height, g = scene.GainCode, s = scene.SpeedCode;
    const int m = scene.CurrentMinute;
    const int y0 = Baseline(scene, lead, h);
    const int o = AverageSt::GetAverageStLeft(w, s, scene.HScroll);
    const int b = scene.VScrollVisible ? scene.VScrollWidth : 0;
    const QImage &tile = GraphPaint::GridTile(lead);
    // The grid is tied to sample 0, so it scrolls with the complex. Stepping back by whole tiles
    // keeps that alignment and covers the left edge: o = 142 with a tile 50 wide starts at -8. The
    // tile must have a width above 0 for the loop to end.
    int gx = o;
    while (gx > 0)
        gx -= tile.width();
    {
        QPainter q(&bitmap);
        GridAndRuler(q, lead, gx, y0, w, h, w - b - 4, g);
        if (lead == 1 && scene.MinuteText) {
            QFont font = MakeVornFont(QStringLiteral("Arial"), 0, k8pt);
            font.setBold(true);
            q.setFont(font);
            q.setPen(kNavy);
            q.drawText(4, 2 + q.fontMetrics().ascent(), scene.MinuteText(m));
        }
    }
    const TStPoints &p = scene.Points;
    const int xI = AverageSt::SampleX(o, p.Iso, s), xS = AverageSt::SampleX(o, p.St, s);
    const int xJ = AverageSt::SampleX(o, p.J, s);
    // Pixels are written straight into the image between the two painter blocks, so no painter is
    // open on it and the curve later covers the columns. J goes first: where it shares a column
    // with St or Iso, the navy one replaces it, gaps included.
    DottedColumn(bitmap, xJ, kMaroon);
    DottedColumn(bitmap, xI, kNavy);
    if (xS != xI)
        DottedColumn(bitmap, xS, kNavy);
    const TSTSpectrum c = scene.Complex ? scene.Complex(m) : TSTSpectrum{};
    const int32_t *v = LeadSamples(c, lead);
    {
        QPainter q(&bitmap);
        QPolygon line;
        line << QPoint(o, y0 - v[0] * g * 15 / 1000);
        for (int i = 0; i < kShownSamples; ++i)
            line << QPoint(AverageSt::SampleX(o, i, s), y0 - v[i] * g * 15 / 1000);
        q.setPen(CurvePen(kMaroon, scene.LineWidth));
        q.drawPolyline(line);

        GraphPaint::SetMarkLabelFont(q);
        const QFontMetrics fm = q.fontMetrics();
        const int th = fm.height();
        const QString a = QStringLiteral(" A ");
        const QString bText = QStringLiteral(" B=") + CardTexts::StLevelText(v[p.St] - v[p.Iso]) + QStringLiteral("мВ ");
        const QString j = QStringLiteral(" J ");
        // A ends just before the Iso column and B starts on the St column. J sits at the bottom,
        // which keeps its label apart from B when J and St coincide.
        const QRect boxA(QPoint(xI - fm.horizontalAdvance(a) - 2, 20), QPoint(xI - 1, 20 + th - 1));
        const QRect boxB(QPoint(xS, 20), QPoint(xS + fm.horizontalAdvance(bText) + 1, 20 + th - 1));
        const QRect boxJ(QPoint(xJ, h - 20 - th), QPoint(xJ + fm.horizontalAdvance(j) + 1, h - 21));
        LabelBox(q, boxA, a, kNavy);
        LabelBox(q, boxB, bText, kNavy);
        LabelBox(q, boxJ, j, kMaroon);
        if (lead == 1)
            GraphPaint::DrawScaleCaptionFor(q, {0, 0, std::max(0, w - b), h}, s, g);
    }
    canvas.drawImage(a.Left, a.Top, bitmap);
}

void DrawMeasureOverlay(QPainter &canvas, const TAverageStScene &scene, int w, int h)
{
    const TStPoints &p = scene.Points;
    if (!scene.MeasureMode || (scene.ActivePoint != AverageSt::GrabJ && scene.ActivePoint != AverageSt::GrabSt))
        return;
    GraphPaint::SetMarkLabelFont(canvas);
    const int s = scene.SpeedCode;
    const int o = AverageSt::GetAverageStLeft(w, s, scene.HScroll);
    const int xJ = AverageSt::SampleX(o, p.J, s), xS = AverageSt::SampleX(o, p.St, s);
    const int x1 = std::min(xJ, xS), x2 = std::max(xJ, xS);
    // Holds the bar five rows away from the top and bottom, also when the pointer is outside.
    int y = std::max(scene.PointerY, 5);
    y = std::min(y, h - 5);
    // One sample counts as 10 ms: J at 33 and St at 41 give 80.
    const QString text = QString::number(std::abs(p.St - p.J) * 10) + QStringLiteral("мс");
    GdiFillRect(canvas, x1, y - 1, x2 + 1, y + 2, kNavy);
    const QFontMetrics fm = canvas.fontMetrics();
    const int tw = fm.horizontalAdvance(text), th = fm.height();
    // Centres the label on the bar. The remainder may be negative, so a text 30 pixels wide on a
    // span of 12 starts 10 pixels before x1.
    const int left = x1 + (std::abs(x2 - x1) - (tw + 2)) / 2;
    LabelBox(canvas, QRect(QPoint(left, y - th / 2), QPoint(left + tw + 1, y + th / 2 - 1)), text, kNavy);
}

} // namespace

const QImage &PrintMark()
{
    static const QImage mark = [] {
        QImage img(12, 12, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter q(&img);
        q.setRenderHint(QPainter::Antialiasing, false);
        q.setPen(QPen(QColor(0, 128, 0), 2));
        q.drawLine(2, 6, 5, 9);
        q.drawLine(5, 9, 10, 2);
        return img;
    }();
    return mark;
}

QString FragmentCaption1(const TAverageStScene &scene)
{
    QString text = QStringLiteral(" Фрагмент #") + QString::number(scene.FragmentIndex + 1) + QStringLiteral(", Время ") +
                   (scene.MinuteText ? scene.MinuteText(scene.CurrentMinute) : QString());
    if (!scene.FragmentClassText.isEmpty())
        text += QStringLiteral(", ") + scene.FragmentClassText;
    return text;
}

QString FragmentCaption2(const TFragment &fragment)
{
    // Two bytes, low one first, in hundredths of a second: 80 and 0 give n = 80, shown as 0.80 in
    // the locale's format with a rate of 6000 / 80 = 75. An interval of 0 shows rate 0 instead of
    // dividing by it.
    const int n = fragment.Rr[0] | (fragment.Rr[1] << 8);
    const int hr = n == 0 ? 0 : 6000 / n;
    return QStringLiteral(" RR = ") + QLocale().toString(n * 0.01, 'f', 2) + QStringLiteral(" (ЧСС = ") +
           QString::number(hr) + QStringLiteral(")");
}

void AverageStListPaint(QPainter &canvas, int width, int height, const TAverageStScene &scene)
{
    QImage bitmap;
    if (scene.Fragment) {
        const TGraphArea a{0, 0, width, height};
        const TSplit s = Split(a);
        DrawListFragmentLead(canvas, bitmap, scene, 1, {0, 0, s.W, s.Upper});
        DrawListFragmentLead(canvas, bitmap, scene, 2, {0, s.Upper + 1, s.W, s.Lower});
        Separator(canvas, a, s);
        return;
    }
    // Columns go from right to left, latest minute first: with width 252, two columns and current
    // minute 10, minute 9 is at x = 126 and minute 8 at 0, each 124 wide. ListMinuteAt repeats
    // this arithmetic, so both must change together.
    const int n = std::max(1, scene.ListColumnCount);
    const double c = static_cast<double>(width) / n;
    double x = width - c;
    for (int i = 0; i < n; ++i, x -= c)
        DrawListColumn(canvas, bitmap, scene, scene.CurrentMinute - 1 - i,
                       {static_cast<int>(x), 0, static_cast<int>(c - 2), height});
}

void AverageStCurrentPaint(QPainter &canvas, int width, int height, const TAverageStScene &scene)
{
    QImage bitmap;
    const TGraphArea a{0, 0, width, height};
    const TSplit s = Split(a);
    DrawCurrentLead(canvas, bitmap, scene, 1, {0, 0, s.W, s.Upper});
    DrawCurrentLead(canvas, bitmap, scene, 2, {0, s.Upper + 1, s.W, s.Lower});
    if (scene.Selected && scene.Selected(scene.CurrentMinute))
        DrawMark(canvas, a, s.Upper);
    Separator(canvas, a, s);
    DrawMeasureOverlay(canvas, scene, s.W, height);
}

} // namespace AverageStPaint
