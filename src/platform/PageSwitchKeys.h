#pragma once
// Ctrl+Tab and Ctrl+Shift+Tab turn the pages of a page control from any
// control on it (a table, a graph, a field), as on the system the program was
// designed for; Qt's own tab widget hears them only when no control inside
// takes them first, and a table takes Tab for its cells. The keys turn the
// row the user works in: the outermost page control (nested page controls
// turn with the arrow keys on their tabs) that the user last clicked in or
// turned, while it is shown in the window that has the focus and no Tab has
// moved the focus since; else the one that holds the focus. A page that hands
// the focus to a control of another row (a graph that keeps the keys while
// the page is shown) so leaves the keys with its own row. They step over
// hidden and disabled pages and wrap around at the ends. One filter on the
// application serves every window.
#include <QObject>
#include <QPointer>

class QApplication;
class QKeyEvent;
class QTabWidget;
class QWidget;

class TPageSwitchKeysFilter : public QObject {
    Q_OBJECT
public:
    // Installs the filter on `app`, ahead of every filter on it. A widget
    // that filters the application's keys itself (the MDI area takes
    // Ctrl+Tab for its windows) calls it again once made; there is still one
    // filter.
    static void Install(QApplication &app);
    static bool IsInstalled(const QApplication &app);

    // +1 for Ctrl+Tab, -1 for Ctrl+Shift+Tab, 0 for any other key.
    static int PageStep(const QKeyEvent &key);
    // The page control the keys turn while `focus` has the focus; null when
    // the focus is on no page control.
    static QTabWidget *PageControlOf(QWidget *focus);
    // The page control Ctrl+Tab turns now while `focus` has the focus.
    QTabWidget *RowToTurn(QWidget *focus) const;
    // Makes the next (step +1) or previous (-1) page with a visible, enabled
    // tab current, wrapping around; false when no other page can be shown.
    static bool TurnPage(QTabWidget *pages, int step);
    // Gives the keyboard to the current page of `pages`: to the control that
    // last had it there, else to its first control that takes Tab, else to
    // the tabs. For a window that swaps one page control for another.
    static void FocusCurrentPage(QTabWidget *pages);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TPageSwitchKeysFilter(QObject *parent);
    // Notes the row a click falls in.
    void NoteClick(QObject *watched);

    QPointer<QTabWidget> WorkingRow;
};
