// Means, extremes and dispersion of an exam, checked against values worked out
// by hand or by a plain minute-by-minute reference written here.
#include "bpdata/PresLoad.h"
#include "bpdata/PresStatistics.h"
#include "PresStatsFixture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace PresStatsFixture;

namespace {

// Checks the exam statistics: arithmetic and time-weighted means, extremes, dispersion and the
// minute grid behind the time-weighted values. A test fills the exam in time order, picks a
// parameter, an interval kind or a time range, and compares the results with hand-worked numbers
// or with ReferenceIntegral, which redoes the interpolation from a list of Sample values. That
// list has to mirror the records added to the exam, with minutes counted from the first one.
// AverageMethod decides which mean CalcMean, CalcMeanValue and CalcMeanInRange deliver, and with
// it whether the count means measurements or minute slots.
struct Sample {
    int minute; // minutes after the first sample
    int value;
};

// Time-weighted mean by straight-line interpolation written out per minute;
// `inInterval` gets the minute of day of each slot.
template <class F>
void ReferenceIntegral(const std::vector<Sample> &s, int firstMinuteOfDay, F inInterval, double &mean,
                       int &count)
{
    // Needs a non-empty list sorted by minute and starting at minute 0, because s.back() is read
    // at once and the search below walks forward.
    double sum = 0;
    count = 0;
    // Both ends count, so samples at 0 and 30 give 31 slots; 10080 minutes are the seven days the
    // grid can hold.
    for (int g = 0; g <= s.back().minute && g < 10080; ++g) {
        size_t k = 0;
        // Stops at the segment whose end is at or after g. A slot that falls exactly on a later
        // sample is thus the end of the line leading to it, and a segment of zero length is never
        // divided by.
        while (k + 1 < s.size() && s[k + 1].minute < g)
            ++k;
        double v = s[k].value;
        // Slot 0 sits on the first sample and a lone sample has no next one; both keep the plain
        // value.
        if (g > s[k].minute && k + 1 < s.size())
            v = s[k].value + double(s[k + 1].value - s[k].value) * (g - s[k].minute)
                                 / (s[k + 1].minute - s[k].minute);
        // Filtering comes after the interpolation, so lines still run through minutes outside the
        // interval and enter it at the right height.
        if (!inInterval((firstMinuteOfDay + g) % 1440))
            continue;
        sum += v;
        ++count;
    }
    // With no slot in the interval the mean is 0, as the tested functions report it.
    mean = count ? sum / count : 0;
}

// The night wraps past midnight, hence the "or". 23:00 belongs to the night and 07:00 already to
// the day.
bool NightMinute(int m)
{
    return m >= 23 * 60 || m < 7 * 60;
}

class PresStatistics : public ::testing::Test {
protected:
    // Tests that loop over several exams call Reset again themselves, since this runs once per
    // test.
    void SetUp() override { Reset(exam); }
    TPresExam exam;
};

} // namespace

