// Pressure load indices and the limit bands, against hand-worked values and a
// per-minute reference written here.
#include "bpdata/PresLoad.h"
#include "PresStatsFixture.h"

#include <gtest/gtest.h>
#include <vector>

using namespace PresStatsFixture;

namespace {

class PresLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset(exam);
        TPresAnalyseParams &p = exam.AnalyseParams;
        p.NormalHyperSad.Day = 140;
        p.NormalHyperSad.Night = 120;
        p.NormalHyperDad.Day = 90;
        p.NormalHyperDad.Night = 80;
        p.NormalHypoSad.Day = 100;
        p.NormalHypoSad.Night = 90;
        p.NormalHypoDad.Day = 60;
        p.NormalHypoDad.Night = 50;
    }
    TPresAnalyseParams &P() { return exam.AnalyseParams; }
    TPresExam exam;
};

struct Piece {
    double startValue, startTime, endValue, endTime, limit;
};

} // namespace

TEST_F(PresLoad, MeasurementIndexUsesTheLimitOfEachTime)
{
    AddMeasurement(exam, At(0, 12, 0), 130);  // day limit 140: not above
    AddMeasurement(exam, At(0, 14, 0), 140);  // equal: neither above nor below
    AddMeasurement(exam, At(0, 16, 0), 95);   // below the day hypo limit 100
    AddMeasurement(exam, At(0, 23, 30), 130); // night limit 120: above
    AddMeasurement(exam, At(1, 2, 0), 125)->ExcludeReason = 1;
    struct Case {
        int kind;
        bool hyper;
        double percent;
        int count;
    };
    const Case cases[] = {
        {aikWholeExam, true, 25, 4}, {aikDay, true, 0, 3},      {aikNight, true, 100, 1},
        {aikWholeExam, false, 25, 4}, {aikDay, false, 100.0 / 3, 3}, {aikSpec1, true, 0, 0},
    };
    for (const Case &c : cases) {
        double percent = -1;
        int count = -1;
        if (c.hyper)
            CalcMeasureIndexHyper(exam, apkSad, c.kind, percent, count);
        else
            CalcMeasureIndexHypo(exam, apkSad, c.kind, percent, count);
        EXPECT_NEAR(percent, c.percent, 1e-9) << c.kind << c.hyper;
        EXPECT_EQ(count, c.count) << c.kind << c.hyper;
    }
}

TEST_F(PresLoad, TimeAndAreaIndicesOverTheGrid)
{
    // 130 at 22:30 to 160 at 23:30: value 130 + g / 2 at slot g; limit 140
    // up to 22:59 (slots 0..29), 120 from 23:00 (slots 30..60).
    AddMeasurement(exam, At(0, 22, 30), 130);
    AddMeasurement(exam, At(0, 23, 30), 160);
    struct Ref {
        int minutes = 0, above = 0;
        double area = 0;
    };
    auto reference = [](int kind) {
        Ref r;
        for (int g = 0; g <= 60; ++g) {
            const bool night = g >= 30;
            if ((kind == aikDay && night) || (kind == aikNight && !night))
                continue;
            const double v = 130 + g / 2.0;
            const double limit = night ? 120 : 140;
            ++r.minutes;
            if (v > limit) {
                ++r.above;
                r.area += v - limit;
            }
        }
        return r;
    };
    for (int kind : {aikWholeExam, aikDay, aikNight}) {
        const Ref ref = reference(kind);
        double percent = -1, area = -1;
        int minutes = -1;
        CalcTimeIndexHyper(exam, apkSad, kind, percent, minutes);
        EXPECT_NEAR(percent, ref.above * 100.0 / ref.minutes, 1e-9) << kind;
        EXPECT_EQ(minutes, ref.minutes) << kind;
        CalcAreaIndexHyper(exam, apkSad, kind, area, minutes);
        EXPECT_NEAR(area, ref.area, 1e-6) << kind;
        EXPECT_EQ(minutes, ref.minutes) << kind;
    }
    // By hand for the whole exam: 40 of 61 minutes, area 22.5 + 1007.5.
    double area = 0;
    int minutes = 0;
    CalcAreaIndexHyper(exam, apkSad, aikWholeExam, area, minutes);
    EXPECT_NEAR(area, 1030, 1e-6);

    // Nothing below the hypo limits; a switched-off special interval has no minutes.
    double percent = -1;
    CalcTimeIndexHypo(exam, apkSad, aikWholeExam, percent, minutes);
    EXPECT_EQ(percent, 0);
    EXPECT_EQ(minutes, 61);
    CalcAreaIndexHypo(exam, apkSad, aikSpec2, area, minutes);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(minutes, 0);
}

