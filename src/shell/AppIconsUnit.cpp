#include "AppIconsUnit.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace AppIcons {
namespace {

// Every picture is drawn on a 24 x 24 grid and scaled to the size asked.
constexpr qreal kGrid = 24.0;

const QColor kInk(0x37, 0x41, 0x4f);
const QColor kHeart(0xd3, 0x2f, 0x2f);
const QColor kTrace(0x1b, 0x8a, 0x3c);
const QColor kBlue(0x1e, 0x6f, 0xc8);
const QColor kPaper(0xfc, 0xfc, 0xf8);
const QColor kFolder(0xf2, 0xb7, 0x3d);

QPen Pen(const QColor &c, qreal w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPixmap Render(int side, const std::function<void(QPainter &)> &draw)
{
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / kGrid, side / kGrid);
    draw(p);
    return pm;
}

// One heartbeat of an ECG trace between x0 and x1 around the line y.
QPainterPath Beat(qreal x0, qreal x1, qreal y, qreal amp)
{
    const qreal w = x1 - x0;
    QPainterPath path(QPointF(x0, y));
    path.lineTo(x0 + w * 0.30, y);
    path.lineTo(x0 + w * 0.38, y - amp * 0.25);
    path.lineTo(x0 + w * 0.44, y);
    path.lineTo(x0 + w * 0.50, y + amp * 0.30);
    path.lineTo(x0 + w * 0.58, y - amp);
    path.lineTo(x0 + w * 0.66, y + amp * 0.55);
    path.lineTo(x0 + w * 0.72, y);
    path.lineTo(x1, y);
    return path;
}

QPainterPath HeartPath(const QRectF &r)
{
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    QPainterPath path(QPointF(x + w / 2, y + h));
    path.cubicTo(x - w * 0.05, y + h * 0.55, x, y + h * 0.05, x + w * 0.27, y + h * 0.05);
    path.cubicTo(x + w * 0.40, y + h * 0.05, x + w * 0.47, y + h * 0.15, x + w / 2, y + h * 0.25);
    path.cubicTo(x + w * 0.53, y + h * 0.15, x + w * 0.60, y + h * 0.05, x + w * 0.73, y + h * 0.05);
    path.cubicTo(x + w, y + h * 0.05, x + w * 1.05, y + h * 0.55, x + w / 2, y + h);
    return path;
}

void DrawProgram(QPainter &p)
{
    QLinearGradient bg(0, 0, 0, kGrid);
    bg.setColorAt(0, QColor(0x2b, 0x8c, 0xd6));
    bg.setColorAt(1, QColor(0x14, 0x5a, 0x9c));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(0.5, 0.5, 23, 23), 4.5, 4.5);
    p.setBrush(QColor(0xf4, 0x4b, 0x4b));
    p.setPen(Pen(Qt::white, 0.8));
    p.drawPath(HeartPath(QRectF(4, 4, 16, 16)));
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(Qt::white, 1.6));
    p.drawPath(Beat(1.5, 22.5, 12.5, 6));
}

void DrawRecorder(QPainter &p)
{
    p.setPen(Pen(kInk, 1.2));
    p.setBrush(QColor(0xd9, 0xde, 0xe4));
    p.drawRoundedRect(QRectF(3, 5, 14, 16), 2, 2);
    p.setBrush(QColor(0x10, 0x30, 0x20));
    p.setPen(Pen(kInk, 0.8));
    p.drawRect(QRectF(5, 7, 10, 7));
    p.setPen(Pen(QColor(0x6b, 0xf0, 0x8c), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Beat(5.5, 14.5, 11, 3));
    p.setPen(Pen(kInk, 1.0));
    p.setBrush(kHeart);
    p.drawEllipse(QPointF(10, 17.5), 1.5, 1.5);
    // The lead cable to the electrodes.
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(kInk, 1.2));
    QPainterPath cable(QPointF(17, 9));
    cable.cubicTo(21, 9, 19, 3, 22, 3);
    p.drawPath(cable);
    QPainterPath cable2(QPointF(17, 12));
    cable2.cubicTo(21, 12, 19, 7, 22, 7.5);
    p.drawPath(cable2);
}

