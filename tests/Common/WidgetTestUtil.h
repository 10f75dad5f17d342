#pragma once
// Helpers shared by the widget tests. Mouse events are delivered straight to a
// widget, so a test controls exactly which widget sees them (no window-system
// routing or pointer warping).
#include "TestApp.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

namespace WidgetTest {

// First base of a rig whose members are widgets: the application exists
// before any of them is made.
struct AppFirst {
    AppFirst() { TestApp::EnsureApp(); }
};

// Counts the paint events of the widget it is installed on.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

inline void Mouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                  Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
inline void Press(QWidget *w, QPoint pos, Qt::MouseButton b = Qt::LeftButton)
{
    Mouse(w, QEvent::MouseButtonPress, pos, b, b);
}
inline void Release(QWidget *w, QPoint pos, Qt::MouseButton b = Qt::LeftButton)
{
    Mouse(w, QEvent::MouseButtonRelease, pos, b, Qt::NoButton);
}
inline void Move(QWidget *w, QPoint pos, Qt::MouseButtons held = Qt::LeftButton)
{
    Mouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}

// The widget as painted, one image pixel per widget pixel.
inline QImage Render(QWidget *w)
{
    QImage img(w->size(), QImage::Format_RGB32);
    img.setDevicePixelRatio(1);
    img.fill(Qt::magenta);
    w->render(&img);
    return img;
}

inline QRgb Rgb(int r, int g, int b)
{
    return qRgb(r, g, b);
}

} // namespace WidgetTest
