// Taking a dialog's edits back into a record, the values a measurement dialog
// shows, which dialog fits a record, where a new event lands, and the trend
// charts' nearest-record search.
#include "bpdata/PresExam.h"
#include "bpdata/PresRecordEdit.h"
#include "Common/DelphiTime.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// The arguments run SAD, mean, DAD. With osc left at 0 the stored values are also the shown ones;
// with osc set, the offsets are added for display, so 120/80 under +5/-3 shows as 125/77.
TAdDataRecord Stored(int sad, int mean, int dad, int osc = 0, int oSad = 0, int oDad = 0)
{
    TAdDataRecord d;
    d.Sad = sad;
    d.Mean = mean;
    d.Dad = dad;
    d.Hr = 70;
    d.OscCorrection = osc;
    d.OscSadOffset = oSad;
    d.OscDadOffset = oDad;
    return d;
}

double At(int y, int mo, int d, int h, int mi)
{
    return DelphiTime::FromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi)));
}

// ExamBegin and FirstMeasurement travel with each record because a stored time alone is not the
// displayed one: the displayed time is ExamBegin + (DateTime - FirstMeasurement).
std::unique_ptr<TAdExamRecord> Record(int kind, double when, double examBegin, double first)
{
    auto r = std::make_unique<TAdExamRecord>();
    r->Kind = kind;
    r->Data.DateTime = when;
    r->Data.ExamBegin = examBegin;
    r->Data.FirstMeasurement = first;
    return r;
}

} // namespace

