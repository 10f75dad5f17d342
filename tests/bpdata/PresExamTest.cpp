// Interval membership, parameter values, the analysed set and the preparation
// of a record list, driven on records built in memory.
#include "BodyPositionCases.h"
#include "bpdata/PresExam.h"
#include "Common/DelphiTime.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QLocale>

namespace {

// A time of day is a fraction of a day, so 18:00 is 64800 / 86400 = 0.75.
double Tod(int h, int m, int s = 0)
{
    return (h * 3600 + m * 60 + s) / 86400.0;
}

// Day 0 is 1 March 2026; the whole part of the value counts days and the fraction is the time. A
// negative day is allowed and gives a date before it.
double At(int day, int h, int m, int s = 0)
{
    return DelphiTime::FromDate(QDate(2026, 3, 1).addDays(day)) + Tod(h, m, s);
}

std::unique_ptr<TAdExamRecord> Measurement(double when, int sad = 120, int dad = 80, int hr = 70)
{
    auto r = std::make_unique<TAdExamRecord>();
    r->Kind = adrMeasurement;
    r->Data.DateTime = when;
    r->Data.Sad = sad;
    r->Data.Dad = dad;
    // Integer division: the defaults give (120 + 160) / 3 = 93.
    r->Data.Mean = (sad + 2 * dad) / 3;
    r->Data.Hr = hr;
    // Marks the Kor result as absent, so only the first set of values counts unless a test changes
    // it.
    r->Data.KorError = AdKorErrorNoResult;
    // This copy has to come last, so that both halves start equal. What a test changes in Data
    // afterwards then differs from the recorded state in SourceData.
    r->SourceData = r->Data;
    return r;
}

// An event carries only its time; its pressures keep their initial values, which is why the
// sorting test reads 0 as its Sad.
std::unique_ptr<TAdExamRecord> Event(double when)
{
    auto r = std::make_unique<TAdExamRecord>();
    r->Kind = adrEvent;
    r->Data.DateTime = when;
    r->SourceData = r->Data;
    return r;
}

} // namespace

// Times are compared as whole minutes of the day, and night runs from its start past midnight to
// the day start. 06:59:59 is therefore still minute 419, before the day start at 420. When night
// begins at the day start or one minute before it, no minute is left for the day.
TEST(PresIntervals, DayNightAndSpecialIntervalsWrapPastMidnight)
{
    struct Case {
        const char *what;
        int dayH, dayM, nightH, nightM;
        int h, m, s;
        bool night;
    } cases[] = {
        {"before day start", 7, 0, 23, 0, 6, 59, 0, true},
        {"day start", 7, 0, 23, 0, 7, 0, 0, false},
        {"before night start", 7, 0, 23, 0, 22, 59, 0, false},
        {"night start", 7, 0, 23, 0, 23, 0, 0, true},
        {"midnight", 7, 0, 23, 0, 0, 0, 0, true},
        {"seconds dropped", 7, 0, 23, 0, 6, 59, 59, true},
        {"day from 00:00, minute 0", 0, 0, 18, 0, 0, 0, 0, false},
        {"day from 00:00, 18:00", 0, 0, 18, 0, 18, 0, 0, true},
        {"day from 00:00, 23:59", 0, 0, 18, 0, 23, 59, 0, true},
        {"night start = day start", 8, 0, 8, 0, 12, 0, 0, true},
        {"night start = day start, 08:00", 8, 0, 8, 0, 8, 0, 0, true},
        {"night one minute before day", 8, 0, 7, 59, 8, 0, 0, true},
        {"night one minute before day, noon", 8, 0, 7, 59, 12, 0, 0, true},
    };
    for (const Case &c : cases) {
        TPresExam exam;
        // Interval bounds hold a time of day without a date, so they apply to whichever date a
        // record has.
        exam.AnalyseParams.DayBegin = Tod(c.dayH, c.dayM);
        exam.AnalyseParams.NightBegin = Tod(c.nightH, c.nightM);
        const double t = At(0, c.h, c.m, c.s);
        EXPECT_EQ(exam.IsNightTime(t), c.night) << c.what;
        // Day is the exact complement of night, so a moment belongs to one of the two and not to
        // both.
        EXPECT_EQ(exam.IsDayTime(t), !c.night) << c.what;
        EXPECT_EQ(exam.IsInInterval(aikNight, t), c.night) << c.what;
        EXPECT_TRUE(exam.IsInInterval(aikWholeExam, t));
        // An interval number that the exam does not know contains no time at all.
        EXPECT_FALSE(exam.IsInInterval(7, t));
    }

    TPresExam exam;
    // Begin later than end means that the interval runs over midnight, here from 22:00 to 02:00 of
    // the next date.
    exam.AnalyseParams.SpecIntervals[0] = {Tod(22, 0), Tod(2, 0), 15};
    exam.AnalyseParams.SpecIntervals[1] = {Tod(10, 0), Tod(10, 0), 15};
    EXPECT_TRUE(exam.IsSpec1Time(At(0, 23, 30)));
    EXPECT_TRUE(exam.IsSpec1Time(At(1, 1, 0)));
    // The end minute belongs to the interval as a whole, so 02:00:59 is still inside.
    EXPECT_TRUE(exam.IsSpec1Time(At(1, 2, 0, 59)));
    EXPECT_FALSE(exam.IsSpec1Time(At(1, 3, 0)));
    EXPECT_FALSE(exam.IsSpec1Time(At(0, 21, 59)));
    EXPECT_FALSE(exam.IsSpec2Time(At(0, 10, 0))) << "equal begin and end switch the interval off";
    // The same slot, switched off above, works again as soon as begin and end differ.
    exam.AnalyseParams.SpecIntervals[1] = {Tod(9, 0), Tod(10, 59), 15};
    EXPECT_TRUE(exam.IsSpec2Time(At(0, 10, 59, 59)));
    EXPECT_TRUE(exam.IsInInterval(aikSpec2, At(0, 9, 0)));
}

