#pragma once
// Typing into time and date fields: every key and click is the plain
// field's own editing (its undo too), but for three things. Typing that
// starts at the first part after select-all, Home, a click on it or a fresh
// focus is a whole value: digits fill each part and move on when it is full
// (or when no further digit could belong to it), a typed separator (":",
// "-", ".", "/") moves on at once, a two-digit year is one of this century,
// and the value lands whole, as one change; what the field cannot hold (a
// 31st of February, a value outside its range) is refused with a box naming
// why, the field keeping its value. A part emptied with Backspace or Delete
// gets its value back whenever the caret leaves it, by any key or click,
// never 00, unless it was typed again (a digit into it, a whole-value run,
// a paste): then what was typed stands. A paste by any road (Ctrl+V, Shift+Insert, the context menu, a
// drop) lands whole in any usual form or is refused with the box. One
// filter on the application serves every time and date field of every
// window.
#include <QList>
#include <QObject>
#include <QString>

class QApplication;
class QDateTimeEdit;

namespace PickerTyping {

// One part of a field: how many digits it takes and its greatest value.
struct TPart {
    int Width = 2;
    int Max = 99;
};

// A run of typed digits and separators laid onto the parts from `start`.
struct TLaid {
    QList<int> Values;     // per part, -1 where the run put nothing
    QList<int> Digits;     // per part, how many digits the run put there
    int Next = 0;          // the part the next digit goes to (parts.size(): past the last)
    bool Overflow = false; // the run has more digits than the parts after `start` take
};

TLaid Lay(const QString &run, const QList<TPart> &parts, int start);

} // namespace PickerTyping

class TPickerTypingFilter : public QObject
{
    Q_OBJECT
public:
    // Installs the filter on `app` once; later calls do nothing.
    static void Install(QApplication &app);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TPickerTypingFilter(QObject *parent);
};
