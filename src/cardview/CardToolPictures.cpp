/*
 * Paints the tool-button pictures with vector strokes on a fixed grid 16 units wide and 14 high.
 * Icon and Glyph both go through Render, which prepares the image, scales the painter from the
 * grid to the wanted pixels and lets Draw pick the shapes. The small helpers are shared between
 * pictures and leave their own pen and brush behind, so whatever draws next has to set what it
 * needs. Icon makes smoothed pictures on a transparent ground in two densities, Glyph an
 * unsmoothed one on a key colour.
 */
#include "CardToolPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace CardPictures {

namespace {

// Colours carry meaning across the pictures: ink for outlines and zoom arrows, blue for window
// title strips and the bars of the zoom arrows, red for heart rate and measuring points, green for
// measuring, grey for the switched-off hint.
const QColor kInk(0x20, 0x20, 0x20);
const QColor kBlue(0x10, 0x50, 0xC0);
const QColor kRed(0xC0, 0x20, 0x20);
const QColor kGreen(0x10, 0x80, 0x30);
const QColor kGrey(0x90, 0x90, 0x90);
// The transparent colour of a self-painted button's picture.
const QColor kKey(0xFF, 0x00, 0xFF);

// Fills without an outline, so the corners stay exactly where given. The painter is left with no
// pen, and a caller must set one before drawing further lines.
void Triangle(QPainter &p, QPointF a, QPointF b, QPointF c, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF{a, b, c});
}

// A double arrow along x (vertical false) or y, its heads outward (apart)
// or inward.
void DoubleArrow(QPainter &p, bool vertical, bool apart)
{
    // Maps a position along the arrow and a distance across it to the grid, so one set of numbers
    // serves both directions. The axis runs through the centre, y = 7 or x = 8.
    auto pt = [vertical](double along, double across) {
        return vertical ? QPointF(8 + across, along) : QPointF(along, 7 + across);
    };
    // The ends stay half a unit inside the bars drawn below at 0.5 and 15.5, or 0.5 and 13.5.
    const double lo = vertical ? 1 : 1, hi = vertical ? 13 : 15, mid = vertical ? 7 : 8;
    p.setPen(QPen(kInk, 1.4));
    if (apart) {
        // The shaft runs one unit into each head so that no gap shows. Horizontally it spans 4 to
        // 12, while the heads have their tips at 1 and 15 and their bases at 5 and 11.
        p.drawLine(pt(lo + 3, 0), pt(hi - 3, 0));
        Triangle(p, pt(lo, 0), pt(lo + 4, -3.5), pt(lo + 4, 3.5), kInk);
        Triangle(p, pt(hi, 0), pt(hi - 4, -3.5), pt(hi - 4, 3.5), kInk);
    } else {
        p.drawLine(pt(lo, 0), pt(mid - 4, 0));
        p.drawLine(pt(mid + 4, 0), pt(hi, 0));
        // The inward tips stop half a unit short of the middle on each side, at 7.5 and 8.5
        // horizontally, which keeps the two heads apart.
        Triangle(p, pt(mid - 0.5, 0), pt(mid - 4.5, -3.5), pt(mid - 4.5, 3.5), kInk);
        Triangle(p, pt(mid + 0.5, 0), pt(mid + 4.5, -3.5), pt(mid + 4.5, 3.5), kInk);
    }
    // The bars the arrows stretch from.
    p.setPen(QPen(kBlue, 1.2));
    if (vertical) {
        p.drawLine(QPointF(3, 0.5), QPointF(13, 0.5));
        p.drawLine(QPointF(3, 13.5), QPointF(13, 13.5));
    } else {
        p.drawLine(QPointF(0.5, 2), QPointF(0.5, 12));
        p.drawLine(QPointF(15.5, 2), QPointF(15.5, 12));
    }
}

// A measuring label: a bar between two end lines with arrowheads at both
// ends, along x for time or along y for a level.
void MeasureBar(QPainter &p, bool vertical)
{
    auto pt = [vertical](double along, double across) {
        // The bar is laid out on a length of 14. Vertically that is squeezed to 12 and moved down
        // by 1, so 0 to 14 lands on 1 to 13 and the end lines fit the lower height of the grid.
        return vertical ? QPointF(8 + across, along * 12.0 / 14.0 + 1) : QPointF(along + 1, 7 + across);
    };
    p.setPen(QPen(kGreen, 1.4));
    p.drawLine(pt(1, 0), pt(13, 0));
    p.drawLine(pt(1, -5), pt(1, 5));
    p.drawLine(pt(13, -5), pt(13, 5));
    Triangle(p, pt(1.5, 0), pt(4.5, -2.5), pt(4.5, 2.5), kGreen);
    Triangle(p, pt(12.5, 0), pt(9.5, -2.5), pt(9.5, 2.5), kGreen);
}

