#pragma once
// The values of the blood-pressure report's bracketed names: fixed captions,
// texts of the card window's controls and value lists, cells of its result
// tables at the current row of a data set, the printed measurement rows and
// the page numbers of the sections that may run over several sheets. Names
// are compared exactly; a name nobody knows gives no value (the print form
// then asks its header resolver, and prints "-" when that knows nothing).
#include <QString>

#include <functional>
#include <optional>

class TPresReportView;
class TPresValueList;
class TAdExamRecord;

class TPresReportValues {
public:
    TPresReportValues(TPresReportView &view, const TPresValueList &sections, const TPresValueList &diagramValues)
        : View(view), Sections(sections), DiagramValues(diagramValues)
    {
    }

    // The value of a name this resolver knows (possibly empty), else nullopt.
    std::optional<QString> Resolve(const QString &name);

    // The current row (from 0) and the row count of a data set by its name.
    std::function<int(const QString &dataSet)> RecNo = [](const QString &) { return 0; };
    std::function<int(const QString &dataSet)> RowCount = [](const QString &) { return 0; };
    // The report engine is in its final pass.
    bool FinalPass = false;

    int ConclusionPageCount = 0;
    int ConclusionPageNo = 0;
    int RecordTablePageNo = 0;
    int RecordTablePageCount = 0;
    int CorrelationPageNo = 0;

    // The record printed on a measurement-table row and its number among all
    // measurements (null past the last one).
    const TAdExamRecord *RowRecord(int row, int &number) const;
    // The table starts again (a new pass): the row last looked up is not
    // taken for granted any more.
    void ForgetRow() const { Looked.Row = -1; }

private:
    std::optional<QString> ResolveFixed(const QString &name) const;
    std::optional<QString> ResolveWindow(const QString &name) const;
    std::optional<QString> ResolveStatistics(const QString &name) const;
    std::optional<QString> ResolveTables(const QString &name) const;
    std::optional<QString> ResolveRecord(const QString &name) const;
    std::optional<QString> ResolvePages(const QString &name);
    bool AllMeasurements() const;

    TPresReportView &View;
    const TPresValueList &Sections;
    const TPresValueList &DiagramValues;
    // A row's cells all ask for the same record, each time its row is laid
    // out; finding it walks the record list.
    mutable struct {
        int Row = -1;
        bool All = false;
        int Number = 0;
        const TAdExamRecord *Record = nullptr;
    } Looked;
};

// A record's values as the statistics use them, "-" for a failed one.
QString PresRecordValueText(const TAdExamRecord &record, int param);
// "О", "А", "О+А", "А+О" by the analysis mode (clamped to 0..3).
QString PresRecordModeText(int mode);

// The exclusion code of a printed measurement: "ОИ" failed, "ПП" adaptation
// period, "АВ" automatic rejection, "ФП" functional test, "ЛП" drug test,
// "РВ" manual rejection, "-" none (the first that applies).
QString PresRecordExcludeCode(const TAdExamRecord &record);
// "-" for a record without comment, else its comment on one line (a comment
// of blanks alone gives the empty text).
QString PresCommentForPrint(const TAdExamRecord &record);
