#include "GraphControlUnit.h"

#include "GuiHelpersUnit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

TGraphCustomControl::TGraphCustomControl(QWidget *parent)
    : QWidget(parent), m_color(VclColor::ToQColor(VclColor::clWindow))
{
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // OnMouseMove fires for every pointer move over the control, not only
    // while a button is held: the graphs show hints under a hovering pointer.
    setMouseTracking(true);
    resize(105, 105);
}

QColor TGraphCustomControl::Color() const
{
    if (m_parentColor && parentWidget())
        return parentWidget()->palette().color(parentWidget()->backgroundRole());
    return m_color;
}

void TGraphCustomControl::SetColor(const QColor &color)
{
    m_parentColor = false;
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void TGraphCustomControl::SetParentColor(bool on)
{
    if (m_parentColor == on)
        return;
    m_parentColor = on;
    update();
}

void TGraphCustomControl::SetTabStop(bool on)
{
    setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void TGraphCustomControl::Paint()
{
    if (OnPaint)
        OnPaint(this);
}

void TGraphCustomControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color());
    painter.setFont(font());
    painter.setBrush(Color());
    m_canvas = &painter;
    Paint();
    m_canvas = nullptr;
}

void TGraphCustomControl::MouseDown(QMouseEvent *e)
{
    // Focus first, so a handler that starts a keyboard cursor finds it there.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (OnMouseDown) {
        const QPoint p = e->position().toPoint();
        OnMouseDown(this, e->button(), e->modifiers(), p.x(), p.y());
    }
    e->accept();
}

void TGraphCustomControl::mousePressEvent(QMouseEvent *e)
{
    m_pressedInside = true;
    MouseDown(e);
}

void TGraphCustomControl::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    const bool click = m_pressedInside && rect().contains(p) && e->button() == Qt::LeftButton;
    if (e->buttons() == Qt::NoButton)
        m_pressedInside = false;
    // The click comes before OnMouseUp, the order the forms were written for.
    if (click && OnClick)
        OnClick(this);
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), p.x(), p.y());
    e->accept();
}

void TGraphCustomControl::mouseMoveEvent(QMouseEvent *e)
{
    if (OnMouseMove) {
        const QPoint p = e->position().toPoint();
        OnMouseMove(this, e->modifiers(), p.x(), p.y());
    }
}

void TGraphCustomControl::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The second press of a double click is still a press: the double-click
    // event first, then focus and OnMouseDown as for any press, so that a
    // graph whose cursor follows the clicks loses none of them. The release
    // that follows is no click of its own.
    if (e->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
    MouseDown(e);
}

void TGraphCustomControl::wheelEvent(QWheelEvent *e)
{
    bool handled = false;
    if (OnMouseWheel) {
        const QPoint p = e->position().toPoint();
        OnMouseWheel(this, e->modifiers(), e->angleDelta().y(), p.x(), p.y(), handled);
    }
    e->setAccepted(handled);
}

void TGraphCustomControl::keyPressEvent(QKeyEvent *e)
{
    int key = e->key();
    if (OnKeyDown)
        OnKeyDown(this, key, e->modifiers());
    const QString text = e->text();
    if (key != 0 && OnKeyPress && text.size() == 1 && text.at(0).isPrint()) {
        QChar ch = text.at(0);
        OnKeyPress(this, ch);
    }
    // Arrows and characters stay with the control; Tab, Enter and Esc still
    // reach the dialog (focus moves, default and cancel buttons) unless the
    // handler cleared the key.
    switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        if (key != 0) {
            QWidget::keyPressEvent(e);
            return;
        }
        break;
    default:
        break;
    }
    e->accept();
}

void TGraphCustomControl::keyReleaseEvent(QKeyEvent *e)
{
    int key = e->key();
    if (OnKeyUp)
        OnKeyUp(this, key, e->modifiers());
    e->accept();
}

bool TGraphCustomControl::event(QEvent *e)
{
    // Keep the arrow keys from being taken as shortcuts or focus moves of the
    // surrounding dialog while the control has the focus.
    if (e->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            e->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::event(e);
}

// A pop-up menu takes the keyboard only while it is open and leaves the focus
// with the control (it is still the application's focus widget), so its
// opening and closing are no focus change for the handlers.
void TGraphCustomControl::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    if (OnGetFocus && e->reason() != Qt::PopupFocusReason)
        OnGetFocus(this);
}

void TGraphCustomControl::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    if (OnLostFocus && e->reason() != Qt::PopupFocusReason)
        OnLostFocus(this);
}

void TGraphCustomControl::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (OnResize)
        OnResize(this);
}
