#pragma once
// The six measurement dialogs of the blood-pressure card window share one
// frame: the card kind (oscillometry only, or with Korotkoff tones) and the
// measurement's state (valid, automatically excluded, failed) choose which
// rows and controls it shows. A dialog never writes its record: it works on
// a copy of the current values as shown (control corrections added) and
// hands back a word of change bits, one per value the user changed, which the
// window applies with ApplyRecordEdits.
#include "bpdata/AdExamRecord.h"
#include "bpdata/PresAnalyseParams.h"
#include "bpdata/PresRecordEdit.h"

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TCSpinEdit;

// The 21 x 21 state picture: a green check mark (the measurement takes part
// in the analysis) or a red cross.
class TPresStatePicture : public QWidget {
    Q_OBJECT
public:
    explicit TPresStatePicture(QWidget *parent = nullptr);
    void SetCheck(bool check);
    bool IsCheck() const { return m_check; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_check = false;
};

class TPresRecEditFrame : public QDialog {
    Q_OBJECT
public:
    enum TMeasureState { pmsValid, pmsAutoExcluded, pmsFailed };

    // Not owned, never written.
    const TAdExamRecord &ExamRecord;
    TAdDataRecord WorkData;
    const int MeasureNumber;
    const TPresAnalyseParams &Params;
    uint32_t ChangeFlags = 0;
    bool InAnalysis = false;

    // " Измерение " and " Положение тела ... "
    QLineEdit *EditReason = nullptr;
    QLineEdit *EditVBat = nullptr;
    QLineEdit *EditBodyState = nullptr;
    QLineEdit *Edit4 = nullptr;
    QLineEdit *Edit5 = nullptr;
    // " Результаты измерения "
    std::array<QLabel *, 6> ColumnLabels{}; // LabelSAD, LabelSrAD, LabelDAD, LabelPAD, LabelIDP, LabelHR
    TCSpinEdit *EditOscSAD = nullptr;
    TCSpinEdit *EditOscSrAD = nullptr;
    TCSpinEdit *EditOscDAD = nullptr;
    QLineEdit *EditOscPAD = nullptr;
    QLineEdit *EditOscIDP = nullptr;
    QLineEdit *EditOscHR = nullptr;
    TCSpinEdit *EditKorSAD = nullptr;
    TCSpinEdit *EditKorDAD = nullptr;
    QLineEdit *EditKorSrAD = nullptr;
    QLineEdit *EditKorPAD = nullptr;
    QLineEdit *EditKorIDP = nullptr;
    QLineEdit *EditKorHR = nullptr;
    QLineEdit *EditOscInfo = nullptr;
    QLineEdit *EditKorInfo = nullptr;
    QLineEdit *EditErrorInfo = nullptr;
    QToolButton *ButtonRestore = nullptr;
    QComboBox *ComboBoxAnalyseMode = nullptr;
    // " Оценка измерения "
    QLineEdit *EditExamQual = nullptr;
    QComboBox *ComboBoxExamState = nullptr;
    QLineEdit *EditExamState = nullptr;
    TPresStatePicture *PaintBox = nullptr; // PaintBox1, or PaintBox2 in the failed dialogs
    QPlainTextEdit *MemoComment = nullptr;
    QPushButton *ButtonSave = nullptr;
    QPushButton *ButtonCancel = nullptr;

    bool HasKorotkoffRow() const { return m_korotkoff; }
    TMeasureState MeasureState() const { return m_state; }

    // Handlers.
    void ButtonSaveClick();
    void ButtonCancelClick();
    void ButtonRestoreClick();
    void EditOscSADChange();
    void EditOscSrADChange();
    void EditOscDADChange();
    void EditKorSADChange();
    void EditKorDADChange();
    void ComboBoxExamStateChange();

    // Korotkoff SAD and DAD from elsewhere (the signal editor): entered as if
    // typed, so they clamp, set their bits and recheck "Сохранить". Nothing
    // without a Korotkoff row or with a failed Korotkoff result.
    void SetKorValues(int sad, int dad);

