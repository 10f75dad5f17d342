#pragma once
// A signal chart the user can zoom and scroll with the mouse: a left drag
// to the lower right zooms into the dragged rectangle, a left drag towards
// the upper left undoes the zoom, a right drag scrolls. The page couples the
// time axes of its charts through the signals.
#include "bpdialogs/SignalPlotChart.h"

#include <QPoint>

class QRubberBand;

class TSignalChart : public TSignalPlotChart {
    Q_OBJECT
public:
    explicit TSignalChart(QWidget *parent = nullptr);

    double BottomMinimum() const { return AxisMinimum(xAxis); }
    double BottomMaximum() const { return AxisMaximum(xAxis); }

    // What a finished drag does, also for tests that drive it directly.
    void ZoomToPixels(const QRect &pixels);
    void ScrollByPixels(int dx, int dy);

signals:
    void Zoomed();
    void Scrolled();
    void UndoZoomed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum TDrag { dNone, dZoom, dScroll };
    TDrag m_drag = dNone;
    QPoint m_from;
    QPoint m_last;
    QRubberBand *m_band = nullptr;
};