// Special interval 1 is asked first, then special interval 2, and only then day or night. The two
// special ones overlap from 13:00 to 14:00 on purpose, so 13:30 lies in both and in the day as
// well.
TEST(PresIntervals, LimitsFollowTheFirstMatchingInterval)
{
    TPresExam exam;
    TPresAnalyseParams &p = exam.AnalyseParams;
    p.DayBegin = Tod(7, 0);
    p.NightBegin = Tod(23, 0);
    // Index 2 is the day limit, 3 the night, 4 and 5 the special intervals. The numbers within a
    // row differ, so a wrong index shows up in the result.
    p.NormalHyperSad = {0, 0, 140, 120, 150, 160};
    p.NormalHyperDad = {0, 0, 90, 80, 95, 96};
    p.NormalHypoSad = {0, 0, 100, 90, 101, 102};
    p.NormalHypoDad = {0, 0, 60, 50, 61, 62};
    p.SpecIntervals[0] = {Tod(12, 0), Tod(14, 0), 0};
    p.SpecIntervals[1] = {Tod(13, 0), Tod(15, 0), 0};
    EXPECT_EQ(exam.GetHyperLimit(apkSad, At(0, 10, 0)), 140);
    EXPECT_EQ(exam.GetHyperLimit(apkSad, At(0, 23, 30)), 120);
    EXPECT_EQ(exam.GetHyperLimit(apkSad, At(0, 13, 30)), 150) << "special interval 1 wins";
    // 14:30 is past the end of the first special interval, so the second one decides, still ahead
    // of the day limit of 140.
    EXPECT_EQ(exam.GetHyperLimit(apkSad, At(0, 14, 30)), 160);
    EXPECT_EQ(exam.GetHyperLimit(apkDad, At(0, 10, 0)), 90);
    EXPECT_EQ(exam.GetHyperLimit(apkHeartRate, At(0, 23, 30)), 80) << "any other param is the DAD row";
    EXPECT_EQ(exam.GetHypoLimit(apkSad, At(0, 23, 30)), 90);
    EXPECT_EQ(exam.GetHypoLimit(apkMean, At(0, 14, 30)), 62);
}

