#pragma once
// Dragging the current time from the recorder window's clock onto the exam
// description. The clock starts a drag once the mouse has moved the
// platform's drag distance with the left button down; a field takes the
// drop only when the drag names that clock as its source, so text or files
// dragged from elsewhere leave the fields alone.
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTime>

#include <functional>

class QDrag;
class QLineEdit;
class QMimeData;
class QWidget;

namespace CurrentTimeDrag {

// The one MIME type of the drag; its data names the clock it came from.
QString MimeType();
QMimeData *MakeMimeData(const QWidget *clock);
bool ComesFrom(const QMimeData *data, const QWidget *clock);
// "hh:mm:ss", as an edit receives the time.
QString TimeText(const QTime &time);
// Replaces the edit's selection with the text, or inserts it at the caret
// when nothing is selected.
void InsertIntoEdit(QLineEdit &edit, const QString &text);

} // namespace CurrentTimeDrag

// Watches the clock widget's mouse and starts the drag.
class TCurrentTimeDragSource : public QObject
{
public:
    explicit TCurrentTimeDragSource(QWidget *clock);
    // Runs the drag; the platform's by default. Offscreen test runs put the
    // delivery of the drag's events here.
    std::function<void(QDrag &)> ExecDrag;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_clock;
    QPoint m_pressAt;
    bool m_pressed = false;
};

// Takes drops of the current time on one field (and the edit inside it,
// for a time picker): `drop` runs for an accepted drop.
class TCurrentTimeDropTarget : public QObject
{
public:
    TCurrentTimeDropTarget(QWidget *field, const QWidget *clock, std::function<void()> drop);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QWidget *m_clock;
    std::function<void()> m_drop;
};