    // Internal operations, public for the window's tests.
    void FillOscValues();
    void FillKorValues();
    bool CheckValueRange(int kind, int value) const;
    bool IsOscDataValid() const;
    bool IsKorDataValid() const;
    // True when the entry was not a number in range and was replaced.
    static bool ClampSpinEditValue(TCSpinEdit *edit);
    void ShowOscEdits(bool show);
    void ShowKorEdits(bool show);
    void HideResultLabels();

protected:
    TPresRecEditFrame(QWidget *owner, const TAdExamRecord &record, int measureNumber,
                      const TPresAnalyseParams &params, const QString &cardFormat, TMeasureState state,
                      bool korotkoff);
    void showEvent(QShowEvent *event) override;

private:
    void CreateControls();
    QWidget *CreateMeasureGroup();
    QWidget *CreateBodyGroup();
    QWidget *CreateResultGroup();
    QWidget *CreateEstimateGroup();
    void AddValueRow(QGridLayout *grid, int row, const QString &caption, bool korotkoff);
    void FormCreate();
    void FormShow();
    void OnValueEdited(TCSpinEdit *edit, int32_t &field, uint32_t bit, bool korotkoff);
    void UpdateSaveEnabled();
    void ShowValue(QLineEdit *edit, int value, int kind);
    void ShowSpinValue(TCSpinEdit *edit, int value, int kind);
    QString ErrorText(int code) const;

    const QString m_cardFormat;
    const TMeasureState m_state;
    const bool m_korotkoff;
    bool m_labelsHidden = false;
};

// Oscillometry only.
class TPresStdRecEditForm : public TPresRecEditFrame {
    Q_OBJECT
public:
    TPresStdRecEditForm(QWidget *owner, const TAdExamRecord &record, int measureNumber,
                        const TPresAnalyseParams &params, const QString &cardFormat)
        : TPresRecEditFrame(owner, record, measureNumber, params, cardFormat, pmsValid, false) {}
};

class TPresStdAutoExcRecEditForm : public TPresRecEditFrame {
    Q_OBJECT
public:
    TPresStdAutoExcRecEditForm(QWidget *owner, const TAdExamRecord &record, int measureNumber,
                               const TPresAnalyseParams &params, const QString &cardFormat)
        : TPresRecEditFrame(owner, record, measureNumber, params, cardFormat, pmsAutoExcluded, false) {}
};

class TPresStdBadRecEditForm : public TPresRecEditFrame {
    Q_OBJECT
public:
    TPresStdBadRecEditForm(QWidget *owner, const TAdExamRecord &record, int measureNumber,
                           const TPresAnalyseParams &params, const QString &cardFormat)
        : TPresRecEditFrame(owner, record, measureNumber, params, cardFormat, pmsFailed, false) {}
};

// Oscillometry and Korotkoff tones, with the choice of the analysis mode.
class TPresExtRecEditForm : public TPresRecEditFrame {
    Q_OBJECT
public:
    TPresExtRecEditForm(QWidget *owner, const TAdExamRecord &record, int measureNumber,
                        const TPresAnalyseParams &params, const QString &cardFormat)
        : TPresRecEditFrame(owner, record, measureNumber, params, cardFormat, pmsValid, true) {}
};

class TPresExtAutoExcRecEditForm : public TPresRecEditFrame {
    Q_OBJECT
public:
    TPresExtAutoExcRecEditForm(QWidget *owner, const TAdExamRecord &record, int measureNumber,
                               const TPresAnalyseParams &params, const QString &cardFormat)
        : TPresRecEditFrame(owner, record, measureNumber, params, cardFormat, pmsAutoExcluded, true) {}
};

class TPresExtBadRecEditForm : public TPresRecEditFrame {
    Q_OBJECT
public:
    TPresExtBadRecEditForm(QWidget *owner, const TAdExamRecord &record, int measureNumber,
                           const TPresAnalyseParams &params, const QString &cardFormat)
        : TPresRecEditFrame(owner, record, measureNumber, params, cardFormat, pmsFailed, true) {}
};
