#pragma once
// A card file as another XML reader reads it (Python's, on expat), which
// refuses what XML 1.0 cannot hold: a card the program writes must be one
// that every other reader takes.
#include <QList>
#include <QPair>
#include <QString>

namespace OtherXmlReader {

// Every leaf element's text (an empty one as ""), as (tag, text) pairs in
// document order; empty with the reader's refusal in `error`.
QList<QPair<QString, QString>> LeafTexts(const QString &path, QString &error);

// The text of the first leaf element named `tag`; a null string when there
// is none.
QString LeafText(const QList<QPair<QString, QString>> &texts, const QString &tag);

} // namespace OtherXmlReader
