#include "CurrentTimeDrag.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace CurrentTimeDrag {

namespace {

// The clock and the process it lives in: a drag from another window or
// another program names another one.
QByteArray Token(const QWidget *clock)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ':'
           + QByteArray::number(quintptr(clock), 16);
}

} // namespace

QString MimeType()
{
    return QStringLiteral("application/x-vorndesk-current-time");
}

QMimeData *MakeMimeData(const QWidget *clock)
{
    auto *data = new QMimeData;
    data->setData(MimeType(), Token(clock));
    return data;
}

bool ComesFrom(const QMimeData *data, const QWidget *clock)
{
    return data && clock && data->hasFormat(MimeType()) && data->data(MimeType()) == Token(clock);
}

QString TimeText(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

void InsertIntoEdit(QLineEdit &edit, const QString &text)
{
    edit.insert(text);
}

} // namespace CurrentTimeDrag

TCurrentTimeDragSource::TCurrentTimeDragSource(QWidget *clock) : QObject(clock), m_clock(clock)
{
    ExecDrag = [](QDrag &drag) { drag.exec(Qt::CopyAction); };
    clock->installEventFilter(this);
}

bool TCurrentTimeDragSource::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_clock)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *e = static_cast<QMouseEvent *>(event);
        m_pressed = e->button() == Qt::LeftButton;
        m_pressAt = e->position().toPoint();
        return false;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        return false;
    case QEvent::MouseMove: {
        const auto *e = static_cast<QMouseEvent *>(event);
        if (!m_pressed || !(e->buttons() & Qt::LeftButton)
            || (e->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return false;
        m_pressed = false;
        // Qt frees a drag it ran itself later, and the clock frees its
        // children: the drag is never an object of this stack.
        auto *drag = new QDrag(m_clock);
        drag->setMimeData(CurrentTimeDrag::MakeMimeData(m_clock));
        const QPointer<QDrag> ran(drag);
        ExecDrag(*drag);
        if (ran)
            ran->deleteLater();
        return true;
    }
    default:
        return false;
    }
}

TCurrentTimeDropTarget::TCurrentTimeDropTarget(QWidget *field, const QWidget *clock, std::function<void()> drop)
    : QObject(field), m_clock(clock), m_drop(std::move(drop))
{
    field->setAcceptDrops(true);
    field->installEventFilter(this);
    // A time picker shows its value in an edit of its own, which gets the
    // drag events under the mouse.
    for (QLineEdit *inner : field->findChildren<QLineEdit *>())
        inner->installEventFilter(this);
}

bool TCurrentTimeDropTarget::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        if (!CurrentTimeDrag::ComesFrom(e->mimeData(), m_clock))
            return false; // the field's own handling (text drops) stays
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        if (!CurrentTimeDrag::ComesFrom(e->mimeData(), m_clock))
            return false;
        e->setDropAction(Qt::CopyAction);
        e->accept();
        m_drop();
        return true;
    }
    default:
        return false;
    }
}