TEST_F(PresStatistics, NothingAnalysedGivesEmptyResults)
{
    enum Fill { Empty, FailedOnly, ExcludedOnly, RejectedOnly, EventOnly };
    // Each fill leaves the exam with no record that counts, for a different reason.
    for (Fill fill : {Empty, FailedOnly, ExcludedOnly, RejectedOnly, EventOnly}) {
        Reset(exam);
        if (fill == EventOnly)
            AddEvent(exam, At(0, 10, 0));
        else if (fill != Empty) {
            TAdExamRecord *r = AddMeasurement(exam, At(0, 10, 0), 130);
            // This one has failed in each of the three fills that add measurements, so the first
            // record alone decides the reason being tested.
            AddMeasurement(exam, At(0, 11, 0), 140)->Data.Error = 3;
            if (fill == FailedOnly)
                r->Data.Error = 1;
            if (fill == ExcludedOnly)
                r->ExcludeReason = 2;
            if (fill == RejectedOnly)
                r->AutoExclusion = adxAdaptation;
        }
        // Method 0 is the arithmetic mean and 1 the time-weighted one; both have to cope with
        // nothing to average.
        for (int method : {0, 1}) {
            exam.AnalyseParams.AverageMethod = method;
            // Starting from -1 shows that the function writes its outputs even when it finds
            // nothing.
            int mean = -1, count = -1;
            CalcMean(exam, apkSad, aikWholeExam, mean, count);
            EXPECT_EQ(mean, 0) << fill;
            EXPECT_EQ(count, 0) << fill;
            CalcMeanInRange(exam, apkSad, At(0, 0, 0), At(1, 0, 0), mean, count);
            EXPECT_EQ(count, 0) << fill;
        }
        // A non-null marker that is never dereferenced; the search has to overwrite it with
        // nullptr to pass.
        TAdExamRecord *rec = reinterpret_cast<TAdExamRecord *>(1);
        FindMaxRecord(exam, apkSad, aikWholeExam, rec);
        EXPECT_EQ(rec, nullptr);
        rec = reinterpret_cast<TAdExamRecord *>(1);
        FindMinRecordInRange(exam, apkSad, At(0, 0, 0), At(1, 0, 0), rec);
        EXPECT_EQ(rec, nullptr);
        int sd = -1;
        bool ok = true;
        // Without data the function reports false and also sets the result to 0, so a caller does
        // not keep an old number.
        CalcStdDev(exam, apkSad, aikWholeExam, 0, sd, ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(sd, 0);
        ok = true;
        CalcSuccessiveVar(exam, apkSad, aikWholeExam, sd, ok);
        EXPECT_FALSE(ok);
    }
}

TEST_F(PresStatistics, SingleAndTwoMeasurements)
{
    AddMeasurement(exam, At(0, 10, 0), 120);
    double mean = 0;
    int count = 0;
    CalcArithmeticMean(exam, apkSad, aikWholeExam, mean, count);
    EXPECT_EQ(mean, 120);
    EXPECT_EQ(count, 1);
    // A single measurement has no line to follow and still fills one slot.
    CalcIntegralMean(exam, apkSad, aikWholeExam, mean, count);
    EXPECT_EQ(mean, 120);
    EXPECT_EQ(count, 1);
    int sd = -1;
    bool ok = true;
    // The divisor is n - 1, which is 0 for one measurement, so no deviation can be given.
    CalcStdDev(exam, apkSad, aikWholeExam, 120, sd, ok);
    EXPECT_FALSE(ok);

    // 150 half an hour later: slots 0..30 hold 120, 121, ... 150.
    AddMeasurement(exam, At(0, 10, 30), 150);
    // The caller supplies the grid at full size and zeroed; the zero in slot 31 below shows that
    // nothing is written past the last slot.
    std::vector<double> grid(PresMinuteGridSize, 0.0);
    int last = -1;
    ResampleToMinutes(exam, apkSad, exam.FindFirstAnalysedRecord(), grid, last);
    ASSERT_EQ(last, 30);
    for (int g = 0; g <= 30; ++g)
        EXPECT_NEAR(grid[size_t(g)], 120 + g, 1e-9) << g;
    EXPECT_EQ(grid[31], 0);
    CalcIntegralMean(exam, apkSad, aikWholeExam, mean, count);
    EXPECT_NEAR(mean, 135, 1e-9);
    // The time-weighted count is in slots, 0 to 30, while the arithmetic count below is in
    // measurements.
    EXPECT_EQ(count, 31);
    CalcArithmeticMean(exam, apkSad, aikWholeExam, mean, count);
    EXPECT_EQ(mean, 135);
    EXPECT_EQ(count, 2);
}

TEST_F(PresStatistics, ExcludedRejectedFailedAndEventsStayOut)
{
    AddMeasurement(exam, At(0, 10, 0), 120);
    // The values 250, 300 and 10 are far from the others, so letting any one of them in would
    // shift the mean and an extreme.
    AddMeasurement(exam, At(0, 10, 5), 250)->ExcludeReason = 1;
    AddEvent(exam, At(0, 10, 8));
    AddMeasurement(exam, At(0, 10, 10), 300)->AutoExclusion = adxSad;
    AddMeasurement(exam, At(0, 10, 20), 10)->Data.Error = 7;
    AddMeasurement(exam, At(0, 10, 30), 150);
    for (int method : {0, 1}) {
        exam.AnalyseParams.AverageMethod = method;
        double mean = 0;
        int count = 0;
        CalcMeanValue(exam, apkSad, aikWholeExam, mean, count);
        EXPECT_NEAR(mean, 135, 1e-9);
        // The time-weighted line runs straight from 10:00 to 10:30 across the skipped records,
        // giving 31 slots around the same mean of 135.
        EXPECT_EQ(count, method == 0 ? 2 : 31);
    }
    TAdExamRecord *max = nullptr, *min = nullptr;
    FindMaxRecord(exam, apkSad, aikWholeExam, max);
    FindMinRecord(exam, apkSad, aikWholeExam, min);
    EXPECT_EQ(max, exam.RecordList.back().get());
    EXPECT_EQ(min, exam.RecordList.front().get());
}

TEST_F(PresStatistics, DayAndNightAcrossMidnight)
{
    // Day from 07:00, night from 23:00. Lines cross 23:00, midnight and 07:00.
    const std::vector<Sample> s = {{0, 130}, {60, 160}, {150, 100}, {480, 90}, {540, 120}, {900, 140}};
    // The list starts at 22:30, so minute 150 is 01:00 of the next day, 480 is 06:30 and 540 is
    // 07:30.
    for (const Sample &x : s)
        AddMeasurement(exam, At(0, 22, 30) + x.minute / 1440.0, x.value);

    struct Case {
        int kind;
        double arithmetic;
        int arithmeticCount;
    };
    // night: 23:30 160, 01:00 100, 06:30 90; day: 22:30 130, 07:30 120, 13:30 140
    const Case cases[] = {
        {aikWholeExam, (130 + 160 + 100 + 90 + 120 + 140) / 6.0, 6},
        {aikNight, (160 + 100 + 90) / 3.0, 3},
        {aikDay, (130 + 120 + 140) / 3.0, 3},
        {aikSpec1, 0, 0}, // switched off
        {0, 0, 0},        // unknown kind selects nothing
    };
    for (const Case &c : cases) {
        double mean = -1;
        int count = -1;
        CalcArithmeticMean(exam, apkSad, c.kind, mean, count);
        EXPECT_NEAR(mean, c.arithmetic, 1e-9) << c.kind;
        EXPECT_EQ(count, c.arithmeticCount) << c.kind;

        double ref = 0;
        int refCount = 0;
        // The start is passed as a minute of day, 1350. Slot 30 is then 23:00, the first night
        // minute, with 145 on the line from 130 to 160, and slot 510 is 07:00, the first day
        // minute, with 105.
        ReferenceIntegral(s, 22 * 60 + 30, [&](int m) {
            switch (c.kind) {
            case aikWholeExam: return true;
            case aikNight: return NightMinute(m);
            case aikDay: return !NightMinute(m);
            default: return false;
            }
        }, ref, refCount);
        CalcIntegralMean(exam, apkSad, c.kind, mean, count);
        EXPECT_NEAR(mean, ref, 1e-6) << c.kind;
        // The night holds slots 30 to 509, which is 480, and the day the remaining 421 of 901.
        EXPECT_EQ(count, refCount) << c.kind;
    }

    // An exam measured only at night has an empty day.
    Reset(exam);
    AddMeasurement(exam, At(0, 23, 30), 120);
    AddMeasurement(exam, At(1, 1, 0), 110);
    for (int method : {0, 1}) {
        exam.AnalyseParams.AverageMethod = method;
        int mean = -1, count = -1;
        CalcMean(exam, apkSad, aikDay, mean, count);
        EXPECT_EQ(mean, 0);
        EXPECT_EQ(count, 0);
        CalcMean(exam, apkSad, aikNight, mean, count);
        EXPECT_EQ(mean, 115);
        // 23:30 to 01:00 is 90 minutes, so 91 slots with both ends; the line from 120 to 110 has
        // the same mean of 115 as the two values.
        EXPECT_EQ(count, method == 0 ? 2 : 91);
    }
}

TEST_F(PresStatistics, MeanRoundsHalfAwayFromZero)
{
    struct Case {
        int below, above, nBelow, nAbove;
        int expected;
    };
    // 50 x 120 + 50 x 121 = 120.5; 51 x 120 + 49 x 121 = 120.49
    const Case cases[] = {{120, 121, 50, 50, 121}, {120, 121, 51, 49, 120}, {0, 1, 1, 1, 1}};
    // The last row averages 0 and 1 to 0.5, which has to become 1; rounding halves to even would
    // give 0.
    for (const Case &c : cases) {
        Reset(exam);
        int minute = 0;
        // The minute counter runs on into the second loop, so the records stay in time order and
        // no two share a minute.
        for (int i = 0; i < c.nBelow; ++i)
            AddMeasurement(exam, At(0, 8, 0) + (minute++) / 1440.0, c.below, 0, 70, 0);
        for (int i = 0; i < c.nAbove; ++i)
            AddMeasurement(exam, At(0, 8, 0) + (minute++) / 1440.0, c.above, 0, 70, 0);
        int mean = 0, count = 0;
        CalcMean(exam, apkSad, aikWholeExam, mean, count);
        EXPECT_EQ(mean, c.expected);
        EXPECT_EQ(count, c.nBelow + c.nAbove);
    }
}

TEST_F(PresStatistics, TimeRangesCompareWholeMinutes)
{
    AddMeasurement(exam, At(0, 9, 0), 100);
    AddMeasurement(exam, At(0, 10, 0, 20), 120); // minute 10:00
    AddMeasurement(exam, At(0, 10, 0, 40), 140); // rounds to 10:01
    struct Case {
        double t1, t2;
        double mean;
        int count;
    };
    // The first row ends at 10:00 and takes just the record of 10:00:20. One more minute admits
    // 10:00:40 as well, giving (120 + 140) / 2 = 130.
    const Case cases[] = {
        {At(0, 9, 30), At(0, 10, 0), 120, 1},
        {At(0, 9, 30), At(0, 10, 1), 130, 2},
        {At(0, 9, 0), At(0, 9, 0), 100, 1}, // both ends included
        {At(0, 11, 0), At(0, 12, 0), 0, 0},
    };
    for (const Case &c : cases) {
        double mean = -1;
        int count = -1;
        CalcArithmeticMeanInRange(exam, apkSad, c.t1, c.t2, mean, count);
        EXPECT_EQ(mean, c.mean);
        EXPECT_EQ(count, c.count);
    }
    // Time-weighted over 09:30..09:40: slots 30..40 of the line 100 -> 120
    // over 60 minutes, 100 + g / 3.
    double mean = 0;
    int count = 0;
    CalcIntegralMeanInRange(exam, apkSad, At(0, 9, 30), At(0, 9, 40), mean, count);
    EXPECT_EQ(count, 11);
    // The slots are evenly spaced on one line, so their mean is the value of the middle slot, 35:
    // about 111.67, which CalcMeanInRange rounds to 112.
    EXPECT_NEAR(mean, 100 + 35 / 3.0, 1e-9);
    exam.AnalyseParams.AverageMethod = 1;
    int rounded = 0;
    CalcMeanInRange(exam, apkSad, At(0, 9, 30), At(0, 9, 40), rounded, count);
    EXPECT_EQ(rounded, 112);

    // Extremes in a range compare TDateTime values, ends included.
    TAdExamRecord *rec = nullptr;
    // The end is exactly the second record's time, so the 140 at 10:00:40 stays out, although
    // whole-minute comparison would put it just one minute later.
    FindMaxRecordInRange(exam, apkSad, At(0, 9, 0), At(0, 10, 0, 20), rec);
    EXPECT_EQ(rec, exam.RecordList[1].get());
    // The range starts on one record and ends on the other, and the smaller value, 120, sits right
    // on the lower end.
    FindMinRecordInRange(exam, apkSad, At(0, 10, 0, 20), At(0, 10, 0, 40), rec);
    EXPECT_EQ(rec, exam.RecordList[1].get());

    // Slots of a curve that starts at 10:00:40 are the whole minutes 10:01,
    // 10:02, ...: a range of 10:05..10:07 takes slots 4 to 6 (104, 105, 106).
    Reset(exam);
    AddMeasurement(exam, At(0, 10, 0, 40), 100);
    AddMeasurement(exam, At(0, 10, 10, 40), 110);
    CalcIntegralMeanInRange(exam, apkSad, At(0, 10, 5), At(0, 10, 7), mean, count);
    EXPECT_EQ(count, 3);
    EXPECT_NEAR(mean, 105, 1e-9);
}

TEST_F(PresStatistics, GridCoversSevenDaysOnly)
{
    // minutes 0, 10070, 10100, 10200 after the first measurement
    const int minutes[] = {0, 10070, 10100, 10200};
    const int values[] = {100, 100, 130, 500};
    // The last two records lie beyond the grid. The one at 10100 still shapes its end, because the
    // line toward it begins at 10070; the 500 must not show up at all.
    for (int i = 0; i < 4; ++i)
        AddMeasurement(exam, At(0, 8, 0) + minutes[i] / 1440.0, values[i]);
    std::vector<double> grid(PresMinuteGridSize, 0.0);
    int last = -1;
    ResampleToMinutes(exam, apkSad, 0, grid, last);
    // Slots count from 0, so the last of 10080 is 10079.
    EXPECT_EQ(last, 10079);
    EXPECT_NEAR(grid[10070], 100, 1e-6);
    // From 100 to 130 in 30 minutes is 1 per minute, and slot 10079 is nine minutes along that
    // line.
    EXPECT_NEAR(grid[10079], 109, 1e-6);

    double mean = 0;
    int count = 0;
    CalcIntegralMean(exam, apkSad, aikWholeExam, mean, count);
    EXPECT_EQ(count, 10080);
    // Slots 0 to 10070 make 10071 values of 100; the nine after them complete the 10080.
    EXPECT_NEAR(mean, (10071 * 100.0 + 945) / 10080, 1e-9); // 101 + ... + 109 = 945
    // The seven-day limit belongs to the grid, so the arithmetic mean uses all four values: 830 /
    // 4 = 207.5.
    CalcArithmeticMean(exam, apkSad, aikWholeExam, mean, count);
    EXPECT_EQ(mean, 207.5);
    EXPECT_EQ(count, 4);
}

TEST_F(PresStatistics, SameMinuteKeepsFirstValue)
{
    AddMeasurement(exam, At(0, 8, 0), 100);
    AddMeasurement(exam, At(0, 8, 0, 10), 200); // same whole minute: nothing written
    AddMeasurement(exam, At(0, 8, 10), 100);    // the next line starts from 200
    std::vector<double> grid(PresMinuteGridSize, 0.0);
    int last = -1;
    ResampleToMinutes(exam, apkSad, 0, grid, last);
    EXPECT_EQ(last, 10);
    EXPECT_EQ(grid[0], 100);
    // The line falls from 200 to 100 over ten slots, 10 per slot, so slot 1 holds 190 although
    // slot 0 shows 100.
    EXPECT_NEAR(grid[1], 190, 1e-9);
    EXPECT_NEAR(grid[10], 100, 1e-9);
}

TEST_F(PresStatistics, ExtremesTakeTheEarliestOfATie)
{
    AddMeasurement(exam, At(0, 8, 0), 140);
    AddMeasurement(exam, At(0, 9, 0), 120);
    AddMeasurement(exam, At(0, 10, 0), 140);
    AddMeasurement(exam, At(0, 11, 0), 120);
    // The highest value is at night, so the day search must pass over it while the whole-exam
    // search must find it.
    AddMeasurement(exam, At(0, 23, 30), 150); // night
    TAdExamRecord *rec = nullptr;
    FindMaxRecord(exam, apkSad, aikDay, rec);
    EXPECT_EQ(rec, exam.RecordList[0].get());
    FindMinRecord(exam, apkSad, aikDay, rec);
    EXPECT_EQ(rec, exam.RecordList[1].get());
    FindMaxRecord(exam, apkSad, aikWholeExam, rec);
    EXPECT_EQ(rec, exam.RecordList[4].get());
    // With one record in the night, the minimum is the same record as the maximum.
    FindMinRecord(exam, apkSad, aikNight, rec);
    EXPECT_EQ(rec, exam.RecordList[4].get());
}

TEST_F(PresStatistics, DispersionDivisors)
{
    struct Case {
        std::vector<int> values;
        bool sdOk;
        int sd; // around the arithmetic mean, divisor n - 1
        bool varOk;
        int var; // successive differences, divisor k - 2
    };
    // Here k is the number of differences, one less than the number of values. Three values give k
    // = 2 and a divisor of 0, hence no result, so four values are the fewest that work.
    const Case cases[] = {
        {{120, 130, 140}, true, 10, false, 0},
        {{120, 130, 120, 130}, true, 6, true, 17},  // sqrt(100/3) = 5.77; sqrt(300) = 17.3
        {{100, 130, 100, 130, 100}, true, 16, true, 42}, // sqrt(1080/4) = 16.4; sqrt(3600/2) = 42.4
        {{120}, false, 0, false, 0},
    };
    for (const Case &c : cases) {
        Reset(exam);
        double sum = 0;
        for (size_t i = 0; i < c.values.size(); ++i) {
            AddMeasurement(exam, At(0, 9, 0) + i * 10 / 1440.0, c.values[i]);
            sum += c.values[i];
        }
        int sd = -1, var = -1;
        bool ok = false;
        // The mean is passed in by the caller and unrounded: for the third row it is 112, and the
        // squares add up to 3 x 144 + 2 x 324 = 1080.
        CalcStdDev(exam, apkSad, aikWholeExam, sum / c.values.size(), sd, ok);
        EXPECT_EQ(ok, c.sdOk);
        EXPECT_EQ(sd, c.sd);
        CalcSuccessiveVar(exam, apkSad, aikWholeExam, var, ok);
        EXPECT_EQ(ok, c.varOk);
        EXPECT_EQ(var, c.var);
    }

    // Night differences run across the day between two nights: 10, 20, -10.
    Reset(exam);
    AddMeasurement(exam, At(0, 23, 30), 100);
    AddMeasurement(exam, At(1, 2, 0), 110);
    AddMeasurement(exam, At(1, 12, 0), 200);
    // The day value of 200 drops out before differences are taken, so this 130 is compared with
    // the 110 of the night before.
    AddMeasurement(exam, At(1, 23, 30), 130);
    AddMeasurement(exam, At(2, 3, 0), 120);
    int var = 0;
    bool ok = false;
    CalcSuccessiveVar(exam, apkSad, aikNight, var, ok);
    EXPECT_TRUE(ok);
    // Four night values give three differences with squares 100 + 400 + 100, and the divisor is 3
    // - 2 = 1.
    EXPECT_EQ(var, 24); // sqrt(600 / 1) = 24.49
}

TEST_F(PresStatistics, DamagedCardValuesStayBounded)
{
    // Values at the ends of the int range: the deviation (3.0e9) does not fit
    // an int and saturates instead of wrapping.
    AddMeasurement(exam, At(0, 9, 0), INT_MAX, 0, 70, 0);
    AddMeasurement(exam, At(0, 9, 10), INT_MIN, 0, 70, 0);
    int sd = 0;
    bool ok = false;
    // Each value is about 2147483647.5 from this mean. Two such squares over a divisor of 1 give a
    // root of about 3.04e9, beyond INT_MAX.
    CalcStdDev(exam, apkSad, aikWholeExam, -0.5, sd, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sd, INT_MAX);

    // A record dated thousands of years on: the grid stops after seven days.
    Reset(exam);
    AddMeasurement(exam, At(0, 9, 0), 100);
    AddMeasurement(exam, At(0, 9, 0) + 2.9e6, 200);
    double mean = 0;
    int count = 0;
    CalcIntegralMean(exam, apkSad, aikWholeExam, mean, count);
    EXPECT_EQ(count, PresMinuteGridSize);
    // The line climbs 100 over about 4.2e9 minutes, so seven days along it the value has barely
    // left 100.
    EXPECT_NEAR(mean, 100, 0.01);
    // 3e6 days are 4.32e9 minutes, more than a 32-bit int can hold, and both records still have to
    // be found in the range.
    CalcArithmeticMeanInRange(exam, apkSad, At(0, 0, 0), At(0, 0, 0) + 3e6, mean, count);
    EXPECT_EQ(count, 2);
}

// Three days measured 07:00 to 21:40 and no night: the minutes of the night
// hold only the line drawn from 21:40 to 07:00, so the night (and a special
// interval inside it) has no time-weighted mean and no load minute. A night
// with one measurement keeps every interpolated minute.
TEST_F(PresStatistics, AnIntervalWithoutAMeasurementHasNoTimeWeightedValues)
{
    exam.AnalyseParams.AverageMethod = 1;
    // This interval lies wholly inside the night, so it has no measurement of its own either.
    exam.AnalyseParams.SpecIntervals[0] = {TimeOfDay(1, 0), TimeOfDay(5, 0), 30};
    exam.AnalyseParams.NormalHyperSad = {0, 0, 140, 120, 120, 120};
    std::vector<Sample> samples;
    for (int day = 0; day < 3; ++day)
        for (int m = 7 * 60; m <= 21 * 60 + 40; m += 20) {
            // Values run through 130 to 136, so neighbouring lines have slopes and a slot placed
            // wrongly would change the mean.
            const int sad = 130 + (m / 20) % 7;
            AddMeasurement(exam, At(day, m / 60, m % 60), sad);
            // Sample minutes count from 07:00 of the first day, the time of the first measurement.
            samples.push_back({day * 1440 + m - 7 * 60, sad});
        }
    // The load indices are checked together with the mean because they too must ignore minutes
    // that were merely drawn across an unmeasured interval.
    for (const int kind : {int(aikNight), int(aikSpec1)}) {
        int mean = -1, count = -1;
        CalcMean(exam, apkSad, kind, mean, count);
        EXPECT_EQ(mean, 0) << kind;
        EXPECT_EQ(count, 0) << kind;
        double percent = -1, area = -1;
        int minutes = -1;
        CalcTimeIndexHyper(exam, apkSad, kind, percent, minutes);
        EXPECT_EQ(minutes, 0) << kind;
        CalcAreaIndexHyper(exam, apkSad, kind, area, minutes);
        EXPECT_EQ(minutes, 0) << kind;
    }
    // The day keeps its minutes, those up to 23:00 drawn toward the next
    // morning included.
    double ref = 0, mean = 0;
    int refCount = 0, count = 0;
    // The reference knows nothing of the rule about unmeasured intervals, so it can be compared
    // for the day, which has measurements.
    ReferenceIntegral(samples, 7 * 60, [](int m) { return !NightMinute(m); }, ref, refCount);
    CalcIntegralMean(exam, apkSad, aikDay, mean, count);
    EXPECT_EQ(count, refCount);
    EXPECT_NEAR(mean, ref, 1e-6);

    // One measurement at 03:00 of the first night brings back every minute
    // of every night, each on its line.
    AddMeasurement(exam, At(1, 3, 0), 120);
    // The new record was added after those of later days; the calculations follow the list in time
    // order, so it has to be sorted first.
    exam.SortRecordsByTime();
    // 03:00 of the second calendar day is minute 1200 when counted from 07:00 of the first.
    samples.push_back({1440 + 3 * 60 - 7 * 60, 120});
    // ReferenceIntegral searches forward and needs the same order.
    std::sort(samples.begin(), samples.end(), [](const Sample &a, const Sample &b) { return a.minute < b.minute; });
    ReferenceIntegral(samples, 7 * 60, NightMinute, ref, refCount);
    CalcIntegralMean(exam, apkSad, aikNight, mean, count);
    EXPECT_EQ(count, refCount);
    // Three days enclose two full nights of 480 minutes. The second has no measurement of its own
    // and counts all the same, since the rule looks at the interval over the whole exam.
    EXPECT_EQ(count, 2 * 8 * 60);
    EXPECT_NEAR(mean, ref, 1e-6);
}