TEST_F(PresLoad, HypoAreaAndSpecialIntervalLimits)
{
    // DAD 70 -> 50 over 20 minutes inside special interval 1 with its own
    // hypo limit 65; special interval 2 overlaps and loses.
    P().SpecIntervals[0] = {TimeOfDay(10, 0), TimeOfDay(11, 0), 0};
    P().SpecIntervals[1] = {TimeOfDay(9, 0), TimeOfDay(12, 0), 0};
    P().NormalHypoDad.Spec1 = 65;
    P().NormalHypoDad.Spec2 = 55;
    AddMeasurement(exam, At(0, 10, 0), 120, 70);
    AddMeasurement(exam, At(0, 10, 20), 120, 50);
    double ref = 0;
    int refBelow = 0;
    for (int g = 0; g <= 20; ++g) {
        const double v = 70 - g;
        if (v < 65) {
            ref += 65 - v;
            ++refBelow;
        }
    }
    for (int kind : {aikWholeExam, aikSpec1, aikSpec2, aikDay}) {
        double area = -1, percent = -1;
        int minutes = -1;
        CalcAreaIndexHypo(exam, apkDad, kind, area, minutes);
        EXPECT_NEAR(area, ref, 1e-9) << kind;
        EXPECT_EQ(minutes, 21) << kind;
        CalcTimeIndexHypo(exam, apkDad, kind, percent, minutes);
        EXPECT_NEAR(percent, refBelow * 100.0 / 21, 1e-9) << kind;
    }
    double percent = -1;
    int count = -1;
    CalcTimeIndexHypo(exam, apkDad, aikNight, percent, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(percent, 0);
}

TEST_F(PresLoad, MinuteIntervalMapPriorities)
{
    P().SpecIntervals[0] = {TimeOfDay(10, 0), TimeOfDay(12, 0), 0};
    P().SpecIntervals[1] = {TimeOfDay(11, 0), TimeOfDay(13, 0), 0};
    std::vector<int> map;
    BuildMinuteIntervalMap(exam, map);
    ASSERT_EQ(map.size(), 1440u);
    const struct {
        int minute, code;
    } cases[] = {{0, 3},   {419, 3}, {420, 2}, {599, 2},   {600, 4},  {690, 4},
                 {720, 4}, {721, 5}, {780, 5}, {781, 2},   {1379, 2}, {1380, 3}, {1439, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(map[size_t(c.minute)], c.code) << c.minute;

    P().SpecIntervals[0] = {TimeOfDay(22, 0), TimeOfDay(2, 0), 0}; // wraps
    P().SpecIntervals[1] = {TimeOfDay(5, 0), TimeOfDay(5, 0), 0};  // switched off
    BuildMinuteIntervalMap(exam, map);
    EXPECT_EQ(map[1380], 4);
    EXPECT_EQ(map[60], 4);
    EXPECT_EQ(map[121], 3);
    EXPECT_EQ(map[300], 3);
}

TEST_F(PresLoad, BandSplitsAtIntervalChangeAndLimitCrossing)
{
    AddMeasurement(exam, At(0, 22, 30), 130);
    AddMeasurement(exam, At(0, 23, 30), 160);
    std::vector<TAdSegment> segments;
    BuildLimitSegments(exam, apkSad, true, segments);
    const Piece expected[] = {
        {130, At(0, 22, 30), 140, At(0, 22, 50), 140},
        {140, At(0, 22, 50), 145, At(0, 23, 0), 140},
        {145, At(0, 23, 0), 160, At(0, 23, 30), 120},
    };
    ASSERT_EQ(segments.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(segments[i].StartValue, expected[i].startValue, 1e-9) << i;
        EXPECT_NEAR(segments[i].StartTime, expected[i].startTime, 1e-9) << i;
        EXPECT_NEAR(segments[i].EndValue, expected[i].endValue, 1e-9) << i;
        EXPECT_NEAR(segments[i].EndTime, expected[i].endTime, 1e-9) << i;
        EXPECT_EQ(segments[i].Limit, expected[i].limit) << i;
    }

    std::vector<TAdBandPoint> points(5); // replaced, not appended to
    FillHyperLimitSeries(exam, apkSad, points);
    ASSERT_EQ(points.size(), 6u);
    // 22:30..22:50 below the limit: zero height, white
    EXPECT_FALSE(points[0].Filled);
    EXPECT_EQ(points[0].High, points[0].Low);
    EXPECT_NEAR(points[1].High, 140, 1e-9);
    EXPECT_NEAR(points[1].Low, 140, 1e-9);
    // touches 140 at its start and exceeds it: filled down to the limit
    EXPECT_TRUE(points[2].Filled);
    EXPECT_NEAR(points[2].High, 140, 1e-9);
    EXPECT_EQ(points[2].Low, 140);
    EXPECT_NEAR(points[3].High, 145, 1e-9);
    EXPECT_EQ(points[3].Low, 140);
    EXPECT_TRUE(points[4].Filled);
    EXPECT_NEAR(points[4].X, At(0, 23, 0), 1e-9);
    EXPECT_EQ(points[4].Low, 120);
    EXPECT_EQ(points[5].High, 160);
}

TEST_F(PresLoad, HypoBandAroundTwoCrossings)
{
    // DAD 70 -> 50 -> 70 against the day hypo limit 60.
    AddMeasurement(exam, At(0, 10, 0), 120, 70);
    AddMeasurement(exam, At(0, 10, 20), 120, 50);
    AddMeasurement(exam, At(0, 10, 40), 120, 70);
    std::vector<TAdBandPoint> points;
    FillHypoLimitSeries(exam, apkDad, points);
    ASSERT_EQ(points.size(), 8u);
    const bool filled[] = {false, false, true, true, true, true, false, false};
    const double times[] = {At(0, 10, 0), At(0, 10, 10), At(0, 10, 10), At(0, 10, 20),
                            At(0, 10, 20), At(0, 10, 30), At(0, 10, 30), At(0, 10, 40)};
    const double high[] = {70, 60, 60, 50, 50, 60, 60, 70};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(points[i].Filled, filled[i]) << i;
        EXPECT_NEAR(points[i].X, times[i], 1e-9) << i;
        EXPECT_NEAR(points[i].High, high[i], 1e-9) << i;
        EXPECT_NEAR(points[i].Low, filled[i] ? 60 : high[i], 1e-9) << i;
    }

    // The hyper band of the same curve has nothing to fill.
    FillHyperLimitSeries(exam, apkDad, points);
    for (const TAdBandPoint &p : points)
        EXPECT_FALSE(p.Filled);
}

TEST_F(PresLoad, BandOfOneMeasurementOrNone)
{
    std::vector<TAdBandPoint> points(3);
    FillHyperLimitSeries(exam, apkSad, points);
    EXPECT_TRUE(points.empty());

    const struct {
        int sad;
        bool filled;
    } cases[] = {{150, true}, {140, false}, {130, false}};
    for (const auto &c : cases) {
        SetUp();
        AddMeasurement(exam, At(0, 12, 0), c.sad);
        FillHyperLimitSeries(exam, apkSad, points);
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[0].Filled, c.filled);
        EXPECT_EQ(points[0].X, points[1].X);
        EXPECT_EQ(points[0].High, c.sad);
        EXPECT_EQ(points[0].Low, c.filled ? 140 : c.sad);
    }
}

TEST_F(PresLoad, DamagedTimeDoesNotHangTheBandWalk)
{
    // A record dated thousands of years later: the piece is walked for a year
    // at most, so this returns at once with a bounded number of pieces.
    AddMeasurement(exam, At(0, 12, 0), 130);
    AddMeasurement(exam, At(0, 12, 0) + 2.9e6, 150);
    std::vector<TAdSegment> segments;
    BuildLimitSegments(exam, apkSad, true, segments);
    EXPECT_GT(segments.size(), 2u);
    EXPECT_LT(segments.size(), 2000u);
    EXPECT_EQ(segments.back().EndTime, At(0, 12, 0) + 2.9e6);
}

TEST_F(PresLoad, LimitsAndBandAcrossMidnight)
{
    // Special interval 1 from 23:30 to 00:30 wraps past midnight with its own
    // SAD limit 130; around it the night limit 120 holds. SAD climbs by 1 per
    // minute from 110 at 23:00 to 230 at 01:00, so slot g holds 110 + g:
    // slots 0..29 night (120), 30..90 special (130, 00:00 is slot 60),
    // 91..120 night again.
    P().SpecIntervals[0] = {TimeOfDay(23, 30), TimeOfDay(0, 30), 0};
    P().NormalHyperSad.Spec1 = 130;
    AddMeasurement(exam, At(0, 23, 0), 110);
    AddMeasurement(exam, At(1, 1, 0), 230);

    struct Case {
        int kind;
        double percent, area;
        int minutes;
    };
    const Case cases[] = {
        // above: slots 11..29 (19), 30..90 (61), 91..120 (30) of 121;
        // area 1 + ... + 19 = 190, 10 + ... + 70 = 2440, 81 + ... + 110 = 2865
        {aikNight, 110 * 100.0 / 121, 190 + 2440 + 2865, 121},
        // No measurement lies in the special interval: its minutes are only
        // the line drawn across it, and it has no index of its own.
        {aikSpec1, 0, 0, 0},
        {aikDay, 0, 0, 0},
    };
    for (const Case &c : cases) {
        double percent = -1, area = -1;
        int minutes = -1;
        CalcTimeIndexHyper(exam, apkSad, c.kind, percent, minutes);
        EXPECT_NEAR(percent, c.percent, 1e-9) << c.kind;
        EXPECT_EQ(minutes, c.minutes) << c.kind;
        CalcAreaIndexHyper(exam, apkSad, c.kind, area, minutes);
        EXPECT_NEAR(area, c.area, 1e-6) << c.kind;
    }
    // 110 at 23:00 is under 120; 230 at 01:00 is over it.
    double percent = -1;
    int count = -1;
    CalcMeasureIndexHyper(exam, apkSad, aikNight, percent, count);
    EXPECT_EQ(percent, 50);
    EXPECT_EQ(count, 2);

    // The piece is cut where the special interval begins and at 00:31, the
    // first minute after it; the first part also where it crosses 120 (23:10).
    std::vector<TAdSegment> segments;
    BuildLimitSegments(exam, apkSad, true, segments);
    const Piece expected[] = {
        {110, At(0, 23, 0), 120, At(0, 23, 10), 120},
        {120, At(0, 23, 10), 140, At(0, 23, 30), 120},
        {140, At(0, 23, 30), 201, At(1, 0, 31), 130},
        {201, At(1, 0, 31), 230, At(1, 1, 0), 120},
    };
    ASSERT_EQ(segments.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(segments[i].StartValue, expected[i].startValue, 1e-9) << i;
        EXPECT_NEAR(segments[i].StartTime, expected[i].startTime, 1e-9) << i;
        EXPECT_NEAR(segments[i].EndValue, expected[i].endValue, 1e-9) << i;
        EXPECT_NEAR(segments[i].EndTime, expected[i].endTime, 1e-9) << i;
        EXPECT_EQ(segments[i].Limit, expected[i].limit) << i;
    }
    std::vector<TAdBandPoint> points;
    FillHyperLimitSeries(exam, apkSad, points);
    ASSERT_EQ(points.size(), 8u);
    const bool filled[] = {false, false, true, true, true, true, true, true};
    const double low[] = {110, 120, 120, 120, 130, 130, 120, 120};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(points[i].Filled, filled[i]) << i;
        EXPECT_NEAR(points[i].Low, low[i], 1e-9) << i;
    }
}