// Mode 0 reads only the Osc values and mode 1 only the Kor values. Mode 2 prefers Osc and falls
// back to Kor when Error is set; mode 3, like the unknown mode 9, prefers Kor and falls back to
// Osc. If the permitted sources have failed, the value is 0.
TEST(PresParams, ValueFollowsAnalysisModeAndCorrections)
{
    struct Case {
        const char *what;
        int mode, error, korError;
        int sad, dad, mean, hr, korSad, korDad, korHr;
        // Offsets take effect only while their correction flag is set. The Kor mean is worked out
        // anew from the corrected pair: 120 + 5 and 80 - 5 give (125 + 150) / 3 = 91. The Osc mean
        // is scaled instead, keeping the measured mean's share of the pulse pressure. With Sad
        // equal to Dad the divisor becomes 1, so 80 + 10 * 2 / 1 = 100.
        int oscCorr, oscSadOff, oscDadOff, korCorr, korSadOff, korDadOff;
        int param, expected;
    } cases[] = {
        {"mode 0 SAD", 0, 0, 0, 130, 85, 100, 70, 120, 80, 66, 0, 0, 0, 0, 0, 0, apkSad, 130},
        {"mode 0 failed", 0, 3, 0, 130, 85, 100, 70, 120, 80, 66, 0, 0, 0, 0, 0, 0, apkSad, 0},
        {"mode 1 SAD", 1, 3, 0, 130, 85, 100, 70, 120, 80, 66, 0, 0, 0, 0, 0, 0, apkSad, 120},
        {"mode 2 osc ok", 2, 0, 0, 130, 85, 100, 70, 120, 80, 66, 0, 0, 0, 0, 0, 0, apkSad, 130},
        {"mode 2 falls back", 2, 5, 0, 130, 85, 100, 70, 120, 80, 66, 0, 0, 0, 0, 0, 0, apkSad, 120},
        {"mode 2 both failed", 2, 5, 20, 130, 85, 100, 70, 120, 80, 66, 0, 0, 0, 0, 0, 0, apkHeartRate, 0},
        {"mode 3 kor ok", 3, 0, 0, 130, 85, 100, 70, 120, 80, 66, 0, 0, 0, 0, 0, 0, apkHeartRate, 66},
        {"mode 3 falls back", 3, 0, 20, 130, 85, 100, 70, 120, 80, 66, 0, 0, 0, 0, 0, 0, apkHeartRate, 70},
        {"mode 9 like 3", 9, 0, 0, 130, 85, 100, 70, 120, 80, 66, 0, 0, 0, 0, 0, 0, apkDad, 80},
        {"kor mean", 1, 0, 0, 0, 0, 0, 0, 120, 80, 66, 0, 0, 0, 0, 0, 0, apkMean, 93},
        {"kor mean corrected", 1, 0, 0, 0, 0, 0, 0, 120, 80, 66, 0, 0, 0, 1, 5, -5, apkMean, 91},
        {"kor SAD corrected", 1, 0, 0, 0, 0, 0, 0, 120, 80, 66, 0, 0, 0, 1, 5, -5, apkSad, 125},
        {"osc mean as measured", 0, 0, 20, 130, 80, 95, 70, 0, 0, 0, 0, 0, 0, 0, 0, 0, apkMean, 95},
        // 90 + round(60 * 15 / 50) = 90 + 18
        {"osc mean corrected", 0, 0, 20, 130, 80, 95, 70, 0, 0, 0, 1, 20, 10, 0, 0, 0, apkMean, 108},
        {"osc mean Sad = Dad", 0, 0, 20, 80, 80, 82, 70, 0, 0, 0, 1, 10, 0, 0, 0, 0, apkMean, 100},
        // Damaged values: INT_MIN / -1 would overflow; the rounded share saturates.
        {"osc mean saturates", 0, 0, 20, 0, 1, INT32_MIN + 1, 70, 0, 0, 0, 1, 1, -1, 0, 0, 0, apkMean, INT32_MAX},
        {"osc correction off keeps SAD", 0, 0, 20, 130, 80, 95, 70, 0, 0, 0, 0, 20, 10, 0, 0, 0, apkSad, 130},
        {"pulse pressure corrected", 0, 0, 20, 130, 80, 95, 70, 0, 0, 0, 1, 20, 10, 0, 0, 0, apkPulsePressure, 60},
        {"double product truncates", 0, 0, 20, 125, 80, 95, 79, 0, 0, 0, 0, 0, 0, 0, 0, 0, apkDoubleProduct, 98},
        {"unknown parameter", 0, 0, 20, 125, 80, 95, 79, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0},
    };
    for (const Case &c : cases) {
        TAdExamRecord r;
        r.Kind = adrMeasurement;
        // The mode belongs to the record and not to its data block, so two records in one exam may
        // use different sources.
        r.AnalyseMode = c.mode;
        TAdDataRecord &d = r.Data;
        d.Error = c.error;
        d.KorError = c.korError;
        d.Sad = c.sad;
        d.Dad = c.dad;
        d.Mean = c.mean;
        d.Hr = c.hr;
        d.KorSad = c.korSad;
        d.KorDad = c.korDad;
        d.KorHr = c.korHr;
        d.OscCorrection = c.oscCorr;
        d.OscSadOffset = c.oscSadOff;
        d.OscDadOffset = c.oscDadOff;
        d.KorCorrection = c.korCorr;
        d.KorSadOffset = c.korSadOff;
        d.KorDadOffset = c.korDadOff;
        // The function is static: mode, errors and offsets come from the record itself, and no
        // exam settings are consulted.
        EXPECT_EQ(TPresExam::GetRecordParam(c.param, &r), c.expected) << c.what;
    }
    EXPECT_EQ(TPresExam::GetRecordParam(apkSad, nullptr), 0);
}