// A short ECG trace across the picture.
QPolygonF Trace(double top, double bottom)
{
    // The resting line lies 65% of the way down: Trace(1.5, 12.5) puts it at 8.65. Only the tall
    // spike follows top and bottom; the small bumps keep their heights of 1.5 and 2 units, and x
    // always spans the full 16.
    const double base = top + (bottom - top) * 0.65;
    return {QPointF(0, base), QPointF(4, base), QPointF(5.5, base - 1.5), QPointF(6.5, base),
            QPointF(7.5, top), QPointF(8.8, bottom), QPointF(9.8, base), QPointF(12, base),
            QPointF(13.5, base - 2), QPointF(15, base), QPointF(16, base)};
}

void Magnifier(QPainter &p, bool in)
{
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(6.5, 6), 5, 5);
    p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
    // The handle starts just outside the lens: (10.3, 9.8) is about 5.4 units from its centre and
    // the radius is 5.
    p.drawLine(QPointF(10.3, 9.8), QPointF(14.5, 13));
    p.setPen(QPen(kBlue, 1.6));
    // The horizontal stroke alone is the minus; zooming in adds the vertical one through the same
    // centre to make a plus.
    p.drawLine(QPointF(4, 6), QPointF(9, 6));
    if (in)
        p.drawLine(QPointF(6.5, 3.5), QPointF(6.5, 8.5));
}

// The white fill covers what was drawn before, which lets cpRestore stack two windows by drawing
// the rear one first. The title strip goes last, over the outline.
void Window(QPainter &p, QRectF r)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), 2.5));
}

// The averaged complex with its three measuring points.
void Complex(QPainter &p, bool points)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{QPointF(0, 9), QPointF(3, 9), QPointF(4.5, 1), QPointF(6, 12), QPointF(7.5, 8),
                             QPointF(10, 7), QPointF(12.5, 5), QPointF(15, 9), QPointF(16, 9)});
    if (!points)
        return;
    p.setPen(QPen(kRed, 1, Qt::DotLine));
    for (double x : {2.5, 7.5, 10.5})
        p.drawLine(QPointF(x, 0), QPointF(x, 14));
}

