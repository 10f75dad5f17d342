#pragma once
// One notch of the mouse wheel over the middle of a widget, sent to it as the
// window system hands a wheel to the widget under the pointer. Negative
// notches turn the wheel towards the user (scrolling down).
#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

namespace TestWheel {

inline bool Notch(QWidget *widget, int notches = -1)
{
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent e(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &e);
    return e.isAccepted();
}

} // namespace TestWheel
