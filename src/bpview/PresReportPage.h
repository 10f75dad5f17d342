#pragma once
// The page "Заключение врача": the doctor's conclusion, kept in the card.
#include <QWidget>

class QPlainTextEdit;
class TPressureViewForm;

class TPresReportPage : public QWidget {
    Q_OBJECT
public:
    explicit TPresReportPage(TPressureViewForm *form);
    QPlainTextEdit *ReportEdit() const { return m_reportEdit; }
    // Card to memo (unmodified afterwards) and memo to card.
    void ShowReport();
    void StoreReport();
    void SetReportFont(const QFont &font);

private:
    TPressureViewForm *m_form;
    QPlainTextEdit *m_reportEdit;
};