// An edit passes through its shown form: the working copy's own correction is applied first, then
// the target's is taken off. SAD and DAD just shift by their offsets. The mean keeps its relative
// place between DAD and SAD, so in the first case 16 of 48 above 77 becomes 13 of 40 above 80,
// which is 93 again.
TEST(PresRecordEdit, ShownValuesGoBackUnderTheRecordsOwnCorrection)
{
    struct Case {
        const char *Name;
        uint32_t Bits;
        TAdDataRecord Work, Target;
        int Sad, Mean, Dad;
        bool Changed;
    };
    // Rounding makes the mean's way back inexact when the shown span is narrower than the stored
    // one: 97 is 7 of 20 above 90, which maps to 14 of 40 above 80, so 94. Changed is set only
    // when a known bit was applied; an unknown bit leaves the record unmarked.
    const Case cases[] = {
        // The dialog's copy holds shown values with its switches off.
        {"round trip +5/-3", rebSad | rebMean | rebDad, Stored(125, 93, 77), Stored(120, 93, 80, 1, 5, -3), 120, 93,
         80, true},
        {"edited SAD only", rebSad, Stored(140, 93, 77), Stored(120, 93, 80, 1, 5, -3), 135, 93, 80, true},
        // A mean of 93 under -10/+10 shows as 97 and maps back to 94: only an
        // untouched dialog (no bits) keeps it at 93.
        {"mean taken back -10/+10", rebSad | rebMean | rebDad, Stored(110, 97, 90), Stored(120, 93, 80, 1, -10, 10),
         120, 94, 80, true},
        {"no bits", 0, Stored(110, 97, 90), Stored(120, 93, 80, 1, -10, 10), 120, 93, 80, false},
        {"unknown bit", 0x0200, Stored(1, 2, 3), Stored(120, 93, 80), 120, 93, 80, false},
        // Both copies under the same +5: the working SAD 135 shows as 140.
        {"both corrected", rebSad, Stored(135, 93, 80, 1, 5, 0), Stored(120, 93, 80, 1, 5, 0), 135, 93, 80, true},
        // Equal shown SAD and DAD on the target: the divisor counts as 1.
        {"zero target divisor", rebMean, Stored(100, 95, 90), Stored(100, 90, 90, 1, 0, 0), 100, 95, 90, true},
        // Equal stored SAD and DAD on a corrected source: divisor 1 as well,
        // so the shown mean is 90 + 10 x 5.
        {"zero source divisor", rebMean, Stored(90, 95, 90, 1, 10, 0), Stored(100, 90, 80), 100, 140, 80, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TAdDataRecord target = c.Target;
        ApplyRecordEdits(c.Bits, c.Work, target);
        EXPECT_EQ(target.Sad, c.Sad);
        EXPECT_EQ(target.Mean, c.Mean);
        EXPECT_EQ(target.Dad, c.Dad);
        EXPECT_EQ(target.Changed, c.Changed);
    }
}

TEST(PresRecordEdit, EachBitCopiesItsOwnValueOnly)
{
    TAdDataRecord work = Stored(130, 100, 85);
    work.Hr = 81;
    work.Error = 4;
    work.KorSad = 133;
    work.KorDad = 84;
    work.KorHr = 77;
    work.KorError = 7;
    // Pairs each bit with the one field it may write, so the loop below can check the target field
    // and all the other listed fields by the same table.
    const struct {
        uint32_t Bit;
        int32_t TAdDataRecord::*Field;
    } fields[] = {{rebHr, &TAdDataRecord::Hr},         {rebError, &TAdDataRecord::Error},
                  {rebKorSad, &TAdDataRecord::KorSad}, {rebKorDad, &TAdDataRecord::KorDad},
                  {rebKorHr, &TAdDataRecord::KorHr},   {rebKorError, &TAdDataRecord::KorError}};
    for (const auto &f : fields) {
        // A fresh target for each bit keeps one bit's write from hiding a stray write by another.
        // Its offsets +3/-2 make a plain copy of KorSad or KorDad distinguishable from a corrected
        // one.
        TAdDataRecord target = Stored(120, 93, 80);
        target.KorCorrection = 1;
        target.KorSadOffset = 3;
        target.KorDadOffset = -2;
        const TAdDataRecord before = target;
        ApplyRecordEdits(f.Bit, work, target);
        // The working copy has its switch off, so 133 and 84 are shown values and the target's
        // offsets come off: 133 - 3 = 130 and 84 + 2 = 86. Rates and error codes have no offset
        // and are copied unchanged.
        const int expected = f.Bit == rebKorSad ? 130 : f.Bit == rebKorDad ? 86 : work.*f.Field;
        EXPECT_EQ(target.*f.Field, expected) << std::hex << f.Bit;
        for (const auto &other : fields)
            if (other.Bit != f.Bit) {
                EXPECT_EQ(target.*other.Field, before.*other.Field) << std::hex << f.Bit;
            }
        EXPECT_EQ(target.Sad, 120);
        EXPECT_TRUE(target.Changed);
    }
}

// MakeRecordEditData folds the offsets into the values and turns both switches off in the copy,
// otherwise the correction would be applied a second time. Its flag decides whether the Kor values
// are corrected too.
TEST(PresRecordEdit, WorkingCopyShowsCorrectedValues)
{
    TAdDataRecord d = Stored(120, 93, 80, 1, 5, -3);
    d.KorSad = 118;
    d.KorDad = 81;
    d.KorCorrection = 1;
    d.KorSadOffset = 2;
    d.KorDadOffset = 2;
    const TAdDataRecord ext = MakeRecordEditData(d, true);
    EXPECT_EQ(ext.Sad, 125);
    EXPECT_EQ(ext.Dad, 77);
    EXPECT_EQ(ext.Mean, 93); // 77 + R(48 * 13 / 40)
    EXPECT_EQ(ext.KorSad, 120);
    EXPECT_EQ(ext.KorDad, 83);
    EXPECT_EQ(ext.OscCorrection, 0);
    EXPECT_EQ(ext.KorCorrection, 0);
    const TAdDataRecord std = MakeRecordEditData(d, false);
    EXPECT_EQ(std.KorSad, 118); // switched off, not applied
    EXPECT_EQ(std.KorCorrection, 0);
    // Stored SAD equal to DAD: the divisor is 1.
    const TAdDataRecord flat = MakeRecordEditData(Stored(80, 82, 80, 1, 4, 0), false);
    EXPECT_EQ(flat.Mean, 80 + 4 * 2);
}

// The values come from SourceData, but the corrections applied to them are the ones now set in
// Data: 120/80 under +5/-3 gives 125/77, and the Kor DAD 79 under +1 gives 80.
TEST(PresRecordEdit, RestoreWritesOnlyTheResultFields)
{
    TAdExamRecord r;
    r.SourceData = Stored(120, 93, 80);
    r.SourceData.Hr = 66;
    r.SourceData.Error = 0;
    r.SourceData.KorSad = 119;
    r.SourceData.KorDad = 79;
    r.SourceData.KorHr = 65;
    r.SourceData.KorError = 0;
    r.SourceData.OscCorrection = 0; // the recorded copy's switches play no part
    r.Data = Stored(150, 110, 95, 1, 5, -3);
    r.Data.KorCorrection = 1;
    r.Data.KorDadOffset = 1;
    // The working copy starts from the edited 150/95, so each expected value below can only come
    // from the recorded data. Bell and Day are set by hand to show that a restore leaves them
    // alone.
    TAdDataRecord work = MakeRecordEditData(r.Data, true);
    work.Bell = {TBellData{1, 2, 3, 4}};
    work.Day = 3;
    RestoreRecordEditData(r, true, work);
    EXPECT_EQ(work.Sad, 125);
    EXPECT_EQ(work.Dad, 77);
    EXPECT_EQ(work.Mean, 93);
    EXPECT_EQ(work.Hr, 66);
    EXPECT_EQ(work.KorSad, 119);
    EXPECT_EQ(work.KorDad, 80);
    EXPECT_EQ(work.KorHr, 65);
    EXPECT_EQ(work.KorError, 0);
    EXPECT_EQ(work.Bell.size(), 1u);
    EXPECT_EQ(work.Day, 3);
    EXPECT_EQ(work.OscCorrection, 0);
}

// The mean is DAD plus a third of the pulse pressure, taken from the stored values and then placed
// into the shown span. Shown 121/81 is stored 121/80 with mean 94; 14 of 41 becomes 14 of 40 above
// 81, so 95, where a third of the shown span would give 94.
TEST(PresRecordEdit, KorotkoffMeanAndValidity)
{
    TAdDataRecord none;
    EXPECT_EQ(RecordEditKorMean(none, 120, 80), 93);
    // Shown 121/81 under 0/+1 is stored 121/80: the one mean of the program.
    TAdDataRecord corrected;
    corrected.KorCorrection = 1;
    corrected.KorDadOffset = 1;
    EXPECT_EQ(RecordEditKorMean(corrected, 121, 81), 95);
    // Under +5/-3 a shown DAD of 83 is stored 86; shown SADs 90 and 92 are
    // stored 85 and 87, a pulse pressure of -1 and 1 to place the mean in.
    // Those take the third of the shown values, and the dialog accepts them.
    TAdDataRecord both;
    both.KorCorrection = 1;
    both.KorSadOffset = 5;
    both.KorDadOffset = -3;
    // At 89 the stored pair is 84/86: the mean 85 lies halfway, so the shown mean is 83 + 3 = 86.
    // At 93 the pair 88/86 gives 87, again halfway, so 88. Shown 91 is stored 86/86, with no span
    // to divide by, and takes the third as 90 and 92 do: 83 + 8/3 rounds to 86.
    const struct {
        int ShownSad, Mean;
    } typed[] = {{89, 86}, {90, 85}, {91, 86}, {92, 86}, {93, 88}};
    for (const auto &t : typed) {
        EXPECT_EQ(RecordEditKorMean(both, t.ShownSad, 83), t.Mean) << t.ShownSad;
        TAdDataRecord w;
        w.KorSad = t.ShownSad;
        w.KorDad = 83;
        EXPECT_TRUE(IsKorDataValid(w, both)) << t.ShownSad;
    }

    // Without an error code the rounded mean must lie strictly between DAD and SAD. For 81/80 it
    // rounds to 80 and equals DAD, so the pair is refused; for 82/80 it is 81. A nonzero error
    // makes the pressures irrelevant.
    const struct {
        int Sad, Dad, Error;
        bool Valid;
    } cases[] = {{81, 80, 0, false}, {82, 80, 0, true}, {80, 80, 0, false}, {70, 80, 0, false}, {70, 80, 20, true}};
    for (const auto &c : cases) {
        TAdDataRecord w;
        w.KorSad = c.Sad;
        w.KorDad = c.Dad;
        w.KorError = c.Error;
        EXPECT_EQ(IsKorDataValid(w, none), c.Valid) << c.Sad << "/" << c.Dad;
    }
    // The same strict rule with an entered mean: equal to SAD or to DAD is refused, one below SAD
    // passes. A failed measurement is accepted with all pressures at zero.
    EXPECT_FALSE(IsOscDataValid(Stored(120, 120, 80)));
    EXPECT_FALSE(IsOscDataValid(Stored(120, 80, 80)));
    EXPECT_TRUE(IsOscDataValid(Stored(120, 119, 80)));
    TAdDataRecord failed = Stored(0, 0, 0);
    failed.Error = 6;
    EXPECT_TRUE(IsOscDataValid(failed));
}

// Both ends of a range are allowed. The mean has no limits of its own and borrows the DAD minimum
// and the SAD maximum, here 40 to 260. The double product is not limited at all.
TEST(PresRecordEdit, RangeCheckUsesTheRejectionLimits)
{
    TPresAnalyseParams p;
    p.AutoRejectSad = {70, 260};
    p.AutoRejectDad = {40, 150};
    p.AutoRejectPad = {20, 110};
    p.AutoRejectHr = {40, 180};
    const struct {
        int Kind, Value;
        bool Ok;
    } cases[] = {{rvkSad, 70, true},   {rvkSad, 69, false},  {rvkSad, 260, true},  {rvkSad, 261, false},
                 {rvkDad, 40, true},   {rvkDad, 151, false}, {rvkMean, 40, true},  {rvkMean, 260, true},
                 {rvkMean, 39, false}, {rvkMean, 261, false}, {rvkPulse, 19, false}, {rvkPulse, 110, true},
                 {rvkHr, 181, false},  {rvkHr, 40, true},    {rvkDoubleProduct, -5, true}, {rvkDoubleProduct, 99999, true}};
    for (const auto &c : cases)
        EXPECT_EQ(CheckValueRange(p, c.Kind, c.Value), c.Ok) << c.Kind << " " << c.Value;
}

TEST(PresRecordEdit, DialogDispatch)
{
    // For a plain exam KorError is ignored and an error outranks automatic exclusion. With Kor
    // set, AnalyseMode decides which error counts: in mode 1 an Error of 6 is passed over and only
    // KorError leads to the bad dialog, while in mode 0 Error alone is enough. An unknown mode
    // such as 7 treats the record as good.
    const struct {
        bool Kor;
        int Kind, Mode, Error, KorError, Auto, Exclude;
        TRecordEditor Editor;
    } cases[] = {
        {false, adrMeasurement, 0, 0, 20, 0, 0, redStd},
        {false, adrMeasurement, 0, 0, 20, 0, 1, redStd}, // excluded by hand: the valid dialog
        {false, adrMeasurement, 0, 0, 20, adxSad, 0, redStdAutoExc},
        {false, adrMeasurement, 1, 6, 20, adxSad, 0, redStdBad},
        {true, adrMeasurement, 2, 6, 0, 0, 0, redExt}, // mode 2 fails only with both errors
        {true, adrMeasurement, 2, 6, 11, 0, 0, redExtBad},
        {true, adrMeasurement, 0, 6, 0, 0, 0, redExtBad},
        {true, adrMeasurement, 1, 6, 0, adxAdaptation, 0, redExtAutoExc},
        {true, adrMeasurement, 1, 0, 20, 0, 0, redExtBad},
        {true, adrMeasurement, 7, 6, 0, 0, 0, redExt},
        {true, adrEvent, 0, 0, 0, 0, 0, redEvent},
        {false, adrEvent, 0, 0, 0, 0, 0, redEvent},
    };
    for (const auto &c : cases) {
        TAdExamRecord r;
        r.Kind = c.Kind;
        r.AnalyseMode = c.Mode;
        r.Data.Error = c.Error;
        r.Data.KorError = c.KorError;
        r.AutoExclusion = c.Auto;
        r.ExcludeReason = c.Exclude;
        EXPECT_EQ(SelectRecordEditor(r, c.Kor), c.Editor)
            << c.Kor << " mode " << c.Mode << " errors " << c.Error << "/" << c.KorError;
    }
}

// The number is the count of measurements up to and including the record, so an event takes the
// number of the measurement before it. A record that is not in the list gets the full count.
TEST(PresRecordEdit, MeasurementNumberCountsMeasurementsOnly)
{
    TAdRecordList list;
    for (int kind : {adrMeasurement, adrEvent, adrMeasurement, adrEvent, adrMeasurement})
        list.push_back(Record(kind, 0, 0, 0));
    EXPECT_EQ(GetMeasurementNumber(list, list[0].get()), 1);
    EXPECT_EQ(GetMeasurementNumber(list, list[2].get()), 2);
    EXPECT_EQ(GetMeasurementNumber(list, list[3].get()), 2);
    EXPECT_EQ(GetMeasurementNumber(list, list[4].get()), 3);
    TAdExamRecord stranger;
    EXPECT_EQ(GetMeasurementNumber(list, &stranger), 3);
}

TEST(PresRecordEdit, NewEventTimes)
{
    const double begin = At(2026, 3, 1, 9, 30);
    // These two values put displayed times two days later and one minute earlier than stored ones,
    // so code that mixes up the two clocks gives a wrong day or minute.
    const double first = At(2026, 2, 27, 9, 31); // the recorder's clock was off
    TPresExam exam;
    for (double t : {At(2026, 2, 27, 9, 31), At(2026, 2, 27, 23, 59)}) {
        exam.RecordList.push_back(Record(adrMeasurement, t, begin, first));
    }
    exam.RecordList[0]->Data.Day = 1;
    exam.RecordList[1]->Data.Day = 1;

    // No selection: the exam start, day 1.
    const TNewEventTimes none = PrepareNewEventTimes(exam, -1, begin);
    EXPECT_EQ(none.Day, 1);
    EXPECT_DOUBLE_EQ(none.ExamBegin, begin);
    EXPECT_DOUBLE_EQ(none.FirstMeasurement, first);
    EXPECT_DOUBLE_EQ(none.ExamBegin + (none.Time - none.FirstMeasurement), begin);
    EXPECT_EQ(PrepareNewEventTimes(exam, 2, begin).Day, 1); // outside the list counts as none

    // One minute after 23:59 (effective 2026-03-01 23:58) stays on day 1...
    const TNewEventTimes late = PrepareNewEventTimes(exam, 1, begin);
    EXPECT_EQ(late.Day, 1);
    // ...one after an effective 23:59 crosses midnight.
    exam.RecordList[1]->Data.DateTime = At(2026, 2, 28, 0, 0);
    const TNewEventTimes next = PrepareNewEventTimes(exam, 1, begin);
    EXPECT_EQ(next.Day, 2);
    const QDateTime shown = DelphiTime::ToDateTime(next.ExamBegin + (next.Time - next.FirstMeasurement));
    EXPECT_EQ(shown, QDateTime(QDate(2026, 3, 2), QTime(0, 0)));

    // Day 2 at 08:00 is the calendar day after the exam-begin date.
    const double stored = NewEventStoredTime(none, 2, DelphiTime::FromTime(QTime(8, 0)));
    EXPECT_EQ(DelphiTime::ToDateTime(begin + (stored - first)), QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
}

// The first measurement wins even when an event stands before it in the list. Only without
// measurements does the first event's time serve, and with an empty list the fallback fills both
// values.
TEST(PresRecordEdit, ExamStartTimesWithoutMeasurements)
{
    TPresExam exam;
    double begin = 0, first = 0;
    GetExamStartTimes(exam, 100.5, begin, first);
    EXPECT_DOUBLE_EQ(begin, 100.5);
    EXPECT_DOUBLE_EQ(first, 100.5);
    exam.RecordList.push_back(Record(adrEvent, 90.25, 0, 0));
    exam.RecordList.push_back(Record(adrMeasurement, 91.0, 0, 0));
    GetExamStartTimes(exam, 100.5, begin, first);
    EXPECT_DOUBLE_EQ(first, 91.0);
    exam.RecordList.pop_back();
    GetExamStartTimes(exam, 100.5, begin, first);
    EXPECT_DOUBLE_EQ(first, 90.25);
}

// Distance is measured after the time has been mapped to a pixel, and there is no maximum: a
// position far outside the chart still yields the first or last record. Only an empty list gives
// -1.
TEST(PresRecordEdit, NearestRecordByPixelOnly)
{
    TAdRecordList list;
    auto pixel = [](double t) { return t * 10.0; };
    EXPECT_EQ(FindNearestRecord(list, pixel, 5), -1);
    // These land on pixels 10, 20, 20 and 40. Position 29 is 9 away from 20 and 11 from 40, so
    // index 1 wins; at 31 the distances swap and index 3 wins.
    for (double t : {1.0, 2.0, 2.0, 4.0})
        list.push_back(Record(adrMeasurement, t, 0, 0));
    EXPECT_EQ(FindNearestRecord(list, pixel, -100), 0);
    EXPECT_EQ(FindNearestRecord(list, pixel, 1000), 3);
    EXPECT_EQ(FindNearestRecord(list, pixel, 20), 1); // same pixel: the earlier one
    EXPECT_EQ(FindNearestRecord(list, pixel, 15), 0); // a tie between neighbours: the earlier one
    EXPECT_EQ(FindNearestRecord(list, pixel, 29), 1);
    EXPECT_EQ(FindNearestRecord(list, pixel, 31), 3);
}