// Successful means measured without an error; analysed also asks that neither the user nor the
// program has excluded the record. The six measurements cover these cases, and the event among
// them shifts list positions against measurement numbers.
TEST(PresAnalysedSet, CountsAndIndexingSeparateSuccessfulFromAnalysed)
{
    TPresExam exam;
    exam.AnalyseParams.DayBegin = Tod(7, 0);
    exam.AnalyseParams.NightBegin = Tod(23, 0);
    auto add = [&](double t, int error, int exclude, int autoEx) {
        auto r = Measurement(t);
        r->Data.Error = error;
        r->ExcludeReason = exclude;
        r->AutoExclusion = autoEx;
        // The list owns its records through unique_ptr, so the new one has to be moved in.
        exam.RecordList.push_back(std::move(r));
    };
    add(At(0, 10, 0), 0, 1, 0);          // m0 excluded by hand
    add(At(0, 11, 0), 0, 0, adxSad);     // m1 rejected automatically
    exam.RecordList.push_back(Event(At(0, 11, 30)));
    add(At(0, 12, 0), 0, 0, 0);          // m2 analysed
    add(At(0, 23, 30), 0, 2, 0);         // m3 functional test: successful, not analysed
    add(At(1, 1, 0), 4, 0, 0);           // m4 failed
    add(At(1, 2, 0), 0, 0, 0);           // m5 analysed, night
    // The entered start equals the first measurement, so the effective times stay at the recorded
    // ones and the ranges below can use the same clock times.
    exam.SetRecordsExamStart(At(0, 10, 0));

    EXPECT_EQ(exam.CountMeasurements(), 6);
    // Only m4 failed; m0, m1 and m3 are excluded but still successful.
    EXPECT_EQ(exam.CountSuccessfulMeasurements(), 5);
    EXPECT_EQ(exam.CountAnalysedMeasurements(), 2);
    int ok = 0, total = 0;
    // The night holds m3, m4 and m5, of which m4 failed.
    exam.CountRecords(aikNight, ok, total);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(ok, 2);
    // The total still counts the excluded m0 and m1; only the first number drops to m2 alone.
    exam.CountAnalysedRecords(aikDay, ok, total);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(ok, 1);
    exam.CountRecords(0, ok, total);
    EXPECT_EQ(total, 0);

    int number = -1;
    // The argument counts analysed records, while number returns the zero-based place among the
    // measurements. m2 sits at list index 3 because of the event, yet its number is 2.
    EXPECT_EQ(exam.GetAnalysedMeasurement(0, number), exam.RecordList[3].get());
    EXPECT_EQ(number, 2);
    EXPECT_EQ(exam.GetAnalysedMeasurement(1, number), exam.RecordList[6].get());
    EXPECT_EQ(number, 5);
    // Past the last analysed record the result is null and number ends at the count of
    // measurements, 6.
    EXPECT_EQ(exam.GetAnalysedMeasurement(2, number), nullptr);
    EXPECT_EQ(number, 6);
    EXPECT_EQ(exam.GetMeasurement(2, number), exam.RecordList[3].get());
    // Here number simply repeats the index asked for, unlike in GetAnalysedMeasurement.
    EXPECT_EQ(exam.GetMeasurement(9, number), nullptr);
    EXPECT_EQ(number, 9);
    // This is an index into RecordList, events included, so it is 3 where the measurement number
    // was 2.
    EXPECT_EQ(exam.FindFirstAnalysedRecord(), 3);
    // Both ends of the range are inclusive: m2 lies exactly on the first and m5 on the second. The
    // next call moves each end just inside them, and m3 and m4 in between do not count.
    EXPECT_EQ(exam.CountAnalysedInRange(At(0, 12, 0), At(1, 2, 0)), 2);
    EXPECT_EQ(exam.CountAnalysedInRange(At(0, 12, 0, 1), At(1, 1, 59)), 0);

    // The old contents must be replaced: appending would give 8 values, not 5.
    std::vector<double> values{1, 2, 3};
    exam.CollectParamValues(apkSad, aikWholeExam, values);
    EXPECT_EQ(values.size(), 5u) << "exclusions do not apply, failures do";

    TPresExam empty;
    EXPECT_EQ(empty.FindFirstAnalysedRecord(), -1);
}

