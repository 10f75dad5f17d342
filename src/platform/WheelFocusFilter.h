#pragma once
// The mouse wheel as on the system the program was designed for: a combo box,
// spin box or date/time edit turns on the wheel only while it has the
// keyboard focus, and the wheel never gives it the focus. Over such a field
// without the focus the wheel goes on to what lies under it, so a scrolled
// page scrolls instead of a value changing unseen (and being written into a
// recorder or a card). One filter on the application serves every window.
#include <QObject>

class QApplication;
class QWheelEvent;
class QWidget;

class TWheelFocusFilter : public QObject {
    Q_OBJECT
public:
    // Installs the filter on `app` once; later calls do nothing.
    static void Install(QApplication &app);
    static bool IsInstalled(const QApplication &app);

    // The combo box or spin box that `widget` is or belongs to (its line
    // edit, its buttons), within one window; null for anything else.
    static QWidget *FieldOf(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TWheelFocusFilter(QObject *parent);
    // Offers the wheel to the field's parents, innermost first, until one
    // takes it, as the application does with a wheel nobody handled.
    static void PassToParents(QWidget *receiver, QWidget *field, const QWheelEvent &wheel);
};
