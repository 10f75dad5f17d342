/*
 * Turns mouse drags into range changes of the plot. The press picks the kind of drag by its
 * button, moves stretch the rubber band or scroll at once, and the release of the same button
 * decides between zoom, undo and nothing. Zooming and scrolling set the ranges and replot before
 * they emit, so a slot already reads the new ranges.
 */
#include "PresSignalChart.h"

#include <QMouseEvent>
#include <QRubberBand>

namespace {
// A press with hardly any movement is a click, not a zoom.
constexpr int kMinDrag = 4;
} // namespace

TSignalChart::TSignalChart(QWidget *parent) : TSignalPlotChart(parent) {}

void TSignalChart::ZoomToPixels(const QRect &r)
{
    const double x0 = xAxis->pixelToCoord(r.left()), x1 = xAxis->pixelToCoord(r.right());
    const double y0 = yAxis->pixelToCoord(r.bottom()), y1 = yAxis->pixelToCoord(r.top());
    SetBottomRange(std::min(x0, x1), std::max(x0, x1));
    SetLeftRange(std::min(y0, y1), std::max(y0, y1));
    replot();
    emit Zoomed();
}

void TSignalChart::ScrollByPixels(int dx, int dy)
{
    // The range moves against the drag, so the curve follows the pointer: at 10 pixels per unit dx
    // = 20 gives kx = -2, and 0..50 becomes -2..48.
    const double kx = xAxis->pixelToCoord(0) - xAxis->pixelToCoord(dx);
    const double ky = yAxis->pixelToCoord(0) - yAxis->pixelToCoord(dy);
    SetBottomRange(BottomMinimum() + kx, BottomMaximum() + kx);
    SetLeftRange(AxisMinimum(yAxis) + ky, AxisMaximum(yAxis) + ky);
    replot();
    emit Scrolled();
}

void TSignalChart::mousePressEvent(QMouseEvent *event)
{
    m_from = m_last = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_drag = dZoom;
        if (!m_band)
            m_band = new QRubberBand(QRubberBand::Rectangle, this);
        m_band->setGeometry(QRect(m_from, QSize()));
        m_band->show();
    } else if (event->button() == Qt::RightButton) {
        m_drag = dScroll;
    }
    TSignalPlotChart::mousePressEvent(event);
}

void TSignalChart::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (m_drag == dZoom && m_band) {
        m_band->setGeometry(QRect(m_from, p).normalized());
    } else if (m_drag == dScroll && p != m_last) {
        ScrollByPixels(p.x() - m_last.x(), p.y() - m_last.y());
    }
    m_last = p;
    TSignalPlotChart::mouseMoveEvent(event);
}

void TSignalChart::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (m_drag == dZoom && event->button() == Qt::LeftButton) {
        if (m_band)
            m_band->hide();
        // Zoom needs 4 pixels both right and down, undo 4 pixels left or up: +30, +2 does neither,
        // +30, -10 is an undo. The undo is only signalled; this chart leaves its ranges alone.
        if (p.x() - m_from.x() >= kMinDrag && p.y() - m_from.y() >= kMinDrag)
            ZoomToPixels(QRect(m_from, p));
        else if (m_from.x() - p.x() >= kMinDrag || m_from.y() - p.y() >= kMinDrag)
            emit UndoZoomed();
        m_drag = dNone;
    } else if (m_drag == dScroll && event->button() == Qt::RightButton) {
        m_drag = dNone;
    }
    TSignalPlotChart::mouseReleaseEvent(event);
}