// Records 102 and 103 share a time, so only a stable sort keeps them in this order. Sorting comes
// first, then the exam start, then the day numbers.
TEST(PresPreparation, SortIsStableAndDaysCountCalendarDates)
{
    TPresExam exam;
    exam.RecordList.push_back(Measurement(At(1, 7, 10), 111));
    exam.RecordList.push_back(Event(At(-1, 12, 0)));
    exam.RecordList.push_back(Measurement(At(0, 23, 40), 101));
    exam.RecordList.push_back(Measurement(At(0, 23, 59), 102));
    exam.RecordList.push_back(Measurement(At(0, 23, 59), 103));
    exam.RecordList.push_back(Measurement(At(1, 0, 0), 104));
    exam.SortRecordsByTime();
    // The exam start entered by the user moves everything by 10 days.
    exam.SetRecordsExamStart(At(10, 23, 40));
    exam.NumberRecordDays();

    std::vector<int> sads, days;
    for (const auto &r : exam.RecordList) {
        sads.push_back(r->Data.Sad);
        days.push_back(r->Data.Day);
        // The entered start and the recorded time of the first measurement are stored in every
        // record, the event included. The first measurement is the one at 23:40, although the
        // event is earlier.
        EXPECT_EQ(r->SourceData.ExamBegin, At(10, 23, 40));
        EXPECT_EQ(r->SourceData.FirstMeasurement, At(0, 23, 40));
    }
    EXPECT_EQ(sads, (std::vector<int>{0, 101, 102, 103, 104, 111}));
    // The first measurement's date is day 1. 00:00 is day 2 although only a minute has passed
    // since 23:59, and the event on the date before gets day 0.
    EXPECT_EQ(days, (std::vector<int>{0, 1, 1, 1, 2, 2}));
    // The effective time is the recorded time plus the shift from the first measurement to the
    // entered start, 10 days here.
    EXPECT_DOUBLE_EQ(exam.RecordList[1]->GetEffectiveTime(), At(10, 23, 40));
    // The tolerance, in days, is below a tenth of a millisecond and absorbs the rounding of the
    // shift.
    EXPECT_NEAR(exam.RecordList[5]->GetEffectiveTime(), At(11, 7, 10), 1e-9);

    // Without a measurement the days are still numbered, the first event being on day 1, but there
    // is no exam length to show.
    TPresExam events;
    events.RecordList.push_back(Event(At(0, 9, 0)));
    events.RecordList.push_back(Event(At(1, 9, 0)));
    events.SetRecordsExamStart(At(0, 8, 0));
    events.NumberRecordDays();
    EXPECT_EQ(events.RecordList[0]->Data.Day, 1);
    EXPECT_EQ(events.RecordList[1]->Data.Day, 2);
    EXPECT_EQ(events.GetExamLengthText(), "-");
}

