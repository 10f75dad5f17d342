#pragma once
// The ".vorn" XML card: one UTF-8 document carrying the eleven card streams as
// Base64 with a size and a CRC-32 each, plus a patient copy and the creation
// and change stamps for other readers. Shared by the card loader/saver and by
// card creation so that both write byte-identical data elements.
#include "Common/CommonUnit.h"
#include "platform/FileIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <pugixml.hpp>

namespace XmlCard {

constexpr int StreamCount = 11;
// Stream order of the card, and the data element that carries each stream.
extern const std::array<const char *, StreamCount> DataElementNames;
// Patient copy written on every save, in document order.
extern const std::array<const char *, 8> PatientElementNames;

inline const char *ProgramName() { return kProgramNameVersion; }

QString FormatDateDdMmYyyy(const QDateTime &dt);
QString FormatTimeHhNnSs(const QDateTime &dt);

// Element helpers. "Text" is the first plain-text child; CDATA and comments
// are not text here.
QString GetNodeText(pugi::xml_node element);
void SetNodeText(pugi::xml_node element, const QString &text);
void SetNodeAttribute(pugi::xml_node element, const char *name, const QString &value);
pugi::xml_node SetChildText(pugi::xml_node element, const char *name, const QString &text);

// Decodes a data element into `stream`; 1 when its attributes or its Base64
// are wrong (the stream is then left as it was).
int ReadDataNode(pugi::xml_node element, QByteArray &stream);
// Text = Base64 of the stream; attributes Size, Crc, Encoding, Fill.
int WriteDataNode(const QByteArray &stream, pugi::xml_node element);

struct TCardNodes
{
    pugi::xml_node Card, CardInfo, PatientInfo, EcgExam, ExamData;
    QString FormatText;
};

// Decodes and verifies the eleven data elements into `streams`.
bool ReadDataElements(pugi::xml_node examData, std::array<QByteArray, StreamCount> &streams, QString &error);
// Document text as the program writes it: UTF-8 without BOM, two-space indent.
QByteArray SaveToBytes(const pugi::xml_document &doc);

// Whole-file operations used by TEcgCard.
bool ProbeFile(const QString &path, QString &error);

// One open of a card: the parsed document, kept for the save, and its
// decoded streams. Probe and load share it, so a card is parsed and decoded
// once per open.
struct TLoadedCard
{
    TLoadedCard() = default;
    // The document points into Source: a copy would point into the original.
    TLoadedCard(const TLoadedCard &) = delete;
    TLoadedCard &operator=(const TLoadedCard &) = delete;

    QByteArray Source; // the file's bytes, into which the document points
    FileIdentity::TFileIdentity Identity; // of exactly those bytes
    std::shared_ptr<pugi::xml_document> Doc;
    TCardNodes Nodes;
    std::array<QByteArray, StreamCount> Streams;
    QString FormatText;
    QString Phone;            // "Телефон" of the patient copy
    QString EmergencyContact; // "Экстренный_контакт"
    QString Name, Address;    // "Имя" and "Адрес" as typed, beyond the header's code page
    // The recorder's measurement id of the exam, where the card was made
    // from a read-out that told it; its full recording carries the same.
    std::optional<uint32_t> MeasurementId;
};

// The element of "Исследование_экг" that holds the measurement id, as
// eight hexadecimal digits (the form the raw file's information shows).
extern const char *const MeasurementIdElement;
QString MeasurementIdText(uint32_t id);
// The id that text of the element holds; none unless it is exactly eight
// hexadecimal digits.
std::optional<uint32_t> ParseMeasurementId(const QString &text);
// The probe's checks (an XML file at all, then the card skeleton and the
// eleven data elements) and the load in one pass, over one read of the file:
// a file whose first bytes are not XML is read no further.
bool LoadFile(const QString &path, TLoadedCard &out, QString &error);
// The checks and the load over the whole file's bytes read by the caller;
// the identity is left unknown.
bool LoadBytes(QByteArray bytes, TLoadedCard &out, QString &error);

// No card the program makes comes near this: every stream but the main one
// is an area of the recorder's 2 MiB memory image (seven of them, 14 MiB at
// most), the main stream is the header and at most 640 fragments (under
// 1 MiB), and Base64 adds a third: under 21 MiB with the markup. The rest is
// room for the conclusion, diary and label texts a doctor writes. A larger
// file is no card, whatever its first bytes say.
constexpr qint64 kMaxCardFileBytes = 64LL * 1024 * 1024;

// Replaces, in the document the load read, the main, report and labels
// elements, the change stamps and the patient copy, keeps everything else,
// and gives the file's bytes; the card's save writes them (off the window's
// thread). The file the card came from is never read again: it may have
// been replaced or deleted meanwhile. `infoValue` answers an info key.
bool BuildFileBytes(TLoadedCard &card, const QByteArray &mainStream, const QByteArray &reportStream,
                    const QByteArray &labelsStream, const std::function<QString(const QString &)> &infoValue,
                    QByteArray &bytes, QString &error);

} // namespace XmlCard
