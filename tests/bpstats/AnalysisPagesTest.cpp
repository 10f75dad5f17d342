// The night dip, pressure load, histogram and cosinor pages' data worked by
// hand: class bounds, "---" against zero, the histogram's bars and axis, the
// cosinor gate and the acrophase clock time.
#include "bpstats/PresCosinorView.h"
#include "bpstats/PresHistogram.h"
#include "bpstats/PresLoadTable.h"
#include "bpstats/PresNightDip.h"
#include "PresStatsFixture.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <cmath>

using namespace PresStatsFixture;

namespace {

// Day measurements at 10:00 and night ones at 01:00 with the given SADs.
void DayNight(TPresExam &exam, int daySad, int nightSad)
{
    // A SAD of 0 means the period gets no measurement, so (0, 110) builds an exam with night data
    // only and (0, 0) an empty one.
    Reset(exam);
    if (daySad > 0)
        AddMeasurement(exam, At(0, 10, 0), daySad, 80);
    // The night measurement falls on the next calendar day, after the 10:00 one, so the records go
    // in in time order.
    if (nightSad > 0)
        AddMeasurement(exam, At(1, 1, 0), nightSad, 70);
    // Numbering runs last because it works on the records already in the exam.
    exam.NumberRecordDays();
}

// Swaps the default QLocale for the life of the object. The member initialiser reads the old
// default before the constructor body replaces it, and the destructor puts it back even when an
// ASSERT leaves the test early, so later tests don't inherit the comma.
struct TLocaleScope {
    explicit TLocaleScope(const QLocale &l) : old(QLocale()) { QLocale::setDefault(l); }
    ~TLocaleScope() { QLocale::setDefault(old); }
    QLocale old;
};

} // namespace

// Each case is a pair of means straddling a class bound. From a day mean of 120, a night mean of
// 108 is a fall of 12/120 = 10,0 % and already class 2, while 109 gives 9,2 % and class 1. At the
// upper end 96 is exactly 20,0 % and still class 2, and 95 gives 20,8 % and class 3. No fall at
// all is class 1; only a rise, as from 100 to 105, is class 0.
TEST(NightDip, ClassBoundsOnTheIntegerMeans)
{
    struct Case {
        int Day, Night;
        const char *Value;
        int Class;
    } cases[] = {
        {120, 108, "10,0 %", 2}, {120, 109, "9,2 %", 1}, {120, 96, "20,0 %", 2},
        {120, 95, "20,8 %", 3},  {120, 120, "0,0 %", 1}, {100, 105, "-5,0 %", 0},
    };
    // The expected texts carry a decimal comma, so the locale has to be in force before the tables
    // are filled.
    const TLocaleScope comma(QLocale(QLocale::Russian, QLocale::Russia));
    for (const Case &c : cases) {
        TPresExam exam;
        DayNight(exam, c.Day, c.Night);
        TPresNightDipTable t;
        TPresValueList pv, cv;
        FillNightDipTable(exam, t, pv, cv);
        EXPECT_EQ(NightDipClass(NightDipDegree(c.Day, c.Night)), c.Class) << c.Night;
        EXPECT_EQ(t.Cells[1][1], QString::number(c.Day));
        EXPECT_EQ(t.Cells[1][2], QString::number(c.Night));
        // The same result goes out in three forms: the table cell joins value, class text and
        // note, the first list leaves out the class text, and the second keeps value and
        // description under separate keys.
        EXPECT_EQ(t.Cells[1][3], QString::fromUtf8(c.Value) + ", " + NightDipClassText(c.Class) + ", " +
                                     NightDipNote(c.Class));
        EXPECT_EQ(pv.Value("night_down_sad"), QString::fromUtf8(c.Value) + ", " + NightDipNote(c.Class));
        EXPECT_EQ(cv.Value("exam_stat_night_fall_sad_value"), QString::fromUtf8(c.Value));
        EXPECT_EQ(cv.Value("exam_stat_night_fall_sad_desc"), NightDipDescription(c.Class));
    }
    EXPECT_EQ(NightDipNote(2), QStringLiteral("\"дипперы\" (10..20 %)"));
}

