#pragma once
// Node helpers and value forms of the ".bpm" blood-pressure card. Element and
// attribute names are Cyrillic and matched byte for byte (UTF-8 inside the
// parsed document); texts cross into the program as QString, unchanged.
#include <pugixml.hpp>
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>
#include <stdexcept>

// Raised while a card loads; the message is the system's own Russian text.
class TPresCardError : public std::runtime_error {
public:
    explicit TPresCardError(const QString &message);
    QString Message() const { return m_message; }

private:
    QString m_message;
};

// Longest decoded data node of a card. Payloads of real recorders are a few
// hundred kilobytes; anything near this is a damaged or hostile file.
constexpr qsizetype PresCardMaxDataNodeBytes = 64LL * 1024 * 1024;

QString GetNodeName(pugi::xml_node node);
// Text of an element's single text child; empty for a missing node, an empty
// element and an element that holds anything else.
QString GetNodeText(pugi::xml_node node);
// Empty text for a missing attribute.
QString GetAttrText(pugi::xml_node node, const char *name);
void SetAttrText(pugi::xml_node node, const char *name, const QString &text);
pugi::xml_node GetOrAddChildNode(pugi::xml_node node, const char *name);
void SetChildNodeText(pugi::xml_node node, const char *name, const QString &text);

// Enumerated texts: read by the first letter, any case.
int ParseSexText(const QString &text);
int ParseHandText(const QString &text);
int ParseTherapyTypeText(const QString &text);
int ParsePatientCategoryText(const QString &text);
int ParseExamMethodText(const QString &text);
QString SexToText(int item);
QString HandToText(int item);
QString TherapyTypeToText(int item);
QString PatientCategoryToText(int item);
QString ExamMethodToText(int item);

// Value forms.
bool ParseCardInt(const QString &text, int &value);
int CardIntOr(const QString &text, int fallback);
// The same with an optional "+" as well: the RT22M recorder signs the rate,
// exclusion and analysis-mode attributes of its measurements.
bool ParseCardSignedInt(const QString &text, int &value);
int CardSignedIntOr(const QString &text, int fallback);
QDate ParseCardDate(const QString &text);  // "dd-mm-yyyy"; invalid when not one
QTime ParseCardTime(const QString &text);  // "hh:nn:ss"; invalid when not one
QString FormatCardDate(const QDate &date); // "dd-mm-yyyy"
QString FormatCardTime(const QTime &time); // "hh:nn:ss"
// "h:mm" or "h:mm:ss" as a fraction of a day; false when not a time of day.
bool ParseTimeOfDay(const QString &text, double &fraction);
QString FormatTimeOfDay(double t); // "hh:nn"

// Memo texts: lines split at CR, LF or CR LF (a final break ends the last line
// and adds none) and joined with "\n"; written back with CR LF after every
// line, so "a\n" (an empty second line) is written "a\r\n\r\n" and reads back
// as it was.
QString CardLinesToText(const QString &cardText);
QString TextToCardLines(const QString &text);

// Strict Base64: groups of four characters, nothing skipped; a third "=" ends a
// group with one byte (the fourth character is not looked at), a fourth with
// two. False for anything else.
bool DecodeCardBase64(const QString &text, QByteArray &out);
// Checks "Encoding" (base64, any case) and "Fill" ("=") and decodes the text
// into `stream`, replacing its contents. 0 success, 1 failure. A payload above
// PresCardMaxDataNodeBytes raises TPresCardError: the card is refused.
int ReadBase64Node(pugi::xml_node node, QByteArray &stream);
