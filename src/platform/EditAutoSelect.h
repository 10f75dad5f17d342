#pragma once
// One-line edits as on the system the program was designed for: when the
// keyboard focus comes to an edit other than by a click (the dialog or input
// box opening with the edit focused, Tab, a label's shortcut, the program
// moving the focus), its whole text is selected, so typing replaces the
// proposed text ("Фрагмент без названия", a patient's age, a limit) instead
// of being added to it. A window coming back to the front leaves the
// selection as it was, and time fields keep their own (the first part
// selected); a click into a time field selects the part clicked, so typed
// digits replace it (what digits then do is the picker typing's, in Common).
// Enter in a one-line field of a dialog presses only a button the dialog
// made default; with none, Enter on a focused button still presses it.
// One filter on the application serves every window.
#include <QObject>
#include <QPointer>
#include <QVector>

class QApplication;
class QWidget;

class TEditAutoSelectFilter : public QObject {
    Q_OBJECT
public:
    // Installs the filter on `app` once; later calls do nothing.
    static void Install(QApplication &app);
    static bool IsInstalled(const QApplication &app);

    // Selects the whole text of `widget` when it is an editable one-line
    // field (line edit, spin box, editable combo box); false for anything else.
    static bool SelectWholeText(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TEditAutoSelectFilter(QObject *parent);
    bool TakeOpening(QWidget *window);

    // Windows shown that have not had the focus in them yet: their first
    // activation is their opening, a later one a return to the front.
    QVector<QPointer<QWidget>> m_opening;
};
