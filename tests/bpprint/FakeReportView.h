/*
 * Feeds the report from public fields that a test sets beforehand, and logs the report's calls in
 * counters and lists to be checked afterwards. Most getters return a field as it is; the exclusion
 * code and the comment of a record come from the same free functions for any record passed in.
 * Histogram and correlation calls fill Charts from ExamData, and DrawPrintChart then records a
 * chart from it by name, so the filling has to come before the drawing.
 */
#pragma once
// A card window for the report's tests: an exam built in memory, control
// texts and table cells by name, and the real print charts.
#include "PresStatsFixture.h"
#include "bpprint/PresCorrelationReport.h"
#include "bpprint/PresPrintCharts.h"
#include "bpprint/PresReportValues.h"
#include "bpprint/PresReportView.h"
#include "bpdata/PresCorrelation.h"
#include "bpdata/PresErrorText.h"
#include "bpstats/PresValueList.h"

#include <QHash>
#include <QMap>
#include <QPair>

#include "TestApp.h"

// The print charts are widgets: the application comes first.
struct TAppFirst {
    TAppFirst() { TestApp::EnsureApp(); }
};

// Base classes are constructed before members, so TAppFirst has the application running by the
// time Charts is built; a call in the constructor's body would come too late.
class TFakeReportView : private TAppFirst, public TPresReportView {
public:
    TFakeReportView() { PresStatsFixture::Reset(ExamData); }

    const TPresExam &Exam() const override { return ExamData; }
    QString CardFormat() const override { return Format; }
    QString ReportCardFileName() const override { return FileName; }
    QString MailReplyAddress() const override { return ReplyAddress; }
    QString ControlText(const QString &name) const override { return Controls.value(name); }
    QDate ExamDate() const override { return Date; }
    QTime ExamTime() const override { return Time; }
    QString ReportText() const override { return Conclusion; }
    void SyncReportFromEditor() override { ++Syncs; }
    const TPresValueList &ReportPrintValues() const override { return Print; }
    const TPresValueList &ReportCorrelationValues() const override { return Correlation; }
    QString GridCell(const QString &grid, int col, int row) const override
    {
        // The key is column first, then row; an unknown grid or cell gives an empty string.
        return Grids.value(grid).value({col, row});
    }
    // Kept apart from Grids: a test that fills cells must also set the count here, or the grid
    // reports 0 rows.
    int GridRowCount(const QString &grid) const override { return GridRows.value(grid); }
    int GetExamDayCount() const override
    {
        const TAdExamRecord *last = ExamData.GetLastMeasurement();
        return last ? last->Data.Day : 0;
    }
    QString GetRecordTypeText(const TAdExamRecord &) const override { return QStringLiteral("Программа"); }
    QString GetRecordExcludeCode(const TAdExamRecord &record) const override { return PresRecordExcludeCode(record); }
    QString GetRecordCommentForPrint(const TAdExamRecord &record) const override { return PresCommentForPrint(record); }
    bool HasExpertCorrections() const override { return ExpertCorrections; }
    QString ControlCorrectionText() const override { return QStringLiteral("контроль"); }
    // Only counted: a test that needs trend curves calls Charts.FillPrintTrendCharts with its own
    // series.
    void FillPrintTrendCharts() override { ++TrendFills; }
    void FillPrintHistograms() override { Charts.FillPrintHistograms(ExamData); }
    void FillPrintPressureLoadCharts() override {}
    void FillPrintCosinorCharts() override {}
    void SetCorrelationReportValues(int pairCode) override
    {
        PairsAsked << pairCode;
        FillCorrelationReportValues(ExamData, pairCode, Correlation);
        // Each byte of the code is a zero-based parameter index, while the charts and names take
        // numbers from 1: 0x0102 gives x = 2 and y = 3.
        const int x = (pairCode >> 8) + 1, y = (pairCode & 0xFF) + 1;
        Charts.FillPrintCorrelationCharts(ExamData, x, y, IsPresCorrPairValid(pairCode), GetParamName(x),
                                          GetParamName(y));
    }
    void DrawPrintChart(const QString &chart, QPicture &picture, const QSize &size) override
    {
        // Logged before recording, so the name is kept even when no such chart exists.
        ChartsDrawn << chart;
        Charts.Record(chart, picture, size);
    }

    TPresExam ExamData;
    QString Format = QStringLiteral("rt22m");
    QString FileName = QStringLiteral("/cards/Иванов.bpm");
    QString ReplyAddress;
    QHash<QString, QString> Controls;
    QDate Date{2026, 3, 2};
    QTime Time{9, 5};
    QString Conclusion;
    int Syncs = 0;
    int TrendFills = 0;
    TPresValueList Print, Correlation;
    QHash<QString, QMap<QPair<int, int>, QString>> Grids;
    QHash<QString, int> GridRows;
    bool ExpertCorrections = false;
    QList<int> PairsAsked;
    QStringList ChartsDrawn;
    TPresPrintCharts Charts;
};
