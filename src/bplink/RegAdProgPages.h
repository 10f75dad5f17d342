#pragma once
// The wizard's programming pages for the newer recorder: what the recorder
// holds now (read only) and the patient data and plan of the next exam.
#include "Rt22mParamsUnit.h"

#include <QScrollArea>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QSpinBox;
class QToolButton;

class TRegAdCurrentPage : public QScrollArea {
    Q_OBJECT
public:
    explicit TRegAdCurrentPage(QWidget *parent);
    // Pads the list to 28 lines and shows lines 0 to 26.
    void ShowRecorderParams(QStringList &list);
    QList<QLineEdit *> Fields; // in the order of the recorder-state list
};

class TRegAdProgPage : public QScrollArea {
    Q_OBJECT
public:
    explicit TRegAdProgPage(QWidget *parent);

    void SetDefaults();
    TRt22mProgram Program() const;
    void PNGButtonDisSpec1Click();
    void PNGButtonDisSpec2Click();

    QLineEdit *EditProgPatientName, *EditProgPatientAddr, *EditProgPatientPhone, *EditProgPatientEmPhone;
    QSpinBox *CSpinEditProgPatientAge, *CSpinEditProgPatientHeight, *CSpinEditProgPatientWeight;
    QComboBox *ComboBoxProgPatientSex, *ComboBoxProgMeasMode, *ComboBoxProgAlarmMode;
    QDateTimeEdit *DateTimeProgDayBegin, *DateTimeProgNightBegin;
    QComboBox *ComboBoxProgDayInt, *ComboBoxProgNightInt;
    QDateTimeEdit *DateTimeProgSpec1Begin, *DateTimeProgSpec1End, *DateTimeProgSpec2Begin, *DateTimeProgSpec2End;
    QComboBox *ComboBoxProgSpec1Int, *ComboBoxProgSpec2Int;
    QToolButton *PNGButtonDisSpec1, *PNGButtonDisSpec2;
    QComboBox *ComboBoxProgAlarmSyst, *ComboBoxProgAlarmDiast;
    QSpinBox *CSpinEditProgThresSystMax, *CSpinEditProgThresSystMin;
    QSpinBox *CSpinEditProgThresDiastMax, *CSpinEditProgThresDiastMin;
};
