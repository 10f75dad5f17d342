#pragma once
// What the program's real message box shows, line by line as its label lays
// the text out: for tests of what must stay on one line (a path, a port).
#include <QRect>
#include <QString>
#include <QStringList>

class QMessageBox;

namespace ShownBox {

// Shows `text` in the real error box (no test hook), reads its label's lines
// and closes it. The lines come with the marks that hold names together
// removed; `shown` (when given) tells whether a box was seen; `cut` (when
// given) says what of the text the box does not show: a line wider than
// its label, a label too low for its lines, a box beyond the screen. Empty
// when the box shows every line whole.
QStringList ErrorBoxLines(const QString &text, bool *shown = nullptr, QString *cut = nullptr);

// A box's text as the user sees it: its lines (readable), where the label
// lies, the part of it the user sees (within every view and window that
// holds it and within the screen's free area), and the rectangle its text
// takes in it, all in global points.
struct TShownText {
    QStringList Lines;
    QRect Label, Visible, Text;
    QRect Box;
    // Lines wider than the label, a text taller than it; empty when none.
    QString Cut;
    // Every line of the text lies in what the user sees of the label.
    bool AllInSight() const { return Cut.isEmpty() && Visible.contains(Text); }
};
TShownText Look(const QMessageBox &box);

// What the user reads of a text made unbreakable: without its word joiners,
// no-break spaces read as spaces.
QString Readable(QString shown);

} // namespace ShownBox
