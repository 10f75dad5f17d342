#pragma once
// The ECG recorder window: finds a recorder, describes the exam and reads
// the recorder into a new card. So far it holds the exam description that a
// host launch fills and the patient file handed to it; the device search,
// live test and read-out grow here.
#include "Common/MdiChildForm.h"

#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class TConfigFile;

class TRegEcgForm : public TMdiChildForm {
    Q_OBJECT
public:
    TRegEcgForm(QWidget *owner, const QString &patientFileName, TConfigFile *settings, bool hostLaunched);
    ~TRegEcgForm() override;

    // Keeps the name; a non-empty name reloads the patient lines (padded to
    // 105 lines).
    void LoadPatientFile(const QString &fileName);

    void FormClose(QObject *sender, TCloseAction &action) override;

    bool IsHostLaunched() const { return HostLaunched; }
    QString PatientFileName() const { return PatientFile; }
    const QStringList &PatientLines() const { return PatientFileLines; }

    // Controls the host launch fills.
    QComboBox *ComboBoxCardLocation = nullptr;
    QPushButton *PNGButtonSelectLocation = nullptr;
    QLineEdit *EditPacientName = nullptr;
    QLineEdit *EditAge = nullptr;
    QComboBox *ComboBoxSex = nullptr;
    QLineEdit *EditHeight = nullptr;
    QLineEdit *EditWeight = nullptr;

private:
    void FormDestroy();

    TConfigFile *Settings = nullptr;
    QString PatientFile;
    QStringList PatientFileLines;
    bool HostLaunched = false;
};