// Works in grid units only; Render has already set the scale. A picture's number decides its
// shapes here, so a new TPicture value needs its own case or its button stays blank.
void Draw(QPainter &p, TPicture which)
{
    p.setBrush(Qt::NoBrush);
    switch (which) {
    case cpInfoOff:
    case cpInfoOn: {
        const bool on = which == cpInfoOn;
        p.setPen(QPen(on ? kBlue : kGrey, 1.2));
        p.setBrush(on ? kBlue : QColor(Qt::white));
        p.drawEllipse(QPointF(8, 7), 6.3, 6.3);
        const QColor ink = on ? QColor(Qt::white) : kGrey;
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(8, 3.6), 1.2, 1.2);
        p.drawRect(QRectF(7, 5.5, 2, 6));
        break;
    }
    case cpLineThin:
    case cpLineThick:
        p.setPen(QPen(kInk, which == cpLineThin ? 1.0 : 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(Trace(1.5, 12.5));
        break;
    case cpLabelTime: MeasureBar(p, false); break;
    case cpLabelLevel: MeasureBar(p, true); break;
    case cpZoomInH: DoubleArrow(p, false, true); break;
    case cpZoomOutH: DoubleArrow(p, false, false); break;
    case cpZoomInV: DoubleArrow(p, true, true); break;
    case cpZoomOutV: DoubleArrow(p, true, false); break;
    case cpZoomIn: Magnifier(p, true); break;
    case cpZoomOut: Magnifier(p, false); break;
    case cpMaximize:
        Window(p, QRectF(0.5, 0.5, 15, 13));
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(4, 10), QPointF(11, 5));
        Triangle(p, QPointF(12.5, 4), QPointF(8, 4.5), QPointF(11.5, 8.5), kInk);
        break;
    case cpRestore:
        Window(p, QRectF(4.5, 0.5, 11, 8));
        Window(p, QRectF(0.5, 5.5, 11, 8));
        break;
    case cpPrevious: Triangle(p, QPointF(3, 7), QPointF(12, 1), QPointF(12, 13), kInk); break;
    case cpNext: Triangle(p, QPointF(13, 7), QPointF(4, 1), QPointF(4, 13), kInk); break;
    case cpHrGraph:
        p.setPen(QPen(kRed, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(1, 9), QPointF(4, 6), QPointF(7, 8), QPointF(10, 3), QPointF(12, 5),
                                 QPointF(15, 4)});
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(0.5, 13.5), QPointF(15.5, 13.5));
        break;
    case cpHrBars:
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        for (int i = 0; i < 5; ++i) {
            const double h = QList<double>{5, 8, 6, 11, 9}[i];
            // Bars stand on y = 13, just above the axis, so the top is 13 minus the height: the
            // fourth bar, 11 high, starts at x = 10 and y = 2.
            p.drawRect(QRectF(1 + 3 * i, 13 - h, 2, h));
        }
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(0.5, 13.5), QPointF(15.5, 13.5));
        break;
    case cpHrShortLevel:
    case cpHrFullLevel: {
        const bool full = which == cpHrFullLevel;
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(2.5, 0.5), QPointF(2.5, 13.5));
        p.drawLine(QPointF(2.5, 13.5), QPointF(15.5, 13.5));
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        for (int i = 0; i < 4; ++i) {
            const double top = QList<double>{5, 2, 4, 3}[i];
            // Full bars reach down to 13. Short ones have a height of 8 - top and so all end at y
            // = 8, clear of the axis cut: with top 5 the heights are 8 and 3.
            p.drawRect(QRectF(4.5 + 3 * i, top, 2, full ? 13 - top : 6 - (top - 2)));
        }
        if (!full) {
            // The cut of a level axis that does not start at 0.
            p.setPen(QPen(kInk, 1));
            p.drawLine(QPointF(0.5, 10), QPointF(4.5, 8));
            p.drawLine(QPointF(0.5, 12), QPointF(4.5, 10));
        }
        break;
    }
    case cpNearestFragment:
        Window(p, QRectF(0.5, 0.5, 15, 13));
        p.setPen(QPen(kRed, 1));
        p.drawPolyline(Trace(4, 12));
        break;
    case cpFullEcg:
        p.setPen(QPen(kInk, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(Trace(1, 9));
        p.setPen(QPen(kBlue, 1.4));
        p.drawLine(QPointF(3, 12), QPointF(12, 12));
        Triangle(p, QPointF(15.5, 12), QPointF(11, 9), QPointF(11, 15), kBlue);
        break;
    case cpStDefaults:
        Complex(p, true);
        break;
    case cpStRecalc: {
        Complex(p, false);
        QPainterPath arc;
        // Without this move the path would begin at (0, 0) and arcTo would add a line from there.
        // The arc runs counterclockwise from the top through 270 degrees, leaving the upper right
        // quarter open for the arrowhead.
        arc.arcMoveTo(QRectF(7, 6, 8, 8), 90);
        arc.arcTo(QRectF(7, 6, 8, 8), 90, 270);
        p.setPen(QPen(kGreen, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        Triangle(p, QPointF(11, 4), QPointF(14, 6), QPointF(11, 8.5), kGreen);
        break;
    }
    case cpCount: break;
    }
}

QImage Render(TPicture which, QSize size, bool keyed, double scale)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the fill is needed for transparent pictures as well.
    image.fill(keyed ? kKey : QColor(Qt::transparent));
    QPainter p(&image);
    // A keyed picture is drawn without smoothing: a blended edge would
    // keep a trace of the key colour.
    p.setRenderHint(QPainter::Antialiasing, !keyed);
    // Width and height are scaled separately: 16 by 14 at scale 2 gives a factor of 2 both ways,
    // while a size of other proportions stretches the picture.
    p.scale(size.width() * scale / 16.0, size.height() * scale / 14.0);
    Draw(p, which);
    // Painting has to be finished before the pixels are changed directly and the image is handed
    // out.
    p.end();
    // The corner is written again after drawing because a shape may have covered it: the outline
    // of cpMaximize passes through (0.5, 13.5), which lies in the bottom-left pixel.
    if (keyed)
        image.setPixelColor(0, image.height() - 1, kKey);
    return image;
}

} // namespace

// Builds QPixmaps and therefore needs a running GUI application, unlike Glyph, which stays with
// QImage.
QIcon Icon(TPicture which, QSize size)
{
    QIcon icon;
    for (double scale : {1.0, 2.0}) {
        QPixmap pm = QPixmap::fromImage(Render(which, size, false, scale));
        // The ratio makes the doubled picture count as the same logical size: 32 by 28 pixels are
        // still shown as 16 by 14.
        pm.setDevicePixelRatio(scale);
        icon.addPixmap(pm);
    }
    return icon;
}

QImage Glyph(TPicture which, QSize size)
{
    return Render(which, size, true, 1.0);
}

} // namespace CardPictures
