#pragma once
// What the program's real message box shows, line by line as its label lays
// the text out: for tests of what must stay on one line (a path, a port).
#include <QString>
#include <QStringList>

namespace ShownBox {

// Shows `text` in the real error box (no test hook), reads its label's lines
// and closes it. The lines come with the marks that hold names together
// removed; `shown` (when given) tells whether a box was seen.
QStringList ErrorBoxLines(const QString &text, bool *shown = nullptr);

// What the user reads of a text made unbreakable: without its word joiners,
// no-break spaces read as spaces.
QString Readable(QString shown);

} // namespace ShownBox
