#pragma once
// Drives the editing and moving keys through a checked text field (a memo
// or a one-line field with the typed-text check) and, beside it, through a
// plain Qt field of its kind: the field must end each step with the plain
// field's text. Then the refusals the check owes: a character its store
// cannot hold, pasted, committed by an input method and (where a key can
// type it) typed, each refused with one box, the text kept.
#include <QList>
#include <QString>
#include <QStringList>

class QDateTimeEdit;
class QWidget;

namespace EditingKeys {

// Every checked memo and line edit of `window` (its own and its pages').
QList<QWidget *> CheckedFields(QWidget *window);

// Shows the page, tab or group that holds `field`, and its window.
void Reveal(QWidget *field);

// Drives `field` (see above); the failures are reported through gtest.
// `boxes` is the list the test's box hook fills. Escape comes last: in a
// dialog it must close the dialog.
void Drive(QWidget *field, QStringList &boxes);

// Focuses the time or date field in its shown window, selects its whole
// text (Ctrl+A), types `keys` and leaves it by Tab.
void TypeWhole(QDateTimeEdit *edit, const QString &keys);

} // namespace EditingKeys
