#pragma once
// The "Информация о пациенте" page: the patient and exam fields of the card
// on a face panel centred in the page, read-only; the change button opens the
// patient editor.
#include <QWidget>

class QLineEdit;
class QPushButton;
class QScrollArea;
class TEcgCard;

// The texts of the page's fields, from the card.
struct TPatientFields {
    QString PatientName, PatientAge, PatientSex, PatientHeight, PatientWeight, PatientAddress;
    QString TestDate, TestStartTime, TestStopTime, TestDuration;
    QString RegNumber, RegCard, HistoryNumber, RoomNumber, Treatment, TerapyType, DoctorName;
};
TPatientFields PatientFieldsOf(const TEcgCard &card);
// "Пациент:  name" and the three exam lines the arrhythmia and ST pages show.
QStringList InfoLabelTexts(const TPatientFields &fields);

class TPatientInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit TPatientInfoPage(QWidget *parent);
    void Fill(const TPatientFields &fields);

    QLineEdit *EditPatientName = nullptr, *EditPatientAge = nullptr, *EditPatientSex = nullptr,
              *EditPatientHeight = nullptr, *EditPatientWeight = nullptr, *EditPatientAddress = nullptr,
              *EditTestDateZ = nullptr, *EditTestStartTime = nullptr, *EditTestStopTime = nullptr,
              *EditTestDuration = nullptr, *EditRegNumber = nullptr, *EditRegCard = nullptr,
              *EditHistoryNumber = nullptr, *EditRoomNumber = nullptr, *EditTreatment = nullptr,
              *EditTerapyType = nullptr, *EditDoctorName = nullptr;
    QPushButton *ButtonChangeInfo = nullptr;
    QWidget *PanelInfoFace = nullptr;

private:
    QScrollArea *PanelInfoBase = nullptr;
};
