#pragma once
// "Информация о пациенте": the modal dialog in which the doctor corrects the
// patient and exam data of the open ECG card and the recorder generation
// that recorded it. It shows, checks and hands back values; the card window
// copies them from and into the card.
#include "PatientInfoData.h"
#include "Common/ClampSpinEditUnit.h"
#include "Common/TypedText.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;

// Age, height and weight: spin edits 0..999 whose text the dialog checks. A
// card without the value shows an empty field, and an emptied field stays
// empty, so that the value is stored back as absent.
class TPatientSpinEdit : public TCSpinEdit {
    Q_OBJECT
public:
    explicit TPatientSpinEdit(QWidget *parent);
    // The card's text as it stands, also one the check will refuse.
    void SetText(const QString &text);

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    QString textFromValue(int value) const override;
    void stepBy(int steps) override;

private:
    mutable bool Empty = false;
};

class TPacientInfoEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TPacientInfoEditForm(QWidget *owner);

    void SetTexts();
    // Age, height and weight; the first bad one is reported and stops the check.
    bool Validate();
    void ButtonSaveClick();

    void SetValues(const TPatientInfoValues &values);
    TPatientInfoValues Values() const;
    // The host program hands the name over: it is shown but not edited.
    void SetNameReadOnly();
    // What the card keeps the patient's name and address in: an XML card
    // holds them whole beside its header, a legacy card only in the header.
    void SetNameStore(TypedText::TStore store);

    TPatientSpinEdit *EditPatientAge = nullptr, *EditPatientHeight = nullptr, *EditPatientWeight = nullptr;
    QLineEdit *EditPatientName = nullptr, *EditPatientAddress = nullptr, *EditRegNumber = nullptr,
              *EditRegCard = nullptr, *EditHistoryNumber = nullptr, *EditRoomNumber = nullptr,
              *EditTreatment = nullptr, *EditDoctorName = nullptr;
    QComboBox *ComboBoxSex = nullptr, *ComboBoxTerapyType = nullptr, *ComboBoxDevModel = nullptr;
    QDateEdit *DateTimePickerExamDate = nullptr;
    QTimeEdit *DateTimePickerBeginTime = nullptr;
    QPushButton *ButtonSave = nullptr, *ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
};
