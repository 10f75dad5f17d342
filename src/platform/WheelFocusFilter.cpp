/*
 * Filters the events of the whole application for two purposes: on Polish it takes wheel focus
 * away from combo and spin boxes, and on Wheel it keeps the event from such a field unless the
 * field has the focus. A withheld wheel is rebuilt for the field's parents by PassToParents.
 * FieldOf decides for both steps which widget counts as the field.
 */
#include "WheelFocusFilter.h"

#include "AppFilters.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

TWheelFocusFilter::TWheelFocusFilter(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("TWheelFocusFilter"));
}

void TWheelFocusFilter::Install(QApplication &app)
{
    if (!IsInstalled(app))
        app.installEventFilter(new TWheelFocusFilter(&app));
}

bool TWheelFocusFilter::IsInstalled(const QApplication &app)
{
    return AppFilters::Find<TWheelFocusFilter>(app) != nullptr;
}

QWidget *TWheelFocusFilter::FieldOf(QWidget *widget)
{
    // A drop-down list or calendar is a window of its own: it scrolls as usual.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool TWheelFocusFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish) {
        // Qt lets the wheel focus these fields before anyone sees the event.
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only the exact WheelFocus policy is replaced; a field set to NoFocus or ClickFocus keeps
        // its own.
        if (widget && widget->focusPolicy() == Qt::WheelFocus && FieldOf(widget) == widget)
            widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto *receiver = static_cast<QWidget *>(watched);
    QWidget *field = FieldOf(receiver);
    if (!field)
        return false;
    const QWidget *focus = QApplication::focusWidget();
    // The focus may sit on a child, such as the line edit of an editable combo box, so descendants
    // count as well.
    if (field->hasFocus() || (focus && field->isAncestorOf(focus)))
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    PassToParents(receiver, field, *wheel);
    // The field itself never sees it, whoever took it.
    wheel->accept();
    return true;
}

void TWheelFocusFilter::PassToParents(QWidget *receiver, QWidget *field, const QWheelEvent &wheel)
{
    QPointF position = receiver->mapTo(field, wheel.position());
    // The test looks at the widget being left, so the window itself is still offered the wheel but
    // nothing beyond it is.
    for (QWidget *w = field; !w->isWindow() && !w->testAttribute(Qt::WA_NoMousePropagation);) {
        // pos() is in the parent's coordinates: a point (5, 4) in a field at (20, 100) becomes
        // (25, 104) in its parent.
        position += w->pos();
        w = w->parentWidget();
        if (!w)
            return;
        QWheelEvent passed(position, wheel.globalPosition(), wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(),
                           wheel.modifiers(), wheel.phase(), wheel.inverted(), wheel.source(),
                           wheel.pointingDevice());
        passed.setTimestamp(wheel.timestamp());
        // Starts as accepted, so a parent that does not want the wheel has to ignore it for the
        // loop to go on.
        passed.setAccepted(true);
        QCoreApplication::sendEvent(w, &passed);
        if (passed.isAccepted())
            return;
    }
}
