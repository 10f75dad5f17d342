#pragma once
// The writer of a new ".bpm" blood-pressure card from what a recorder
// delivered and what the user entered on the wizard's description page. It
// always builds a complete new document and saves it atomically; a failure
// before the save leaves no new file and an existing one unchanged.
#include "BpMeasurementRecords.h"
#include "Common/CardSaveGuard.h"

#include <pugixml.hpp>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <stdexcept>

class QWidget;
class TConfigFile;

// Raised while a card is built or saved; the message is the user's text.
class TBpCardWriteError : public std::runtime_error {
public:
    explicit TBpCardWriteError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString Message() const { return m_message; }

private:
    QString m_message;
};

// The description page as the card writer reads it. Item indexes of the
// combo boxes, -1 when nothing is selected.
struct TRegAdDescription {
    QString PatientName, PatientAge;
    int PatientSex = 0;
    QString PatientHeight, PatientWeight, PatientAddress, PatientPhone, PatientEmPhone;
    QDate ExamDate;
    QTime ExamTime;
    int ExamMethod = 0, ExamMode = 0, Hand = 0;
    QString HandSize;
    int CuffSize = 0, SleepQuality = 0;
    QStringList ExamReason; // memo lines
    QTime DayBegin, NightBegin;
    QString DeviceName, DeviceSerial, DeviceSwVersion, DeviceHwVersion;
    QStringList DeviceNotes;
    QString ClinicName, ClinicDept;
    int TerapyType = 0;
    QString RegNumber, RegCard, HistoryNumber, RoomNumber, DoctorDiagnost, DoctorCase;
    QStringList Terapy, Notes;
};

namespace PresCardWriter {

// Name=value list in the order of the description page; an empty value
// leaves no line.
QStringList FillDescriptionList(const TRegAdDescription &page);
QString ListValue(const QStringList &list, const QString &name);
void SetListValue(QStringList &list, const QString &name, const QString &value);

QString SexText(int item);
QString PatientCategoryText(int item);
QString ExamMethodText(int item);
QString HandText(int item);
QString TreatmentText(int item);

// `text` as the card holds it, unchanged; raises TBpCardWriteError naming
// `name` and the characters when XML 1.0 cannot hold some (control
// characters other than tab, CR and LF; U+FFFE, U+FFFF). The fields that
// feed the writer refuse them as typed; nothing reaches the card changed.
QString CheckedXmlText(const char *name, const QString &text);
QString PadNumberText(int number, const QString &pad, int width);
QString StreamToBase64(const QByteArray &stream, char fill = '=');
pugi::xml_node CopyNodeAs(pugi::xml_node parent, pugi::xml_node node, const char *name);

void WriteKx40MeasurementNode(const TBpRecorderData &data, int index, pugi::xml_node parent);
void WriteRt22mMeasurementNode(const TBpRecorderData &data, int index, pugi::xml_node parent);

// Builds the whole document; `now` stamps creation and change alike. The
// analysis presets are those of `patientCategory` (the item of the exam-mode
// box: 1 infant, 2 child, 4 pregnant, anything else adult).
void BuildPresCardXml(pugi::xml_document &doc, const QStringList &description, int patientCategory,
                      const TBpRecorderData &data,
                      const TConfigFile &config, const QDateTime &now);
// Builds and saves; raises TBpCardWriteError on any failure.
void WritePresCardXml(const QString &fileName, const QStringList &description, int patientCategory,
                      const TBpRecorderData &data,
                      const TConfigFile &config);

// The card file for `name` in `folder`: the name reduced to one safe
// component; raises when the result would leave the folder.
QString CardFileInFolder(const QString &folder, const QString &name);

// The wizard's card step: fills the list, builds and saves, the save off the
// window's thread under a progress window whose "Прервать" leaves no card
// half-written and the card that stood there as it was. 1 written; 0 when
// it failed, after "Ошибка при создании карты:\n" + the reason was shown,
// or when the user stopped it (no box then). `agreed`: the card's file as it
// stood when the user agreed to replace it (CardSaveGuard::AgreedIdentity,
// also where none stood): the card is written under the card's lock while
// that is still so, and beside it otherwise (told in a box); `madeFile`
// receives the file written.
int CreateCardFile(QWidget *owner, const QString &fileName, const TRegAdDescription &page,
                   const TBpRecorderData &data, const TConfigFile &config,
                   const CardSaveGuard::TCardFiles &agreed = {}, QString *madeFile = nullptr);

} // namespace PresCardWriter
