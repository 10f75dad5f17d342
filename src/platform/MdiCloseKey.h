#pragma once
// Ctrl+F4 closes the active window of an MDI area, as it does on the system
// the program was designed for, whatever the desktop binds to "close" (its
// own scheme may give Qt's window frame Ctrl+W instead). The window is asked
// as its frame's close box asks it, so a card window puts its save question
// and may stay. One filter on the application serves every MDI area.
#include <QObject>

class QApplication;
class QKeyEvent;
class QMdiSubWindow;
class QWidget;

class TMdiCloseKeyFilter : public QObject {
    Q_OBJECT
public:
    static void Install(QApplication &app);
    static bool IsInstalled(const QApplication &app);

    static bool IsCloseKey(const QKeyEvent &key);
    // The MDI window Ctrl+F4 closes while `focus` has the focus: the one that
    // holds it, else the active one of an MDI area in the same window; null
    // when there is none (a dialog has the focus, or no MDI window is open).
    static QMdiSubWindow *WindowToClose(QWidget *focus);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TMdiCloseKeyFilter(QObject *parent);
};
