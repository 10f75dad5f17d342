#pragma once
// The wizard's exam description page: the patient, the exam, the recorder
// and the clinic, in a scrolled column of groups. The card writer takes its
// values through Description().
#include "PresCardWriter.h"

#include <QScrollArea>

class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;

class TRegAdDescriptionPage : public QScrollArea {
    Q_OBJECT
public:
    explicit TRegAdDescriptionPage(QWidget *parent);

    TRegAdDescription Description() const;
    void ScrollToTop();

    QLineEdit *EditPatientName, *EditPatientAge, *EditPatientHeight, *EditPatientWeight;
    QLineEdit *EditPatientAddress, *EditPatientPhone, *EditPatientEmPhone;
    QComboBox *ComboBoxPatientSex;
    QDateTimeEdit *DateTimeExamDate, *DateTimeExamTime;
    QLineEdit *EditSamplesTotal, *EditSamplesSuccess, *EditValidity;
    QComboBox *ComboBoxExamMethod, *ComboBoxExamMode, *ComboBoxHand;
    QLineEdit *EditHandSize;
    QComboBox *ComboBoxCuffSize, *ComboBoxSleepQuality;
    QDateTimeEdit *DateTimeDayBegin, *DateTimeNightBegin;
    QPlainTextEdit *MemoExamReason;
    QLineEdit *EditDeviceName, *EditDeviceSerial, *EditDeviceSwVersion, *EditDeviceHwVersion;
    QPlainTextEdit *MemoDeviceNotes;
    QLineEdit *EditClinicName, *EditClinicDept;
    QComboBox *ComboBoxTerapyType;
    QLineEdit *EditRegNumber, *EditRegCard, *EditHistoryNumber, *EditRoomNumber, *EditDoctorDiagnost, *EditDoctorCase;
    QPlainTextEdit *MemoTerapy, *MemoNotes;
};

// Helpers the wizard's scrolled pages share.
namespace RegAdPageParts {
QFormLayout *AddGroup(QWidget *column, const QString &title);
QLineEdit *AddEdit(QFormLayout *form, const QString &label, bool readOnly = false);
QComboBox *AddCombo(QFormLayout *form, const QString &label, const QStringList &items);
QDateTimeEdit *AddTime(QFormLayout *form, const QString &label, const QString &format);
QPlainTextEdit *AddMemo(QFormLayout *form, const QString &label);
QWidget *MakeColumn(QScrollArea *area);
} // namespace RegAdPageParts