// Whole minutes are counted and one is added, so a single measurement already lasts a minute.
// 23:59:30 holds 1439 full minutes, and 1440 makes exactly one day.
TEST(PresPreparation, ExamLengthCountsWholeSeconds)
{
    struct Case {
        double last; // seconds after the first measurement
        const char *text;
    } cases[] = {
        {0, "00ч 01м"},
        {30, "00ч 01м"},
        {3600, "01ч 01м"},
        {23 * 3600 + 59 * 60 + 30, "01д 00ч 00м"},
        {2 * 86400 + 3 * 3600 + 4 * 60 + 30, "02д 03ч 05м"},
    };
    for (const Case &c : cases) {
        TPresExam exam;
        const double first = At(0, 0, 0);
        exam.RecordList.push_back(Measurement(first));
        // An event nine days later must not lengthen the exam: only measurements count.
        exam.RecordList.push_back(Event(first + 9));
        // The case with 0 keeps a single measurement, which is both first and last.
        if (c.last > 0)
            exam.RecordList.push_back(Measurement(first + c.last / 86400.0));
        exam.SortRecordsByTime();
        // A start of 10:00 makes the exact hour 59.99999 minutes in days.
        exam.SetRecordsExamStart(At(0, 10, 0));
        EXPECT_EQ(exam.GetExamLengthText(), QString::fromUtf8(c.text)) << c.last;
    }
}

TEST(PresPreparation, MarkedWindowAndBodyPosition)
{
    // A mark is a kind and a sample position; kind 1 opens the window and kind 2 closes it. The
    // search ends at the first close, so a close without an opening gives no window even if a
    // complete pair follows.
    struct MarkCase {
        const char *what;
        int rate;
        std::vector<TMarkData> marks;
        // Positions divided by the marks rate give seconds: 300 / 100 = 3.0 and 900 / 100 = 9.0. A
        // rate of zero or below yields 0 and 0.
        double begin, end;
    } marks[] = {
        {"latest opening before first close", 100, {{1, 100}, {1, 300}, {2, 900}, {2, 1200}}, 3.0, 9.0},
        {"close without opening", 100, {{2, 50}, {1, 100}, {2, 400}}, 0, 0},
        {"other kinds passed over", 50, {{7, 10}, {1, 100}, {3, 120}, {2, 200}}, 2.0, 4.0},
        {"no close", 100, {{1, 100}}, 0, 0},
        {"marks rate 0", 0, {{1, 100}, {2, 900}}, 0, 0},
        {"negative marks rate", -100, {{1, 100}, {2, 900}}, 0, 0},
    };
    for (const MarkCase &c : marks) {
        TAdExamRecord r;
        r.Data.MarkRate = c.rate;
        r.Data.Marks = c.marks;
        // Starting at -1 shows that a missing window is written as 0, not left as it was.
        double b = -1, e = -1;
        TPresExam::GetMarkedWindow(r, b, e);
        EXPECT_DOUBLE_EQ(b, c.begin) << c.what;
        EXPECT_DOUBLE_EQ(e, c.end) << c.what;
    }

    // The tilt counts differently on the two sides of X: with Z at 500, +800 turns into position
    // 3, while -800 stays at 8. Equal Y and Z go to the Z code 4, and a vector of zeros ends at 7.
    struct PosCase {
        int meanX, meanY, meanZ; // as the accelerometer reports, mG
        int position;
    } positions[] = {
        {1000, 0, 0, 0},  {800, 0, 500, 3},  {-1000, 0, 0, 8}, {0, 0, 1000, 4},
        {0, 0, -1000, 5}, {0, 1000, 0, 6},   {0, -1000, 0, 7}, {0, 0, 0, 7},
        {930, 0, 367, 0}, {0, 700, 700, 4},  {0, -710, 700, 7}, {-800, 0, 500, 8},
    };
    for (const PosCase &c : positions) {
        // The classifier takes its axes in the order Z, X, Y with the signs reversed, so the
        // reported means have to be turned this way before the call.
        EXPECT_EQ(TPresExam::ClassifyBodyPosition(-c.meanZ, -c.meanX, -c.meanY), c.position)
            << c.meanX << " " << c.meanY << " " << c.meanZ;
    }
    // The same rule as every other caller of the shared function.
    for (const auto &c : BodyPositionCases::kCases)
        EXPECT_EQ(TPresExam::ClassifyBodyPosition(c.A, c.B, c.C), c.Position) << c.What;
}