// Without both means there is no fall to work out, so a message takes the place of value, note and
// description alike. When both periods are empty the general message wins over the two that name a
// period.
TEST(NightDip, MissingPeriods)
{
    const struct {
        int Day, Night;
        const char *Message;
    } cases[] = {{0, 0, "Измерения отсутствуют"},
                 {0, 110, "Измерения за дневные часы отсутствуют"},
                 {120, 0, "Измерения за ночные часы отсутствуют"}};
    for (const auto &c : cases) {
        TPresExam exam;
        DayNight(exam, c.Day, c.Night);
        TPresNightDipTable t;
        TPresValueList pv, cv;
        FillNightDipTable(exam, t, pv, cv);
        const QString m = QString::fromUtf8(c.Message);
        // The mean that does exist is still shown: (0, 110) gives "---" for the day and "110" for
        // the night.
        EXPECT_EQ(t.Cells[1][1], c.Day ? QString::number(c.Day) : QStringLiteral("---"));
        EXPECT_EQ(t.Cells[1][2], c.Night ? QString::number(c.Night) : QStringLiteral("---"));
        // The diastolic texts must carry the message too, since a missing measurement takes both
        // pressures with it.
        for (const QString &text : {t.Cells[1][3], t.Cells[2][3], pv.Value("night_down_sad"),
                                    pv.Value("night_down_dad"), cv.Value("exam_stat_night_fall_sad_value"),
                                    cv.Value("exam_stat_night_fall_sad_note"),
                                    cv.Value("exam_stat_night_fall_dad_desc")})
            EXPECT_EQ(text, m);
    }
}

