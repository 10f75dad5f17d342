/*
 * Fills an exam with made-up records: Reset empties it and sets its day and night bounds, then the
 * Add functions append records in call order, unsorted.
 */
#include "PresStatsFixture.h"

#include "Common/DelphiTime.h"

#include <QDate>

namespace PresStatsFixture {

double TimeOfDay(int h, int m)
{
    return (h * 60 + m) / 1440.0;
}

double At(int day, int h, int m, double s)
{
    // Day 0 is 2 March 2026; hour 25 runs on to 01:00 the next day.
    return DelphiTime::FromDate(QDate(2026, 3, 2).addDays(day)) + (h * 3600 + m * 60 + s) / 86400.0;
}

void Reset(TPresExam &exam)
{
    exam.ClearRecordList();
    exam.AnalyseParams = TPresAnalyseParams();
    exam.AnalyseParams.DayBegin = TimeOfDay(7, 0);
    exam.AnalyseParams.NightBegin = TimeOfDay(23, 0);
}

TAdExamRecord *AddMeasurement(TPresExam &exam, double t, int sad, int dad, int hr, int mean)
{
    auto r = std::make_unique<TAdExamRecord>();
    r->Kind = adrMeasurement;
    r->Data.DateTime = t;
    r->Data.Sad = sad;
    r->Data.Dad = dad;
    // A negative mean is worked out in whole numbers: 120 over 80 gives 80 + 40 / 3 = 93.
    r->Data.Mean = mean >= 0 ? mean : dad + (sad - dad) / 3;
    r->Data.Hr = hr;
    r->Data.KorError = AdKorErrorNoResult;
    // Copied last, so both hold the same values.
    r->SourceData = r->Data;
    exam.RecordList.push_back(std::move(r));
    return exam.RecordList.back().get();
}

TAdExamRecord *AddEvent(TPresExam &exam, double t)
{
    auto r = std::make_unique<TAdExamRecord>();
    r->Kind = adrEvent;
    r->Data.DateTime = t;
    r->SourceData = r->Data;
    exam.RecordList.push_back(std::move(r));
    // The exam keeps ownership; the pointer is valid only while the record stays in its list.
    return exam.RecordList.back().get();
}

} // namespace PresStatsFixture
