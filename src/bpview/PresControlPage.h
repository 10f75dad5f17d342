#pragma once
// The page "Контрольные измерения": the card's control measurements before
// and after the exam, the means of every series and their differences, and
// the corrections, shown read-only as the dialog "Контрольные измерения"
// works them out; "Изменить" opens that dialog.
#include "PresGridPaint.h"
#include "PresViewPage.h"

#include <QWidget>

class QPushButton;
class TPressureViewForm;

class TPresControlPage : public QWidget, public TPresViewPage {
    Q_OBJECT
public:
    explicit TPresControlPage(TPressureViewForm *form);
    void RefreshStep(TPresRefreshStep step, bool full) override;

    void FillControlMeasurements();
    // Header, six control rows, the means, the differences.
    static constexpr int kValueRows = 9, kValueCols = 8;
    // The three correction switches and values and the decompression.
    static constexpr int kCorrectionRows = 8;
    TStringGrid *StringGridVerify() const { return m_values; }
    TStringGrid *StringGridCorrection() const { return m_corrections; }
    QPushButton *ButtonSetupVerifyMeasure() const { return m_change; }

protected:
    void showEvent(QShowEvent *) override;

private:
    void FitTables();

    TPressureViewForm *m_form;
    TAnalysisTableStyle m_valueStyle;
    TStringGrid *m_values;
    TStringGrid *m_corrections;
    QPushButton *m_change;
};
