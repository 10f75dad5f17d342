/*
 * Stamps marks onto an image whose signal is already drawn. The drawing functions open their own
 * painter on the image, so no other painter may be active on it when they are called. Sample
 * positions become pixels in two ways: through the view's SamplesToPixels on the main strip, and
 * by splitting the offset from MiniFirstSample into row and remainder in the mini rows. Flags and
 * figures are built in memory at the first request, then kept in static arrays and handed out by
 * reference.
 */
#include "FullEcgMarks.h"

#include "FullEcgPainter.h"

#include "Common/GuiHelpersUnit.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace FullEcg {

namespace {

// Colour constants are written blue, green, red from the high byte down, so 0x0000FF is red and
// 0x800000 dark blue.
QColor C(int32_t bgr)
{
    return VclColor::ToQColor(bgr);
}

// The pole takes the outermost column, 0 or 13 of 14. DrawPrintLabelFlags counts on this to put
// the pole exactly on the label's pixel.
QImage MakeFlag(bool right)
{
    QImage image(14, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const int pole = right ? 0 : 13;
    p.fillRect(pole, 0, 1, 20, QColor(0x40, 0x40, 0x40));
    QPolygon cloth;
    if (right)
        cloth << QPoint(1, 1) << QPoint(13, 5) << QPoint(1, 10);
    else
        cloth << QPoint(12, 1) << QPoint(0, 5) << QPoint(12, 10);
    p.setPen(C(0x000080));
    p.setBrush(C(0x0000FF));
    p.drawPolygon(cloth);
    return image;
}

// A figure: head and trunk along `angle` (0 upright, 90 lying, 180 head
// down), with a face mark on the side the chest faces.
QImage MakeBody(double angle, int face, int32_t colour)
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // With the origin at the centre, the rotation turns the figure in place. Head and feet reach
    // just under 12 pixels out, so no angle cuts them off.
    p.translate(12, 12);
    p.rotate(angle);
    p.setPen(QPen(C(colour), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(C(colour));
    p.drawEllipse(QPointF(0, -7.5), 3, 3);
    p.drawLine(QPointF(0, -3.5), QPointF(0, 4));
    p.drawLine(QPointF(0, 4), QPointF(-3, 10));
    p.drawLine(QPointF(0, 4), QPointF(3, 10));
    p.drawLine(QPointF(-4, -1), QPointF(4, -1));
    // The face mark turns with the body: at 90 degrees the head lies to the right, -1 points the
    // mark up and 1 points it down.
    if (face != 0) {
        p.setPen(QPen(Qt::white, 1.5));
        p.drawLine(QPointF(0, -7.5), QPointF(2.5 * face, -7.5));
    }
    return image;
}

} // namespace

const QImage &PrintLabelPicture(int index)
{
    static const std::array<QImage, 2> pictures = {MakeFlag(true), MakeFlag(false)};
    return pictures[index == 1 ? 1 : 0];
}

const QImage &BodyPositionPicture(int code)
{
    static const std::array<QImage, 9> pictures = {
        MakeBody(0, 0, 0x006000),   MakeBody(0, 0, 0x006000),  MakeBody(0, 0, 0x006000),
        MakeBody(35, 0, 0x008080),  MakeBody(90, 0, 0x800000), MakeBody(-90, 0, 0x800000),
        MakeBody(90, -1, 0x804000), MakeBody(90, 1, 0x400080), MakeBody(180, 0, 0x0000C0),
    };
    // A code outside 0..8 gets picture 7, so a caller may pass on whatever its classifier returns.
    return pictures[size_t(code >= 0 && code <= 8 ? code : 7)];
}

void DrawPrintLabelFlags(QImage &image, const TFullEcgView &v, const TPrintLabels &labels)
{
    const int W = image.width(), H = image.height();
    QPainter p(&image);
    for (int i = 0; i < labels.PrintLabelCount; ++i) {
        const int64_t x = v.SamplesToPixels(labels.PrintLabelPositions[size_t(i)] - v.FirstSample);
        if (x < 0 || x >= W)
            continue;
        // The cloth flies towards the middle so that it isn't cut off at the strip's edge. At W =
        // 800 a label at x = 790 takes picture 1 at px = 777, whose pole column 13 falls on 790.
        const bool left = x < W / 2;
        const QImage &picture = PrintLabelPicture(left ? 0 : 1);
        const int px = left ? int(x) : int(x) - picture.width() + 1;
        p.drawImage(px, H - 12 - picture.height(), picture);
    }
}

void DrawMiniPrintLabels(QImage &image, const TFullEcgView &v, const TPrintLabels &labels)
{
    if (labels.PrintLabelCount <= 0)
        return;
    const int W = image.width();
    const int64_t spr = std::max<int64_t>(1, v.GetSamplesPerRow());
    QPainter p(&image);
    p.setPen(Qt::black);
    p.setBrush(C(0x0000FF));
    for (int i = 0; i < labels.PrintLabelCount; ++i) {
        const int64_t pos = labels.PrintLabelPositions[size_t(i)];
        if (pos < v.MiniFirstSample || pos > v.MiniLastSample)
            continue;
        // Quotient and remainder give row and place: with 6000 samples per row and W = 600, k =
        // 13500 lies in row 2 at x = 150. The triangle's tip ends 3 pixels above the row's lower
        // end.
        const int64_t k = pos - v.MiniFirstSample;
        const int x = int((k % spr) * W / spr);
        const int y = int((k / spr) * v.RowHeight + v.RowHeight - 12);
        p.drawPolygon(QPolygon({QPoint(x - 4, y), QPoint(x, y + 9), QPoint(x + 4, y)}));
    }
}

void DrawBodyPositions(QImage &image, const TFullEcgView &v, const std::function<int(int64_t)> &classify)
{
    const int W = image.width(), H = image.height();
    const int64_t r = v.Rate();
    const int64_t steps[4] = {2 * r, r, r / 2, r / 2};
    const int64_t d = std::max<int64_t>(1, steps[std::clamp(v.SpanIndex, 0, 3)]);
    QPainter p(&image);
    // Starting from the whole second at or before the first sample keeps the figures on fixed
    // moments of the second as the strip scrolls.
    for (int64_t s = v.FirstSample - v.FirstSample % r; s < v.SampleCount; s += d) {
        const int64_t x = v.SamplesToPixels(s - v.FirstSample);
        const QImage &picture = BodyPositionPicture(classify(s));
        p.drawImage(int(x) - picture.width() / 2, H - 16 - picture.height(), picture);
        // Tested after drawing, so a figure centred just past the right edge still shows its left
        // half.
        if (x >= W)
            break;
    }
}

void DrawFragmentClassTexts(QImage &image, const TFullEcgView &v, const std::vector<TFragmentText> &texts)
{
    if (texts.empty())
        return;
    QPainter p(&image);
    // The card window's graph-label font.
    QFont font(MapFontFamily(QStringLiteral("Verdana")));
    font.setPointSize(7);
    font.setBold(true);
    p.setFont(font);
    const QFontMetrics fm(font);
    // The text paints its own background, in the same colour PaintMiniRows fills the fragment
    // marks with, which keeps it readable over the signal.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(C(0xD0C0FF));
    p.setPen(C(0x400000));
    // A fragment that crosses rows gets its text once per row. In a continued row Left is -8, so
    // the text starts slightly outside the image.
    for (const TFragmentText &t : texts)
        for (const TRowSpan &s : MiniRowSpans(v, t.First, t.Last))
            p.drawText(s.Left + 2, s.Row * v.RowHeight + 1 + fm.ascent(), t.Text);
}

} // namespace FullEcg