TEST(PressureLoad, DashesOnlyWhereAnIntervalHasNoMinute)
{
    TPresExam exam;
    Reset(exam);
    TPresAnalyseParams &p = exam.AnalyseParams;
    // The index in these arrays is the table column: 140 at index 2 appears in column 2 and 130 at
    // index 5 in column 5. The 0 at index 1 is no limit and appears as "---".
    p.NormalHyperSad = {0, 0, 140, 120, 135, 130};
    p.NormalHyperDad = {0, 0, 90, 80, 85, 85};
    p.NormalHypoSad = {0, 0, 100, 90, 95, 95};
    p.NormalHypoDad = {0, 0, 60, 50, 55, 55};
    TPresLoadTable t;
    TPresValueList pv, cv;
    // First pass with no measurements at all: the limits are shown, but the value rows 3 to 10
    // have nothing to be worked from.
    FillPressureLoadHyperTable(exam, t, pv, cv);
    EXPECT_EQ(t.Cells[0][1], QStringLiteral("Сутки"));
    EXPECT_EQ(t.Cells[1][0], QStringLiteral("Границы САД, мм рт.ст."));
    EXPECT_EQ(t.Cells[1][1], QStringLiteral("---"));
    EXPECT_EQ(t.Cells[1][2], QStringLiteral("140"));
    EXPECT_EQ(t.Cells[1][5], QStringLiteral("130"));
    for (int row = 3; row <= 10; ++row)
        for (int col = 1; col <= 5; ++col)
            EXPECT_EQ(t.Cells[row][col], QStringLiteral("---")) << row << ' ' << col;
    // Joining the two lookups lets one loop cover keys of both lists: one list has to give the
    // dashes and the other an empty text.
    for (const char *key : {"load_pres_hyper_sad_day_value", "load_pres_hyper_dad_night_note",
                            "exam_stat_day_index_sad_desc", "exam_stat_night_index_dad_value"})
        EXPECT_EQ(pv.Value(key) + cv.Value(key), QStringLiteral("---")) << key;

    // Day measurements exactly at the limit: minutes but nothing above them.
    AddMeasurement(exam, At(0, 10, 0), 140, 90);
    // Two measurements two hours apart give the day interval its minutes, 10:00 to 12:00 with both
    // ends counted, which makes 121.
    AddMeasurement(exam, At(0, 12, 0), 140, 90);
    const TLocaleScope comma(QLocale(QLocale::Russian, QLocale::Russia));
    FillPressureLoadHyperTable(exam, t, pv, cv);
    // Here "0,0" is a real result and differs from "---": there are minutes to judge, and a
    // pressure equal to the limit does not count as above it.
    for (int row : {3, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_EQ(t.Cells[row][2], QStringLiteral("0,0")) << row;
    EXPECT_EQ(t.Cells[5][3], QStringLiteral("---")); // no night minute
    EXPECT_EQ(t.Cells[5][4], QStringLiteral("---")); // special interval off
    EXPECT_EQ(pv.Value("load_pres_hyper_sad_day_value"), QStringLiteral("0,0 %"));
    EXPECT_EQ(pv.Value("load_pres_hyper_sad_day_note"), QStringLiteral("Норма (< 15%)"));
    EXPECT_EQ(cv.Value("exam_stat_day_index_sad_desc"), QStringLiteral("Норма"));
    EXPECT_EQ(pv.Value("load_pres_hyper_sad_night_value"), QStringLiteral("---"));

    // Rising to 142 over two hours: every minute after 10:00 is above the
    // limit, by 2k/120 at minute k (area 121 mmHg x min).
    exam.RecordList.back()->Data.Sad = 142;
    // The same table and lists are filled again, so old texts must be replaced. The pressure
    // between two measurements is taken along a straight line: the sum of 2k/120 for k = 0..120 is
    // 2/120 x 7260 = 121. Minute 0 is exactly 140 and so not above the limit, which leaves 120 /
    // 121 = 99,2 %.
    FillPressureLoadHyperTable(exam, t, pv, cv);
    EXPECT_EQ(t.Cells[3][2], QStringLiteral("2,0"));
    EXPECT_EQ(t.Cells[4][2], QStringLiteral("1,0"));
    EXPECT_EQ(t.Cells[5][2], QStringLiteral("99,2")); // 120 of 121 minutes
    EXPECT_EQ(t.Cells[6][2], QStringLiteral("50,0"));
    // The low-pressure table works in the other direction: 140 to 142 never falls below the limit
    // of 100, so its share is a true zero and not dashes.
    FillPressureLoadHypoTable(exam, t);
    EXPECT_EQ(t.Cells[1][2], QStringLiteral("100"));
    EXPECT_EQ(t.Cells[6][2], QStringLiteral("0,0"));
    EXPECT_EQ(PressureLoadRowKind(4), 1);
    EXPECT_EQ(PressureLoadRowKind(8), 2);
    EXPECT_EQ(PressureLoadRowKind(0), 0);
}

TEST(Histogram, OneMeasurementAndTheEmptyExam)
{
    TPresExam exam;
    Reset(exam);
    // With no measurements the series stays empty and the axis falls back to 80..120, so the chart
    // still has a scale to draw.
    THistogramChartData d = BuildHistogramChart(exam, apkSad, 3);
    EXPECT_TRUE(d.Series[0].Area.empty());
    EXPECT_EQ(d.RangeMin, 80);
    EXPECT_EQ(d.RangeMax, 120);
    // Each of the three labels falls back to the given placeholder, hence nine dashes in the
    // joined text.
    const THistogramLabels none = GetHistogramLabels(exam, apkSad, aikWholeExam, "мм.рт.ст.", "---");
    EXPECT_EQ(none.Mean + none.Max + none.Min, QStringLiteral("---------"));

    AddMeasurement(exam, At(0, 10, 0), 125, 80);
    exam.NumberRecordDays();
    d = BuildHistogramChart(exam, apkSad, 3);
    // Classes are 10 mmHg wide and counted from 0 up to the last one in use. The value 125 lies in
    // class 12, so there are 13 classes of four outline points each, and its bar starts at point
    // 12 x 4 = 48. The bar runs from 125 - 4.75 to 125 + 4.75, leaving a small gap to its
    // neighbours.
    ASSERT_EQ(d.Series[0].Area.size(), 13u * 4);
    const std::vector<QPointF> &a = d.Series[0].Area;
    EXPECT_EQ(a[48], QPointF(120.25, 0));
    EXPECT_EQ(a[49], QPointF(120.25, 100));
    EXPECT_EQ(a[50], QPointF(129.75, 100));
    EXPECT_EQ(a[4 * 11 + 1], QPointF(110.25, 0)); // an empty class stays flat
    // Only classes that hold measurements get a mark, at the top centre of the bar; the twelve
    // empty ones have none.
    ASSERT_EQ(d.Series[0].Marks.size(), 1u);
    EXPECT_EQ(d.Series[0].Marks[0], QPointF(125, 100));
    // The only class in use, 120..130, is too narrow for an axis and is stretched to a width of
    // 40.
    EXPECT_EQ(d.RangeMin, 100);
    EXPECT_EQ(d.RangeMax, 140);
    EXPECT_EQ(d.Colors[0], QColor(160, 255, 160));
    EXPECT_FALSE(d.SecondActive);
    const THistogramLabels l = GetHistogramLabels(exam, apkSad, aikWholeExam, "мм.рт.ст.", "---");
    EXPECT_EQ(l.Mean, QStringLiteral("125 мм.рт.ст."));
    EXPECT_EQ(l.Max, QStringLiteral("125 мм.рт.ст. (1д) 10:00"));

    // Day only while every measurement is at night: nothing, default axis.
    exam.RecordList.back()->Data.DateTime = At(0, 2, 0);
    d = BuildHistogramChart(exam, apkSad, 1);
    EXPECT_TRUE(d.Series[0].Area.empty());
    EXPECT_EQ(d.RangeMin, 80);
    // Day and night side by side: the night bar right of the class centre.
    d = BuildHistogramChart(exam, apkSad, 0);
    EXPECT_TRUE(d.SecondActive);
    ASSERT_EQ(d.Series[1].Marks.size(), 1u);
    // With two series each gets half of the class. The night bar spans 125 to 129.75, so its mark
    // sits at 125 + 4.75 / 2 = 127.375.
    EXPECT_EQ(d.Series[1].Marks[0], QPointF(127.375, 100));
}

TEST(Histogram, RangeWideningAndDamagedValues)
{
    const struct {
        int Min, Max, WantMin, WantMax;
    } cases[] = {{120, 140, 110, 150}, {0, 10, 0, 40}, {1000, 0, 80, 120}, {60, 200, 60, 200}};
    // 120..140 lacks 20 and grows by 10 on each side. 0..10 can grow only upwards, as the axis
    // doesn't go below 0. 1000..0 is the reversed pair of a search that found nothing and gives
    // the default. 60..200 is wide enough and stays.
    for (const auto &c : cases) {
        int lo = c.Min, hi = c.Max;
        AdjustHistogramRange(lo, hi, 40, 80, 120);
        EXPECT_EQ(lo, c.WantMin) << c.Min;
        EXPECT_EQ(hi, c.WantMax) << c.Max;
    }
    // A value of 5000 or -20 is no pressure: left out, at most 100 classes.
    TPresExam exam;
    Reset(exam);
    AddMeasurement(exam, At(0, 10, 0), 5000, 80);
    AddMeasurement(exam, At(0, 11, 0), -20, 80);
    AddMeasurement(exam, At(0, 12, 0), 125, 80);
    THistogramSeries s;
    // The pair starts reversed so that the first class found replaces both ends; when none is
    // found it stays 1000..0, which AdjustHistogramRange turns into the default axis.
    int lo = 1000, hi = 0;
    FillHistogramSeries(exam, s, aikWholeExam, apkSad, lo, hi, -4.75, 4.75);
    ASSERT_EQ(s.Marks.size(), 1u);
    // The height is 100 and not 33, so the two rejected values are left out of the total as well
    // as out of the bars.
    EXPECT_EQ(s.Marks[0], QPointF(125, 100));
    EXPECT_LE(s.Area.size(), 400u);
    // The range is given as the bounds of the class, 120..130, not as the measured 125.
    EXPECT_EQ(lo, 120);
    EXPECT_EQ(hi, 130);
}

TEST(Cosinor, GateOfFourWholeHours)
{
    TCosinorPoints points;
    // Times are in days, so minutes are divided by 1440; the last offset, 230, is ten minutes
    // short of four hours.
    for (int m : {0, 60, 120, 230})
        points.emplace_back(At(0, 8, 0) + m / 1440.0, 120);
    EXPECT_FALSE(CosinorFitPossible(points)); // 3 h 50
    points.back().setX(At(0, 12, 10));
    EXPECT_TRUE(CosinorFitPossible(points)); // 4 h 10
    // Dropping the last point leaves three, spread over only two hours.
    points.pop_back();
    EXPECT_FALSE(CosinorFitPossible(points));
}

TEST(Cosinor, AcrophaseClockTimeAndCurve)
{
    // The phase is a negative angle counted from the given start time. -3 pi / 2 of a 24-hour
    // period is 18 hours, and 16:00 plus 18 hours wraps past midnight to 10:00. -pi of a 12-hour
    // period is 6 hours, giving 22:00.
    EXPECT_EQ(CosinorAcrophaseText(At(0, 16, 0), -3 * M_PI / 2, 24), QStringLiteral("10:00"));
    EXPECT_EQ(CosinorAcrophaseText(At(0, 16, 0), -M_PI, 12), QStringLiteral("22:00"));

    // A clean 24-hour rhythm peaking at 16:00, sampled over two days.
    TPresExam exam;
    Reset(exam);
    exam.AnalyseParams.CosinorMethod = 0;
    TCosinorPoints points[4];
    for (int i = 0; i < 48; ++i) {
        const double t = At(0, 8, 0) + i / 24.0;
        const double h = i - 8.0; // hours after 16:00
        const double sad = 130 + 20 * std::cos(2 * M_PI * h / 24);
        // The record takes the rounded value, while the points keep the exact one, so the fit
        // below can be compared with the clean wave.
        AddMeasurement(exam, t, int(std::lround(sad)), 80, 70);
        for (auto &p : points)
            p.emplace_back(t, sad);
    }
    exam.NumberRecordDays();
    // The curve window is wider than the data: it opens an hour before the first sample and closes
    // two hours after the last.
    const double from = At(0, 7, 0), to = At(2, 9, 0);
    TPresCosinorView view;
    BuildCosinorView(exam, points, from, to, view);
    ASSERT_TRUE(view.Fitted);
    EXPECT_EQ(view.Table.Cells[0][4], QStringLiteral("24-ч. Акрофаза"));
    EXPECT_EQ(view.Table.Cells[1][1], QStringLiteral("130 мм рт.ст."));
    EXPECT_EQ(view.Table.Cells[1][2], QStringLiteral("130.0 мм рт.ст."));
    EXPECT_EQ(view.Table.Cells[1][3], QStringLiteral("20.0 мм рт.ст."));
    EXPECT_EQ(view.Table.Cells[1][4], QStringLiteral("16:00"));
    // The records hold a constant 70 here, yet the amplitude is 20.0: the fit is made from the
    // points passed in, not from the exam's records.
    EXPECT_EQ(view.Table.Cells[4][3], QStringLiteral("20.0 уд/мин"));
    EXPECT_EQ(view.Table.Cells[1][5], QStringLiteral("---")); // 24-hour method
    ASSERT_FALSE(view.Curves24[0].empty());
    EXPECT_TRUE(view.Curves24x12[0].empty());
    // One point per 15 minutes from `from` while not past `to`.
    EXPECT_EQ(int(view.Curves24[0].size()), int(std::floor((to - from) * 96 + 1e-6)) + 1);
    EXPECT_DOUBLE_EQ(view.Curves24[0][0].x(), from);
    // Index 36 is 36 / 4 = 9 hours after 07:00, the peak of 130 + 20; index 84 is 21 hours after
    // it, the trough of 130 - 20.
    EXPECT_NEAR(view.Curves24[0][36].y(), 150, 0.3); // 16:00
    EXPECT_NEAR(view.Curves24[0][84].y(), 110, 0.3); // 04:00

    exam.AnalyseParams.CosinorMethod = 1;
    // The same view is built again with the second method, which adds the 12-hour column and a
    // combined curve on the same time grid.
    BuildCosinorView(exam, points, from, to, view);
    EXPECT_NE(view.Table.Cells[1][5], QStringLiteral("---"));
    EXPECT_EQ(view.Curves24x12[0].size(), view.Curves24[0].size());
}
