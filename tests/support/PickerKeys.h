#pragma once
// Drives one table of key sequences through a time or date field of the
// program and, beside it, through a plain Qt field of the same kind, format
// and range, with the program's typing filter stood aside: after every step
// both must hold the same value and have the same part selected, and the
// program's field may show no box, except where a step of the table says
// what the program does instead (its own).
#include <QList>
#include <QString>
#include <QStringList>

class QDateTimeEdit;

namespace PickerKeys {

enum class TAct {
    Keys,      // `Text` typed key by key
    Key,       // `Key` pressed
    SelectAll, // Ctrl+A
    Click,     // a click on part `Key`
    Wheel,     // `Key` notches of the wheel
    Paste,     // `Text` put on the clipboard, then Ctrl+V
    Undo,      // Ctrl+Z
    Redo       // Ctrl+Shift+Z
};

struct TStep {
    TAct Act;
    QString Text;
    int Key = 0;
    // Where the program differs from the plain field: the value it holds
    // ("HH:mm" or "dd-MM-yyyy"; empty: the plain field's), the part it has
    // selected (-1: the plain field's) and the words its box opens with
    // (empty: no box).
    QString Own;
    int OwnPart = -1;
    QString Box;
};

struct TRow {
    QString Name;
    QString Start; // "HH:mm" or "dd-MM-yyyy"; each row starts with the field freshly focused by Tab
    QList<TStep> Steps;
};

// The table: rows of a time field, rows of a date field.
const QList<TRow> &TimeRows();
const QList<TRow> &DateRows();

// Runs the rows of the field's kind through `edit` (shown in its window)
// and a plain field beside it, then the random sequences of Differ and of
// Retyped;
// failures through gtest. `boxes` is the list the test's box hook fills.
// Returns how many rows ran.
int Drive(QDateTimeEdit *edit, QStringList &boxes);

// The random sequences every field goes through, and their seed.
inline constexpr int kSequences = 150;
inline constexpr unsigned kSeed = 20261217;

// `count` random sequences of digits, separators, Backspace, Delete, the
// arrows, Home, End, Tab, clicks on parts, wheel steps, select-all, undo and
// redo, each from the field freshly focused, through `edit` and a plain
// field: after every step both hold the same value and part, and the
// program's field shows no box, except inside a whole-value run (typing
// from the first part after select-all, Home, a click on it or a fresh
// focus) and the step ending it, a step that takes the caret from an
// emptied part, and undo or redo after either (their changes are the
// program's own). A sequence is compared up to the first such step where
// the two differ. Each sequence that differs elsewhere fails, printed as a
// row of the table. Returns how many steps were compared.
int Differ(QDateTimeEdit *edit, QStringList &boxes, unsigned seed, int count);

// `count` random sequences that empty a part (Backspace or Delete on it)
// and type it again by one road: a whole-value run of one digit or of a
// whole value (after select-all or Home), one digit into the emptied part,
// a paste of a whole value; then Tab leaves the field. The value it takes
// must be the plain field's, or the whole value typed or pasted, never the
// emptied part's old value put back; and no box. Returns how many
// sequences held.
inline constexpr int kRetyped = 24;
int Retyped(QDateTimeEdit *edit, QStringList &boxes, unsigned seed, int count);

} // namespace PickerKeys
