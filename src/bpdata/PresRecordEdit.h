#pragma once
// Editing one record of a blood-pressure exam, apart from the dialogs and the
// window that do it: the values a measurement dialog shows and edits (with
// the card's control corrections added), their checks, the values its restore
// button brings back, how the edited values go back into the record, which
// dialog fits a record, and where a new event lands in time.
#include "AdExamRecord.h"
#include "PresAnalyseParams.h"

#include <cstdint>
#include <functional>

class TPresExam;

// Change bits of a measurement dialog: one per value the window takes back.
enum TRecordEditBit : uint32_t {
    rebSad = 0x0001,
    rebMean = 0x0002,
    rebDad = 0x0004,
    rebHr = 0x0008,
    rebError = 0x0010,
    rebKorSad = 0x0100,
    rebKorDad = 0x0400,
    rebKorHr = 0x0800,
    rebKorError = 0x1000,
};
constexpr uint32_t RecordEditOscRestoreBits = 0x001F;
constexpr uint32_t RecordEditKorRestoreBits = 0x1D00;

// Copies the values whose bits are set from a dialog's working copy into the
// record's current data, each stored so that it shows under the record's own
// correction as it showed in the working copy; every copied value marks the
// data changed. Other bits are ignored.
void ApplyRecordEdits(uint32_t bits, const TAdDataRecord &source, TAdDataRecord &target);

// The working copy of a dialog: the current data with the oscillometric
// values (and, with `withKorotkoff`, the Korotkoff values) as shown, both
// correction switches off.
TAdDataRecord MakeRecordEditData(const TAdDataRecord &current, bool withKorotkoff);
// Restore: the recorded values, shown under the current data's corrections,
// written into the result fields of `work` only.
void RestoreRecordEditData(const TAdExamRecord &record, bool withKorotkoff, TAdDataRecord &work);

// The Korotkoff mean of shown values: taken back to stored values under the
// record's correction and averaged as everywhere else in the program.
int RecordEditKorMean(const TAdDataRecord &current, int korSadShown, int korDadShown);

// Value kinds of the range check.
enum TRecordValueKind { rvkSad = 1, rvkDad = 2, rvkMean = 3, rvkPulse = 4, rvkHr = 5, rvkDoubleProduct = 6 };
// Inside the card's automatic-rejection limits (bounds included).
bool CheckValueRange(const TPresAnalyseParams &params, int kind, int value);
// DAD < mean < SAD of the working copy, or a failed oscillometric result.
bool IsOscDataValid(const TAdDataRecord &work);
// The same for the Korotkoff values with the mean of RecordEditKorMean.
bool IsKorDataValid(const TAdDataRecord &work, const TAdDataRecord &current);

// The dialog that fits a record.
enum TRecordEditor {
    redStd,
    redStdAutoExc,
    redStdBad,
    redExt,
    redExtAutoExc,
    redExtBad,
    redEvent,
};
TRecordEditor SelectRecordEditor(const TAdExamRecord &record, bool hasKorotkoff);

// 1-based number among the measurements up to and including `record`; the
// count of all measurements when it is not in the list.
int GetMeasurementNumber(const TAdRecordList &list, const TAdExamRecord *record);

// Exam begin (the card's exam start) and the stored time of the first
// measurement (else of the first record, else the exam begin).
void GetExamStartTimes(const TPresExam &exam, double examStart, double &examBegin, double &firstMeasurement);

// Time base and first proposal of a new event: one minute after the selected
// record (its day number following the calendar), or the exam start without a
// selection (`selected` -1).
struct TNewEventTimes {
    double ExamBegin = 0;
    double FirstMeasurement = 0;
    double Time = 0; // stored (recorder) time
    int Day = 1;
};
TNewEventTimes PrepareNewEventTimes(const TPresExam &exam, int selected, double examStart);
// Stored time of an event set to `timeOfDay` (a fraction of a day)
// on exam day `day` of that time base.
double NewEventStoredTime(const TNewEventTimes &base, int day, double timeOfDay);

// Index of the record whose effective time lies nearest to pixel `x` under
// `timeToPixel`; the earlier record wins a tie; -1 for an empty list.
int FindNearestRecord(const TAdRecordList &list, const std::function<double(double)> &timeToPixel, double x);
