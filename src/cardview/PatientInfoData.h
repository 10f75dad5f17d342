#pragma once
// What the patient information dialog edits, as plain values: read from the
// card, checked, and written back. The dialog only shows these values; the
// card window copies them in and out, so the mapping is tested without a
// window. The diary questionnaire's lines and the ST level recomputation
// after a recorder-model change live here too.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

class TEcgCard;

struct TPatientInfoValues {
    QString Name, Age, Height, Weight, Address;
    int SexItem = 0; // 0 "Женский", 1 "Мужской"
    QDate ExamDate;
    QTime BeginTime;
    QString RegNumber, RegCard, HistoryNumber, RoomNumber, Treatment, DoctorName;
    int TerapyTypeItem = 0; // 0 "Амбулаторный", 1 "Клинический"
    int DevModelItem = 0;   // 0 "До модели ТМ-14" (scale 20), 1 "От модели ТМ-14 и новее" (40)
};

// Age, height or weight as a field shows it: the binary card reads an empty
// number back as 0, a value the dialog never takes, so 0 shows as the empty
// field it was saved from.
QString PatientNumberField(const QString &stored);

TPatientInfoValues PatientInfoOf(const TEcgCard &card);
// Writes every value through the card's setters (so the card counts as
// modified even when nothing changed). True when the device scale changed.
bool StorePatientInfo(TEcgCard &card, const TPatientInfoValues &values);

// The numeric fields in the order the dialog checks them; the message of the
// first bad one, empty when all pass. An empty field passes.
QString PatientNumbersError(const QString &age, const QString &height, const QString &weight);

// The questionnaire shows this many lines; a longer diary keeps the rest.
constexpr int DiaryLineCount = 105;
// The diary text split into lines and padded with empty ones to at least
// DiaryLineCount.
QStringList DiaryLinesOf(const QString &diaryText);

// Every minute's ST level of both leads as the sample at the ST point minus
// the sample at the isoelectric point of that minute's averaged complex, and
// the ST graph range (the largest magnitude, 100 when all are 0).
void RecalcCardStLevels(TEcgCard &card);