// The posture changes halfway through the record, so the result shows which samples were averaged.
// The marks give 2.5 to 3.5 s, which at 10 samples a second lies wholly in the second half.
TEST(PresPreparation, AccelMeansUseTheMarkedWindowAndA64BitSum)
{
    TPresExam exam;
    auto r = Measurement(At(0, 10, 0));
    r->Data.AccelRate = 10;
    // Upright for the first 2 s, then lying on the back.
    for (int i = 0; i < 40; ++i) {
        r->Data.AccelX.push_back(i < 20 ? 1000 : 0);
        r->Data.AccelY.push_back(i < 20 ? 0 : 1000);
        r->Data.AccelZ.push_back(0);
    }
    r->Data.MarkRate = 100;
    r->Data.Marks = {{1, 250}, {2, 350}};
    // A record without a Z channel cannot be classified and keeps its position at -1.
    auto noZ = Measurement(At(0, 11, 0));
    noZ->Data.AccelX = {1000};
    noZ->Data.AccelY = {0};
    noZ->Data.AccelRate = 10;
    exam.RecordList.push_back(std::move(r));
    exam.RecordList.push_back(std::move(noZ));
    exam.ClassifyRecordBodyPositions();
    EXPECT_EQ(exam.RecordList[0]->Data.BodyPosition, 6);
    // The position is a derived value: it goes into Data, and the recorded copy stays untouched.
    EXPECT_EQ(exam.RecordList[0]->SourceData.BodyPosition, -1);
    EXPECT_EQ(exam.RecordList[1]->Data.BodyPosition, -1);

    int mx, my, mz;
    TPresExam::GetAccelMeans(*exam.RecordList[0], 0, 3.5, mx, my, mz);
    // Over the whole record 20 of the 40 samples are 1000, hence 500.
    EXPECT_EQ(mx, 500) << "a zero bound means the whole channels";
    // 1.0 s starts at sample 10, so ten samples of 1000 remain among the last thirty.
    TPresExam::GetAccelMeans(*exam.RecordList[0], 1.0, 99.0, mx, my, mz);
    EXPECT_EQ(mx, 333) << "indices clamp to the channel; 10000 / 30 truncates";

    // 70 000 full-scale samples: the sum leaves the 32-bit range.
    TAdExamRecord big;
    // 70000 * 32767 is 2293690000, above the 32-bit maximum of 2147483647.
    big.Data.AccelX.assign(70000, 32767);
    big.Data.AccelY.assign(70000, -32768);
    // The short channel is averaged over its own 3 samples; the length of the others would bring
    // the mean down to 0.
    big.Data.AccelZ.assign(3, 1);
    TPresExam::GetAccelMeans(big, 0, 0, mx, my, mz);
    EXPECT_EQ(mx, 32767);
    EXPECT_EQ(my, -32768);
    EXPECT_EQ(mz, 1);
}

