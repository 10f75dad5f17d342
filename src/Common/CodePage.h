#pragma once
// Conversions between the program's Unicode text and the two single-byte code
// pages that the recorders and the older card files use: Windows-1251 (card
// texts, settings file, reports) and DOS 866 (the legacy card header).
#include <QByteArray>
#include <QString>

namespace CodePage {

// Every byte value has a character, so decoding never fails. Byte 0x98 of
// 1251 has no assigned letter; it maps to U+0098 and back.
QString FromCp1251(const QByteArray &bytes);
QString FromCp866(const QByteArray &bytes);
QString FromCp1251(const char *data, qsizetype len);
QString FromCp866(const char *data, qsizetype len);

// Characters the code page cannot hold become '?'.
QByteArray ToCp1251(const QString &text);
QByteArray ToCp866(const QString &text);

// One character, for byte-wise format code. Returns false when the
// character has no place in the code page.
bool CharToCp1251(QChar c, unsigned char &out);
bool CharToCp866(QChar c, unsigned char &out);
// Whether every character of the text has a place in 1251, so that storing
// it in a card or the settings keeps it as typed.
bool FitsCp1251(const QString &text);

// Byte-to-byte: 1251 text re-encoded as 866 and back.
QByteArray Cp1251ToCp866(const QByteArray &bytes);
QByteArray Cp866ToCp1251(const QByteArray &bytes);

} // namespace CodePage
