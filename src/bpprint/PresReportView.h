#pragma once
// What the blood-pressure report reads of its card window. The chooser, the
// print form and the report's value resolver see the window only through this
// face; TPressureViewForm answers it, and tests answer it with a plain fake.
#include <QDate>
#include <QRectF>
#include <QString>
#include <QTime>

class QPicture;
class QSize;
class TPresExam;
class TAdExamRecord;
class TPresValueList;

class TPresReportView {
public:
    virtual ~TPresReportView() = default;

    // The exam: records in time order and the analysis parameters.
    virtual const TPresExam &Exam() const = 0;
    // "kx40" or "rt22m".
    virtual QString CardFormat() const = 0;
    virtual QString ReportCardFileName() const = 0;
    // The reply address of a card that came in a mail archive (already
    // checked to be one plain address), else empty.
    virtual QString MailReplyAddress() const = 0;

    // Texts of the window's controls by their names: edits and combo boxes
    // (shown text), panels and labels (caption), memos (whole text), spin
    // edits (decimal value). Empty for a name the window does not have.
    virtual QString ControlText(const QString &name) const = 0;
    virtual QDate ExamDate() const = 0;
    virtual QTime ExamTime() const = 0;
    // The doctor's conclusion as the memo holds it.
    virtual QString ReportText() const = 0;
    // The detached conclusion editor's text into the memo.
    virtual void SyncReportFromEditor() = 0;

    virtual const TPresValueList &ReportPrintValues() const = 0;
    virtual const TPresValueList &ReportCorrelationValues() const = 0;

    // A cell of one of the window's result tables (by the table's name),
    // column then row; empty outside the table or for an unknown table.
    virtual QString GridCell(const QString &grid, int col, int row) const = 0;
    virtual int GridRowCount(const QString &grid) const = 0;

    // Texts of the printed measurement rows.
    virtual int GetExamDayCount() const = 0;
    virtual QString GetRecordTypeText(const TAdExamRecord &record) const = 0;
    virtual QString GetRecordExcludeCode(const TAdExamRecord &record) const = 0;
    virtual QString GetRecordCommentForPrint(const TAdExamRecord &record) const = 0;

    // At least one measurement was corrected by the doctor, and the text that
    // tells whether control corrections were applied.
    virtual bool HasExpertCorrections() const = 0;
    virtual QString ControlCorrectionText() const = 0;

    // The hidden print charts: filled on request, recorded by name as a
    // vector picture of the given size. An unknown name records nothing.
    virtual void FillPrintTrendCharts() = 0;
    virtual void FillPrintHistograms() = 0;
    virtual void FillPrintPressureLoadCharts() = 0;
    virtual void FillPrintCosinorCharts() = 0;
    virtual void SetCorrelationReportValues(int pairCode) = 0;
    virtual void DrawPrintChart(const QString &chart, QPicture &picture, const QSize &size) = 0;
};
