// What the trend charts show, as numbers: curves, marks, axis ranges, the
// limit step lines and the day marks.
#include "bpview/PresTrendData.h"

#include "PresStatsFixture.h"

#include <gtest/gtest.h>

using PresStatsFixture::AddEvent;
using PresStatsFixture::AddMeasurement;
using PresStatsFixture::At;
using PresStatsFixture::TimeOfDay;

namespace {

// Each test starts from a reset exam without records and adds what it needs; the data is built
// without any widget.
class PresTrendDataTest : public ::testing::Test {
protected:
    void SetUp() override { PresStatsFixture::Reset(exam); }
    TPresExam exam;
};

} // namespace

TEST(PresTrendAxis, PressureAxisTopIsTheNextTenAboveThePlusTen)
{
    // Pairs of largest value and axis top: add 10, then round up to a multiple of ten. 170 gives
    // 180 exactly, while 171 gives 181 and so 190.
    const int cases[][2] = {{170, 180}, {171, 190}, {250, 260}, {169, 180}, {0, 10}};
    for (const auto &c : cases)
        EXPECT_EQ(TrendPressureAxisTop(c[0]), c[1]) << c[0];
}

TEST_F(PresTrendDataTest, EmptyExamKeepsTheStartRanges)
{
    const TPresTrendData d = BuildTrendData(exam);
    EXPECT_TRUE(d.Sad.empty() && d.Hr.empty() && d.Bad.empty() && d.SadHyper.empty() && d.DayMarks.empty());
    EXPECT_EQ(d.ExamMin, 0);
    EXPECT_EQ(d.ExamMax, 180);
    EXPECT_EQ(d.HrMin, 30);
    EXPECT_EQ(d.HrMax, 120);
    // Times are in days, so the empty axis runs from 8:00 to 12:00.
    EXPECT_DOUBLE_EQ(d.TimeMin, 1.0 / 3);
    EXPECT_DOUBLE_EQ(d.TimeMax, 0.5);
}

TEST_F(PresTrendDataTest, OnlyAnalysedMeasurementsReachTheCurves)
{
    // The one measurement that should reach the curves. The next four records each stay out for a
    // different reason: failure, exclusion by hand, automatic exclusion, and not being a
    // measurement.
    AddMeasurement(exam, At(0, 10, 0), 130, 85, 72, 100);
    AddMeasurement(exam, At(0, 10, 30), 150, 90, 80)->Data.Error = 3;   // failed
    AddMeasurement(exam, At(0, 11, 0), 140, 90, 80)->ExcludeReason = 1; // excluded by hand
    AddMeasurement(exam, At(0, 11, 30), 300, 90, 80)->AutoExclusion = adxSad;
    AddEvent(exam, At(0, 12, 0));
    const TPresTrendData d = BuildTrendData(exam);
    ASSERT_EQ(d.Sad.size(), 1u);
    EXPECT_EQ(d.Sad[0].Y, 130);
    EXPECT_EQ(d.Mean[0].Y, 100);
    EXPECT_EQ(d.Dad[0].Y, 85);
    EXPECT_EQ(d.Hr[0].Y, 72);
    // The link is the vertical line of one measurement, from DAD up to SAD at the same time.
    ASSERT_EQ(d.Link.size(), 1u);
    EXPECT_EQ(d.Link[0].Y0, 85);
    EXPECT_EQ(d.Link[0].Y1, 130);
    EXPECT_EQ(d.Link[0].X0, d.Link[0].X1);
    ASSERT_EQ(d.Bad.size(), 1u);
    EXPECT_DOUBLE_EQ(d.Bad[0].X, At(0, 10, 30));
    EXPECT_EQ(d.Bad[0].Y, 5);
    // The two excluded measurements, by hand and automatic, land here; the failed one is in Bad
    // instead.
    ASSERT_EQ(d.Drop.size(), 2u);
    // The excluded 300 does not widen the pressure axis.
    EXPECT_EQ(d.ExamMax, 180);
}

