#pragma once
// "Создание карты пациента": makes an ECG card from a recorder memory dump
// (".ram") and the patient data typed in. The dump reading and the card
// making are the card library's; the dialog collects the inputs, asks its
// questions and hands the new card to the main window.
#include "Common/MdiChildForm.h"

#include <QStringList>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class TColorPageControl;
class QTimeEdit;
class QWidget;

class TCardFromRamForm : public TMdiChildForm {
    Q_OBJECT
public:
    TCardFromRamForm(QWidget *owner, const QString &ramFileName);

    // Takes a new dump: its diary is read behind a progress window, and
    // the dialog changes only once it is read; "Прервать" leaves it as it was.
    void SetRamFileName(const QString &fileName);

    void ButtonSelectRamFileClick();
    void ButtonSelectCardFileClick();
    void ButtonMakeCardClick();
    void ButtonCancelClick();

    QString RamFileName;
    QStringList DiaryLines;

    TColorPageControl *PageControlCard = nullptr;
    QWidget *TabSheetCard = nullptr;
    QWidget *TabSheetDiary = nullptr;
    QScrollArea *Panel1Scroll = nullptr;
    QLineEdit *EditRamName = nullptr;
    QPushButton *ButtonSelectRamFile = nullptr;
    QLineEdit *EditCardName = nullptr;
    QPushButton *ButtonSelectCardFile = nullptr;
    QPushButton *ButtonMakeCard = nullptr;
    QPushButton *ButtonCancel = nullptr;
    QLineEdit *EditPacientName = nullptr;
    QLineEdit *EditAge = nullptr;
    QComboBox *ComboBoxSex = nullptr;
    QLineEdit *EditHeight = nullptr;
    QLineEdit *EditWeight = nullptr;
    QLineEdit *EditAddress = nullptr;
    QDateEdit *MeasDate = nullptr;
    QTimeEdit *MeasTime = nullptr;
    QLineEdit *EditRegNumber = nullptr;
    QLineEdit *EditRegCard = nullptr;
    QLineEdit *EditHistNumber = nullptr;
    QLineEdit *EditPlaceNumber = nullptr;
    QLineEdit *EditTreatment = nullptr;
    QComboBox *ComboBoxTerapyType = nullptr;
    QLineEdit *EditDocName = nullptr;
    QPlainTextEdit *MemoDiary = nullptr;

private:
    void FormCreate();
    void FillPatientFromDiary();
    void SetDiaryPageVisible(bool visible);
};
