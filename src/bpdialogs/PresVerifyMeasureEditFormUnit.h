#pragma once
// The dialog "Контрольные измерения": up to three control measurements before
// and three after the exam, each as the recorder's and the doctor's values,
// the means of every series and the differences of the means, and the
// corrections the card window then adds to every measurement. It reads the
// card's measurements to offer them by number and never writes the card.
#include "bpdata/PresAnalyseParams.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class TCSpinEdit;
class TPresExam;
struct TVerifyMean;

class TPresVerifyMeasureEditForm : public QDialog {
    Q_OBJECT
public:
    // `exam` is the owner window's card; it must outlive the dialog.
    TPresVerifyMeasureEditForm(QWidget *owner, const TPresExam &exam);

    void LoadParams(const TPresAnalyseParams &params);
    void StoreParams(TPresAnalyseParams &params) const;

    // Rows 0..2 before the exam, 3..5 after it.
    static constexpr int kRows = 6;
    enum TValue { vOscSad, vOscDad, vKorSad, vKorDad, vDocSad, vDocDad, kValues };
    struct TRow {
        QComboBox *Combo = nullptr;
        std::array<TCSpinEdit *, kValues> Edits{};
    };
    const TRow &Row(int row) const { return m_rows[size_t(row)]; }
    QCheckBox *CheckBoxOscVerify = nullptr;
    QCheckBox *CheckBoxKorVerify = nullptr;
    TCSpinEdit *CSpinEditOscSadValue = nullptr;
    TCSpinEdit *CSpinEditOscDadValue = nullptr;
    TCSpinEdit *CSpinEditKorSadValue = nullptr;
    TCSpinEdit *CSpinEditKorDadValue = nullptr;
    TCSpinEdit *CSpinEditDecompres = nullptr;
    QLabel *PanelOscSadAverage = nullptr, *PanelOscDadAverage = nullptr;
    QLabel *PanelKorSadAverage = nullptr, *PanelKorDadAverage = nullptr;
    QLabel *PanelDocSadAverage = nullptr, *PanelDocDadAverage = nullptr;
    QLabel *PanelOscSadDiff = nullptr, *PanelOscDadDiff = nullptr;
    QLabel *PanelKorSadDiff = nullptr, *PanelKorDadDiff = nullptr;

    void ComboBoxRowChange(int row);
    void CheckBoxOscVerifyClick();
    void CheckBoxKorVerifyClick();
    void UpdateOscSadAverage();
    void UpdateOscDadAverage();
    void UpdateKorSadAverage();
    void UpdateKorDadAverage();
    void UpdateDocSadAverage();
    void UpdateDocDadAverage();
    void CSpinEditDecompresChange();

private:
    QWidget *CreateRowsGroup(const QString &caption, int firstRow);
    QWidget *CreateCorrectionGroup();
    QWidget *CreateResultGroup();
    void LoadControlEntry(int row, const TPresVerifyMeasure &entry);
    void StoreControlEntry(int row, TPresVerifyMeasure &entry) const;
    void FillFromRecord(int row);
    void EnableDeviceEdits(int row);
    static void EnableCorrectionEdits(bool enabled, TCSpinEdit *sad, TCSpinEdit *dad);
    static void SetEditEnabled(TCSpinEdit *edit, bool enabled);
    TVerifyMean SeriesMean(TValue value) const;
    // One method's mean, the doctor's mean and their difference.
    void UpdateAverage(TValue device, TValue doctor, QLabel *devicePanel, QLabel *doctorPanel, QLabel *diffPanel);
    static void ShowPanelValue(QLabel *panel, const TVerifyMean &value);

    const TPresExam &m_exam;
    std::array<TRow, kRows> m_rows;
};