void DrawOpenCard(QPainter &p)
{
    p.setPen(Pen(QColor(0x9a, 0x6b, 0x12), 1.0));
    p.setBrush(kFolder.darker(110));
    QPainterPath back(QPointF(2, 5));
    back.lineTo(9, 5);
    back.lineTo(11, 7);
    back.lineTo(21, 7);
    back.lineTo(21, 20);
    back.lineTo(2, 20);
    back.closeSubpath();
    p.drawPath(back);
    // The card sticking out of the folder.
    p.setPen(Pen(kInk, 0.8));
    p.setBrush(kPaper);
    p.drawRect(QRectF(5, 3, 14, 11));
    p.setPen(Pen(kHeart, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Beat(6, 18, 8.5, 4));
    p.setPen(Pen(QColor(0x9a, 0x6b, 0x12), 1.0));
    p.setBrush(kFolder);
    QPainterPath front(QPointF(2, 11));
    front.lineTo(22, 11);
    front.lineTo(21, 20);
    front.lineTo(2, 20);
    front.closeSubpath();
    p.drawPath(front);
}

void DrawHelp(QPainter &p)
{
    p.setPen(Pen(kBlue.darker(130), 1.0));
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(2, 2, 20, 20));
    QFont f;
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("?"));
}

// A right-pointing arrow from x0 to the tip x1 on the line y.
void DrawArrow(QPainter &p, const QColor &c, qreal x0, qreal x1, qreal y, qreal width)
{
    const qreal head = width * 2;
    p.setPen(Pen(c, width));
    p.drawLine(QPointF(x0, y), QPointF(x1 - head, y));
    p.setBrush(c);
    p.setPen(Pen(c, 1.0));
    p.drawPolygon(QPolygonF() << QPointF(x1, y) << QPointF(x1 - head - 0.5, y - head) << QPointF(x1 - head - 0.5, y + head));
}

void DrawExit(QPainter &p)
{
    p.setPen(Pen(QColor(0x6d, 0x4c, 0x2e), 1.2));
    p.setBrush(QColor(0xb0, 0x7d, 0x4f));
    p.drawRect(QRectF(3, 2.5, 10, 19));
    p.setBrush(QColor(0x3a, 0x2a, 0x1c));
    p.drawEllipse(QPointF(11, 12), 0.9, 0.9);
    // The arrow out of the door.
    DrawArrow(p, kTrace, 11, 22.5, 12, 2.4);
}

void DrawSheet(QPainter &p, const QRectF &r)
{
    p.setPen(Pen(kInk, 1.0));
    p.setBrush(kPaper);
    QPainterPath sheet(r.topLeft());
    sheet.lineTo(r.right() - 4, r.top());
    sheet.lineTo(r.right(), r.top() + 4);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.drawPath(sheet);
}

void DrawReport(QPainter &p)
{
    DrawSheet(p, QRectF(3, 2, 14, 20));
    p.setPen(Pen(QColor(0x8a, 0x94, 0xa0), 1.0));
    for (qreal y : {7.0, 10.0, 13.0, 16.0})
        p.drawLine(QPointF(5.5, y), QPointF(y < 8 ? 12.0 : 14.5, y));
    // The pen writing the conclusion.
    p.save();
    p.translate(17.5, 14);
    p.rotate(40);
    p.setPen(Pen(QColor(0x1f, 0x3f, 0x7a), 0.8));
    p.setBrush(kBlue);
    p.drawRect(QRectF(-1.4, -8, 2.8, 10));
    p.setBrush(QColor(0xf0, 0xd0, 0x90));
    QPolygonF tip;
    tip << QPointF(-1.4, 2) << QPointF(1.4, 2) << QPointF(0, 5);
    p.drawPolygon(tip);
    p.restore();
}

void DrawPrint(QPainter &p)
{
    p.setPen(Pen(kInk, 1.0));
    p.setBrush(kPaper);
    p.drawRect(QRectF(6, 2.5, 12, 7));
    p.setBrush(QColor(0x8c, 0x96, 0xa3));
    p.drawRoundedRect(QRectF(2, 9, 20, 8.5), 1.5, 1.5);
    p.setBrush(kTrace);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(18.5, 11.5), 1, 1);
    p.setPen(Pen(kInk, 1.0));
    p.setBrush(kPaper);
    p.drawRect(QRectF(6, 14.5, 12, 7.5));
    p.setPen(Pen(kHeart, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Beat(7, 17, 18.5, 2.8));
}