TEST_F(PresTrendDataTest, RecordsWithoutAnalysedMeasurementsStillScaleToTheLimits)
{
    AddMeasurement(exam, At(0, 10, 0), 130, 85)->Data.Error = 1;
    // The limit alone sets the axis: 175 + 10 = 185, rounded up to 190. Without it the top would
    // stay at 180.
    exam.AnalyseParams.NormalHyperSad.Day = 175;
    const TPresTrendData d = BuildTrendData(exam);
    EXPECT_TRUE(d.Sad.empty());
    EXPECT_EQ(d.Bad.size(), 1u);
    EXPECT_EQ(d.ExamMax, 190);
    EXPECT_EQ(d.HrMin, 30);
    EXPECT_EQ(d.HrMax, 120);
}

TEST_F(PresTrendDataTest, HeartRateAxisCoversAtLeast30To120)
{
    // A margin of 10 is kept around the data, but the range does not shrink below 30 to 120. So 35
    // and 130 give 25 and 140, while 45 and 95 stay inside the default.
    const struct {
        int lo, hi;
        double axisLo, axisHi;
    } cases[] = {{45, 95, 30, 120}, {35, 130, 25, 140}, {75, 75, 30, 120}};
    for (const auto &c : cases) {
        // Without the reset, records of earlier cases would widen the range.
        PresStatsFixture::Reset(exam);
        AddMeasurement(exam, At(0, 10, 0), 120, 80, c.hi);
        AddMeasurement(exam, At(0, 11, 0), 120, 80, c.lo);
        const TPresTrendData d = BuildTrendData(exam);
        EXPECT_EQ(d.HrMin, c.axisLo) << c.lo;
        EXPECT_EQ(d.HrMax, c.axisHi) << c.hi;
    }
}

TEST_F(PresTrendDataTest, TimeMarginIsTwoPercentAtMostHalfAnHour)
{
    // Two percent of 10 h is 12 min and of 25 h exactly 30 min; for 30 h it would be 36 min, so
    // the cap applies.
    const struct {
        int hours;
        double marginMinutes;
    } cases[] = {{10, 12}, {25, 30}, {30, 30}};
    for (const auto &c : cases) {
        PresStatsFixture::Reset(exam);
        AddMeasurement(exam, At(0, 8, 0), 120, 80);
        AddMeasurement(exam, At(0, 8, 0) + c.hours / 24.0, 120, 80);
        const TPresTrendData d = BuildTrendData(exam);
        // Times are day fractions, so 1440 turns the difference into minutes; the tolerance
        // absorbs floating-point error.
        EXPECT_NEAR((At(0, 8, 0) - d.TimeMin) * 1440, c.marginMinutes, 1e-6) << c.hours;
        EXPECT_NEAR((d.TimeMax - At(0, 8, 0) - c.hours / 24.0) * 1440, c.marginMinutes, 1e-6) << c.hours;
    }
}

TEST_F(PresTrendDataTest, LimitLineStepsOnTheNightAndDayMinutes)
{
    exam.AnalyseParams.NightBegin = TimeOfDay(22, 0);
    exam.AnalyseParams.DayBegin = TimeOfDay(7, 0);
    const TPresLimits limits{0, 0, 140, 120, 0, 0};
    // Points are minute of day and limit. 7:00 is 420 and 22:00 is 1320, and each change has two
    // points on the same minute, which draws a vertical step. The line closes at 1439, the last
    // minute of the day.
    const std::vector<std::pair<int, int>> expected = {{0, 120},    {420, 120}, {420, 140},
                                                       {1320, 140}, {1320, 120}, {1439, 120}};
    EXPECT_EQ(TrendLimitBreakPoints(exam.AnalyseParams, limits), expected);

    // Special interval 1 wins over 2 where they overlap; begin == end is off.
    exam.AnalyseParams.SpecIntervals[0] = {TimeOfDay(10, 0), TimeOfDay(11, 0), 0};
    exam.AnalyseParams.SpecIntervals[1] = {TimeOfDay(10, 30), TimeOfDay(12, 0), 0};
    const TPresLimits spec{0, 0, 140, 120, 150, 160};
    const auto points = TrendLimitBreakPoints(exam.AnalyseParams, spec);
    // Takes the last break point at or before the minute. This relies on the points being ordered
    // by minute, and where two share a minute the later one wins.
    auto valueAt = [&](int minute) {
        int v = points.front().second;
        for (const auto &[m, value] : points)
            if (m <= minute)
                v = value;
        return v;
    };
    EXPECT_EQ(valueAt(599), 140);
    EXPECT_EQ(valueAt(600), 150);
    // Minute 640 is 10:40, inside both intervals, so the first one's 150 applies.
    EXPECT_EQ(valueAt(640), 150);
    EXPECT_EQ(valueAt(661), 160);
    // The end minute still belongs to the interval: 12:00 gives 160 and 12:01 is back to the day
    // limit.
    EXPECT_EQ(valueAt(720), 160);
    EXPECT_EQ(valueAt(721), 140);
    exam.AnalyseParams.SpecIntervals[0] = {TimeOfDay(10, 0), TimeOfDay(10, 0), 0};
    exam.AnalyseParams.SpecIntervals[1] = {TimeOfDay(10, 0), TimeOfDay(10, 0), 0};
    EXPECT_EQ(TrendLimitBreakPoints(exam.AnalyseParams, spec), expected);
}

