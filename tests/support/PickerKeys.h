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
    Paste      // `Text` put on the clipboard, then Ctrl+V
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
// and a plain field beside it; failures through gtest. `boxes` is the list
// the test's box hook fills. Returns how many rows ran.
int Drive(QDateTimeEdit *edit, QStringList &boxes);

} // namespace PickerKeys