void DrawSendMail(QPainter &p)
{
    p.setPen(Pen(kInk, 1.1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(2, 6, 16, 12));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF() << QPointF(2, 6) << QPointF(10, 13) << QPointF(18, 6));
    // Away it goes.
    DrawArrow(p, kBlue, 13, 23, 18.5, 2.2);
}

void DrawWindow(QPainter &p, const QRectF &r)
{
    p.setPen(Pen(kInk, 1.0));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setBrush(kBlue);
    p.drawRect(QRectF(r.x(), r.y(), r.width(), 3));
}

void DrawAlign(QPainter &p)
{
    DrawWindow(p, QRectF(2, 2, 12, 10));
    DrawWindow(p, QRectF(6, 6, 12, 10));
    DrawWindow(p, QRectF(10, 10, 12, 11));
    p.setPen(Pen(kHeart, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Beat(11, 21, 17.5, 3));
}

void DrawAnalysisParams(QPainter &p)
{
    for (int i = 0; i < 3; ++i) {
        const qreal y = 5 + i * 7;
        const qreal knob = i == 0 ? 15 : (i == 1 ? 8 : 18);
        p.setPen(Pen(kInk, 1.6));
        p.drawLine(QPointF(3, y), QPointF(21, y));
        p.setPen(Pen(kInk, 1.0));
        p.setBrush(i == 1 ? kHeart : kBlue);
        p.drawRoundedRect(QRectF(knob - 2, y - 3, 4, 6), 1, 1);
    }
}

void DrawControlMeasure(QPainter &p)
{
    // A pressure gauge: scale, needle, and the tick of a checked reading.
    p.setPen(Pen(kInk, 1.2));
    p.setBrush(kPaper);
    p.drawEllipse(QRectF(2, 3, 17, 17));
    p.setPen(Pen(kInk, 0.9));
    const QPointF c(10.5, 11.5);
    for (int i = 0; i <= 6; ++i) {
        p.save();
        p.translate(c);
        p.rotate(-135 + i * 45);
        p.drawLine(QPointF(0, -7), QPointF(0, -5.5));
        p.restore();
    }
    p.setPen(Pen(kHeart, 1.4));
    p.drawLine(c, QPointF(15, 7.5));
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, 1.2, 1.2);
    p.setPen(Pen(Qt::white, 4.2));
    p.drawPolyline(QPolygonF() << QPointF(13.5, 17.5) << QPointF(16.5, 20.5) << QPointF(22, 13.5));
    p.setPen(Pen(kTrace, 2.4));
    p.drawPolyline(QPolygonF() << QPointF(13.5, 17.5) << QPointF(16.5, 20.5) << QPointF(22, 13.5));
}

void DrawWebSite(QPainter &p)
{
    const QRectF r(2, 2, 20, 20);
    QRadialGradient g(QPointF(9, 8), 14);
    g.setColorAt(0, QColor(0x8f, 0xc9, 0xf5));
    g.setColorAt(1, kBlue);
    p.setPen(Pen(kBlue.darker(140), 1.0));
    p.setBrush(g);
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(QColor(255, 255, 255, 200), 0.9));
    p.drawEllipse(QRectF(7.5, 2, 9, 20));
    p.drawLine(QPointF(12, 2), QPointF(12, 22));
    p.drawLine(QPointF(2, 12), QPointF(22, 12));
    p.drawLine(QPointF(3.5, 7), QPointF(20.5, 7));
    p.drawLine(QPointF(3.5, 17), QPointF(20.5, 17));
}

using TDraw = void (*)(QPainter &);
const TDraw kToolDrawers[tpCount] = {
    DrawRecorder, DrawOpenCard, DrawHelp, DrawExit, DrawReport, DrawPrint,
    DrawSendMail, DrawAlign, DrawAnalysisParams, DrawControlMeasure, DrawWebSite,
};

} // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(Render(side, DrawProgram));
    return icon;
}

QIcon ToolPicture(TToolPicture which, int side)
{
    QIcon icon;
    if (which < 0 || which >= tpCount)
        return icon;
    icon.addPixmap(Render(side, kToolDrawers[which]));
    icon.addPixmap(Render(side * 2, kToolDrawers[which]));
    return icon;
}

} // namespace AppIcons