TEST_F(PresTrendDataTest, LimitLineCoversTheDayBeforeAndAfterTheRange)
{
    const TPresLimits limits{0, 0, 140, 120, 0, 0};
    std::vector<TTrendPoint> points;
    // The range touches two days; with one more on either side the line covers four, from midnight
    // before to 23:59 after.
    const double from = At(0, 10, 0), to = At(1, 20, 0);
    AppendTrendLimitLine(points, exam.AnalyseParams, limits, from, to);
    const size_t perDay = TrendLimitBreakPoints(exam.AnalyseParams, limits).size();
    ASSERT_EQ(points.size(), 4 * perDay);
    EXPECT_DOUBLE_EQ(points.front().X, std::floor(from) - 1);
    EXPECT_DOUBLE_EQ(points.back().X, std::floor(to) + 1 + 1439.0 / 1440);
}

TEST_F(PresTrendDataTest, DayMarksFallEveryFull24HoursAfterTheFirstMeasurement)
{
    // The event comes before the first measurement, so it shifts the start of the time axis but
    // not the day marks, which count from 9:40.
    AddEvent(exam, At(0, 9, 0));
    AddMeasurement(exam, At(0, 9, 40), 120, 80);
    // 50 hours hold two full days, so marks fall at 24 and 48 hours.
    AddMeasurement(exam, At(0, 9, 40) + 50.0 / 24, 120, 80);
    const TPresTrendData d = BuildTrendData(exam);
    ASSERT_EQ(d.DayMarks.size(), 2u);
    EXPECT_DOUBLE_EQ(d.DayMarks[0], At(1, 9, 40));
    EXPECT_DOUBLE_EQ(d.DayMarks[1], At(2, 9, 40));
    // The time axis starts at the event, record 0.
    EXPECT_DOUBLE_EQ(d.TimeMin, At(0, 9, 0) - 1.0 / 48);
}

// Day marks need a first measurement to count from, whereas limit lines need just a time range,
// which events provide.
TEST_F(PresTrendDataTest, EventsAloneGetLimitLinesButNoDayMarks)
{
    exam.AnalyseParams.NormalHyperSad.Day = 140;
    AddEvent(exam, At(0, 9, 0));
    AddEvent(exam, At(2, 9, 0));
    const TPresTrendData d = BuildTrendData(exam);
    EXPECT_TRUE(d.DayMarks.empty());
    EXPECT_FALSE(d.SadHyper.empty());
    EXPECT_LT(d.TimeMin, At(0, 9, 0));
    EXPECT_GT(d.TimeMax, At(2, 9, 0));
}

TEST_F(PresTrendDataTest, CorruptFarTimeDrawsAtMostAYearOfDays)
{
    // A record dated in the year 9999 would make the day marks and limit
    // lines run over millions of days.
    AddMeasurement(exam, At(0, 9, 40), 120, 80);
    AddMeasurement(exam, 2958465.5, 120, 80);
    const TPresTrendData d = BuildTrendData(exam);
    EXPECT_LE(d.DayMarks.size(), size_t(kTrendMaxDays));
    // The exact count shows that the cap is what ended the marks, not a shortage of days.
    EXPECT_EQ(d.DayMarks.size(), size_t(kTrendMaxDays));
    const size_t perDay = TrendLimitBreakPoints(exam.AnalyseParams, exam.AnalyseParams.NormalHyperSad).size();
    // The 2 allows for the extra day the limit line covers before and after the range.
    EXPECT_LE(d.SadHyper.size(), (kTrendMaxDays + 2) * perDay);
}