// Offsets are copied into Data even while their correction is switched off, since the flag is only
// looked at when a value is read. The events and the recorded copies stay as they were.
TEST(PresPreparation, CorrectionsAndValidity)
{
    TPresExam exam;
    exam.RecordList.push_back(Measurement(At(0, 10, 0)));
    exam.RecordList.push_back(Event(At(0, 10, 5)));
    exam.AnalyseParams.OscCorrection = 0;
    exam.AnalyseParams.OscSadOffset = 7;
    exam.AnalyseParams.KorCorrection = 1;
    exam.AnalyseParams.KorDadOffset = -3;
    exam.AnalyseParams.DecompressionOffset = 4;
    exam.ApplyControlCorrections();
    const TAdExamRecord &m = *exam.RecordList[0];
    EXPECT_EQ(m.Data.OscSadOffset, 7);
    EXPECT_EQ(m.Data.KorCorrection, 1);
    EXPECT_EQ(m.Data.KorDadOffset, -3);
    EXPECT_EQ(m.SourceData.OscSadOffset, 0);
    EXPECT_EQ(m.SourceData.KorCorrection, 0);
    EXPECT_EQ(exam.RecordList[1]->Data.KorCorrection, 0);

    // One measurement of a validity case. A repeat belongs to the attempt before it, and the
    // attempt counts as valid once one of its tries succeeds; a later failed repeat does not take
    // that back.
    struct Attempt {
        int error, repeated;
        bool event = false;
    };
    // Attempts are counted, not records: a failure with two repeats, the last one good, is 1 of 1.
    // A repeat at the very start opens an attempt of its own, so with the failure after it the
    // result is 1 of 2. An empty list gives 0.0% and no division by zero.
    struct Case {
        const char *what;
        std::vector<Attempt> list;
        const char *text;
    } cases[] = {
        {"ok, repeat ok", {{0, 0}, {0, 1}}, "100.0%"},
        {"failed, failed repeat, ok repeat", {{3, 0}, {3, 1}, {0, 1}}, "100.0%"},
        {"ok, failed", {{0, 0}, {3, 0}}, "50.0%"},
        {"starts with a repeat", {{0, 1}, {3, 0}}, "50.0%"},
        {"ok repeat does not undo", {{0, 0}, {3, 1}}, "100.0%"},
        {"event between", {{3, 0}, {0, 0, true}, {0, 1}}, "100.0%"},
        {"one failed of three", {{0, 0}, {3, 0}, {0, 0}}, "66.7%"},
        {"no measurements", {}, "0.0%"},
    };
    for (const Case &c : cases) {
        TPresExam v;
        int i = 0;
        for (const Attempt &a : c.list) {
            // The running minute gives the records rising times in the order of the case.
            auto r = a.event ? Event(At(0, 10, i)) : Measurement(At(0, 10, i));
            r->Data.Error = a.error;
            r->Data.Repeated = a.repeated;
            v.RecordList.push_back(std::move(r));
            ++i;
        }
        // The percentage uses the user's decimal separator.
        EXPECT_EQ(v.GetValidityText(), QString::fromLatin1(c.text).replace(QLatin1Char('.'), QLocale().decimalPoint()))
            << c.what;
    }
}

// The comparison covers the nine result fields in the loop. Other differences between Data and
// SourceData do not make a record edited.
TEST(PresRecordModel, EditedMeansAResultDiffersFromTheRecordedOne)
{
    TAdExamRecord r;
    r.Kind = adrMeasurement;
    r.Data = Measurement(At(0, 10, 0))->Data;
    r.SourceData = r.Data;
    r.Data.OscCorrection = 1; // corrections and flags are no results
    r.Data.OscSadOffset = 5;
    r.Data.Repeated = 1;
    r.Data.Bell.push_back({});
    EXPECT_FALSE(r.IsEdited());
    // The fields share one type, so a pointer to member lets the same steps run on each of them.
    for (int32_t TAdDataRecord::*field : {&TAdDataRecord::Sad, &TAdDataRecord::Mean, &TAdDataRecord::Dad,
                                           &TAdDataRecord::Hr, &TAdDataRecord::Error, &TAdDataRecord::KorSad,
                                           &TAdDataRecord::KorDad, &TAdDataRecord::KorHr,
                                           &TAdDataRecord::KorError}) {
        r.Data.Changed = true; // the dialog's flag does not decide
        r.Data.*field += 1;
        EXPECT_TRUE(r.IsEdited());
        // Undoing the change also leaves the record equal again, so the next field is tested on
        // its own. Changed is still true at this point and must not matter.
        r.Data.*field -= 1; // edited back to the recorded value
        EXPECT_FALSE(r.IsEdited());
    }
}
