#pragma once
// Text rules shared by the XML cards (".vorn" ECG cards, ".bpm" pressure
// cards), so that whatever a card held when it was read is what a save
// writes back and what the next read gives.
#include <QByteArray>
#include <pugixml.hpp>

namespace XmlText {

// Offset of the first byte that breaks UTF-8, -1 when the text is sound.
qsizetype FirstBadUtf8(const char *data, qsizetype size);
inline qsizetype FirstBadUtf8(const QByteArray &bytes) { return FirstBadUtf8(bytes.constData(), bytes.size()); }

// A character reference to a lone surrogate (&#xD800;) reaches the parsed
// document as bytes that are not UTF-8. Every text and attribute value of
// the document gets U+FFFD in place of each such sequence, so a save never
// writes a card the reader refuses.
void ReplaceBadUtf8(pugi::xml_document &doc);

// The document as UTF-8 (BOM when `flags` ask for it). A carriage return in
// element text is written as "&#13;": the parser folds a raw CR into LF, so
// the character would otherwise not survive a save and a read. Documents are
// parsed with end-of-line folding, so a raw CR can only stand in element
// text (attribute values are escaped by pugixml itself).
QByteArray SaveUtf8(const pugi::xml_document &doc, const char *indent, unsigned flags);

} // namespace XmlText
