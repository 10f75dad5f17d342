#pragma once
// Typing into time and date fields as into the plain picker: digits fill
// the part being typed and move on to the next when it is full (or when no
// further digit could belong to it), a typed separator (":", "-", ".", "/")
// moves on at once, and digits typed past a full last part begin a new
// value of it. Only the parts typed change. A selection over the whole
// field, Home, a click on the first part or a fresh focus starts the
// typing at the first part, so a whole time or date typed or pasted in one
// go lands whole, as one change; a two-digit year is taken in this
// century. What the field cannot hold (a 31st of February, a value outside
// its range) is refused with a box naming why, the field keeping its
// value. A part emptied with Backspace or Delete gets its value back when
// the caret leaves the field. One filter on the application serves every
// time and date field of every window.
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
