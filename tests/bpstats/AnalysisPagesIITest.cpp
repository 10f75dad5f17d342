// The diagram, white-coat, correlation and comparison pages' data worked by
// hand: the limits' edges, the clinic sets' edges, the scatter's axis box and
// regression lines, and the comparison's clamps, hit order and drags.
#include "bpstats/PresCompare.h"
#include "bpstats/PresCorrelationView.h"
#include "bpstats/PresDiagram.h"
#include "bpstats/PresWhiteCoat.h"
#include "Common/PresNorms.h"
#include "PresStatsFixture.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace PresStatsFixture;

namespace {

struct TLocaleScope {
    explicit TLocaleScope(const QLocale &l) : old(QLocale()) { QLocale::setDefault(l); }
    ~TLocaleScope() { QLocale::setDefault(old); }
    QLocale old;
};

constexpr double kMinute = 1.0 / 1440.0;

} // namespace

TEST(Diagram, CountByLimitsAtTheLimitsAndReversed)
{
    TPresExam exam;
    Reset(exam);
    for (int sad : {99, 100, 120, 140, 141})
        AddMeasurement(exam, At(0, 10, sad - 90), sad);
    AddMeasurement(exam, At(0, 12, 0), 300)->ExcludeReason = 3;
    AddMeasurement(exam, At(0, 12, 30), 10)->Data.Error = 2;
    AddMeasurement(exam, At(1, 1, 0), 130); // night
    struct Case {
        int Interval, Low, High, Below, Above, Within, Total;
    } cases[] = {
        {1, 100, 140, 1, 1, 4, 6}, {2, 100, 140, 1, 1, 3, 5}, {3, 100, 140, 0, 0, 1, 1},
        {1, 140, 100, 4, 2, 0, 6}, // low above high: nothing is within
        {4, 100, 140, 0, 0, 0, 0}, {0, 100, 140, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        int below = -1, above = -1, within = -1, total = -1;
        CountByLimits(exam, apkSad, c.Interval, c.Low, c.High, below, above, within, total);
        EXPECT_EQ(below, c.Below) << c.Interval << " " << c.Low;
        EXPECT_EQ(above, c.Above) << c.Interval << " " << c.Low;
        EXPECT_EQ(within, c.Within) << c.Interval << " " << c.Low;
        EXPECT_EQ(total, c.Total) << c.Interval << " " << c.Low;
    }
}

TEST(Diagram, SlicesAndLabels)
{
    TPresExam exam;
    Reset(exam);
    AddMeasurement(exam, At(0, 10, 0), 110);
    AddMeasurement(exam, At(0, 11, 0), 130);
    AddMeasurement(exam, At(0, 12, 0), 150);
    exam.NumberRecordDays();
    TPresStatNorm norm;
    norm.NormMin = 120;
    norm.NormMax = 140;
    TPresDiagramData d = BuildDiagram(exam, apkSad, 0, norm);
    ASSERT_EQ(d.Slices.size(), 3u);
    EXPECT_EQ(d.Slices[0].Label, QStringLiteral("Ниже нормы (< 120), N=1"));
    EXPECT_EQ(d.Slices[1].Label, QStringLiteral("Норма (120 .. 140), N=1"));
    EXPECT_EQ(d.Slices[2].Label, QStringLiteral("Выше нормы (> 140), N=1"));
    EXPECT_EQ(d.Slices[0].Color, QColor(0, 0, 255));
    EXPECT_EQ(d.Slices[1].Color, QColor(0, 128, 0));
    EXPECT_EQ(d.Labels.Mean, QStringLiteral("130 мм.рт.ст."));
    EXPECT_EQ(d.Labels.Max, QStringLiteral("150 мм.рт.ст. (1д) 12:00"));
    // All within: one green slice; the night span is empty.
    norm.NormMin = 0;
    norm.NormMax = 300;
    d = BuildDiagram(exam, apkSad, 1, norm);
    ASSERT_EQ(d.Slices.size(), 1u);
    EXPECT_EQ(d.Slices[0].Count, 3);
    d = BuildDiagram(exam, apkSad, 2, norm);
    EXPECT_EQ(d.Total, 0);
    EXPECT_TRUE(d.Slices.empty());
    EXPECT_EQ(d.Labels.Mean, QStringLiteral("---"));
    EXPECT_EQ(d.Labels.Min, QStringLiteral("---"));
}

TEST(WhiteCoat, ClinicEdgesOverlapAndNight)
{
    TPresExam exam;
    Reset(exam);
    exam.AnalyseParams.WhiteCoatFirst = 60;
    exam.AnalyseParams.WhiteCoatLast = 60;
    // First at 22:00 (day), P = 23:00; a night reading inside the first interval.
    AddMeasurement(exam, At(0, 22, 0), 150, 90, 80);
    AddMeasurement(exam, At(0, 22, 30), 160, 95, 85)->ExcludeReason = 3; // excluded still counts
    AddMeasurement(exam, At(0, 23, 0), 100, 60, 60);                      // t = P, night: nowhere
    AddMeasurement(exam, At(1, 10, 0), 120, 80, 70);
    AddMeasurement(exam, At(1, 11, 0), 130, 80, 72)->Data.Error = 2;     // failed: nowhere
    AddMeasurement(exam, At(1, 12, 0), 120, 70, 74);                      // t = R: outside
    AddMeasurement(exam, At(1, 13, 0), 140, 85, 90);                      // last: clinic
    exam.NumberRecordDays();
    const TPresWhiteCoatIntervals w = GetWhiteCoatIntervals(exam);
    ASSERT_TRUE(w.Valid);
    EXPECT_NEAR(w.P, At(0, 23, 0), 1e-9);
    EXPECT_NEAR(w.R, At(1, 12, 0), 1e-9);
    TPresWhiteCoatTable t;
    FillWhiteCoatTable(exam, t);
    EXPECT_EQ(t.Cells[1][1], "2");
    EXPECT_EQ(t.Cells[2][1], "120");
    EXPECT_EQ(t.Cells[1][2], "3");
    EXPECT_EQ(t.Cells[2][2], "150"); // (150 + 160 + 140) / 3
    EXPECT_EQ(t.Cells[5][2], QStringLiteral("160  ЧП=85  (1д) 22:30"));
    EXPECT_EQ(t.Cells[10][2], QStringLiteral("80  (1д) 22:00"));
    // Ties go to the earlier one in the list.
    EXPECT_EQ(t.Cells[6][1], QStringLiteral("80  ЧП=70  (2д) 10:00"));
    EXPECT_EQ(t.Cells[0][2], QStringLiteral("Интервал времени\nв мед. учреждении\n(первые 60 мин + последние 60 мин)"));

    // Overlapping intervals (P > R): nothing outside, every success in the clinic set.
    exam.AnalyseParams.WhiteCoatFirst = 24 * 60;
    FillWhiteCoatTable(exam, t);
    EXPECT_EQ(t.Cells[1][1], "0");
    EXPECT_EQ(t.Cells[2][1], "---");
    EXPECT_EQ(t.Cells[1][2], "6");

    // Both off: the clinic column is empty, the outside column every daytime success.
    exam.AnalyseParams.WhiteCoatFirst = exam.AnalyseParams.WhiteCoatLast = 0;
    FillWhiteCoatTable(exam, t);
    EXPECT_EQ(t.Cells[1][1], "5");
    EXPECT_EQ(t.Cells[1][2], "0");
    EXPECT_EQ(t.Cells[5][2], "---");

    // Clinic minutes longer than the exam, and no measurement at all.
    exam.AnalyseParams.WhiteCoatFirst = 100000;
    FillWhiteCoatTable(exam, t);
    EXPECT_EQ(t.Cells[1][1], "0");
    TPresExam empty;
    Reset(empty);
    AddEvent(empty, At(0, 10, 0));
    EXPECT_FALSE(FillWhiteCoatTable(empty, t).Valid);
    EXPECT_EQ(t.Cells[1][1], QStringLiteral("Измерения отсутствуют"));
    EXPECT_EQ(t.Cells[4][2], "---");
}

TEST(Correlation, TableAndChartsWorkedByHand)
{
    const TLocaleScope dot(QLocale::c());
    TPresExam exam;
    Reset(exam);
    // Day: heart rate = 100 - SAD / 2 (negative slope); night: empty.
    AddMeasurement(exam, At(0, 10, 0), 120, 80, 40);
    AddMeasurement(exam, At(0, 11, 0), 140, 80, 30)->ExcludeReason = 3; // still counts here
    AddMeasurement(exam, At(0, 12, 0), 160, 80, 20);
    AddMeasurement(exam, At(0, 13, 0), 170, 80, 20)->Data.Error = 2;
    TPresCorrelationTable t;
    TPresCorrelationChart charts[3];
    FillCorrelationTable(exam, apkSad, apkHeartRate, t, charts);
    EXPECT_EQ(t.Cells[0][2], QStringLiteral("Дневные часы\n07:00 - 23:00"));
    EXPECT_EQ(t.Cells[3][0], QStringLiteral("СКО / Средний ЧП"));
    EXPECT_EQ(t.Cells[1][1], "3");
    EXPECT_EQ(t.Cells[2][1], "-1.0000");
    EXPECT_EQ(t.Cells[4][1], "16.33 / 140"); // divisor n: sqrt(800 / 3)
    EXPECT_EQ(t.Cells[5][1], QStringLiteral("ЧП = -0.50 * САД + 100.00"));
    EXPECT_EQ(t.Cells[6][1], QStringLiteral("САД = -2.00 * ЧП + 200.00"));
    EXPECT_EQ(t.Cells[1][3], "---");
    EXPECT_EQ(t.Cells[2][3], "---");
    EXPECT_EQ(t.Cells[5][3], "---");
    const TPresCorrelationChart &all = charts[0];
    EXPECT_EQ(all.Points.size(), 3u);
    EXPECT_EQ(all.XMin, 110);
    EXPECT_EQ(all.XMax, 170);
    EXPECT_EQ(all.YMin, 10);
    EXPECT_EQ(all.YMax, 50);
    ASSERT_TRUE(all.HasCenter);
    EXPECT_EQ(all.Center, QPointF(140, 30));
    ASSERT_TRUE(all.HasLine1);
    // y = 100 - x / 2 from x = 110 (y 45) to x = 170 (y 15): inside the box.
    EXPECT_EQ(all.Line1[0], QPointF(110, 45));
    EXPECT_EQ(all.Line1[1], QPointF(170, 15));
    const TPresCorrelationChart &night = charts[2];
    EXPECT_TRUE(night.Points.empty());
    EXPECT_EQ(night.XMin, 80);
    EXPECT_EQ(night.YMax, 120);
    EXPECT_FALSE(night.HasCenter || night.HasLine1 || night.HasLine2);

    // X = Y: coefficient 1, slopes 1, a negative intercept written with " - ".
    FillCorrelationTable(exam, apkDad, apkDad, t, charts);
    EXPECT_EQ(t.Cells[2][1], "---"); // DAD constant
    FillCorrelationTable(exam, apkSad, apkSad, t, charts);
    EXPECT_EQ(t.Cells[2][1], "1.0000");
    EXPECT_EQ(t.Cells[5][1], QStringLiteral("САД = 1.00 * САД + 0.00"));
    FillCorrelationTable(exam, apkHeartRate, apkSad, t, charts);
    EXPECT_EQ(t.Cells[5][1], QStringLiteral("САД = -2.00 * ЧП + 200.00"));
    // SAD = 2 * DAD - 20.
    TPresExam line;
    Reset(line);
    AddMeasurement(line, At(0, 10, 0), 120, 70);
    AddMeasurement(line, At(0, 11, 0), 140, 80);
    AddMeasurement(line, At(0, 12, 0), 160, 90);
    FillCorrelationTable(line, apkDad, apkSad, t, charts);
    EXPECT_EQ(t.Cells[5][1], QStringLiteral("САД = 2.00 * ДАД - 20.00"));
    EXPECT_EQ(t.Cells[6][1], QStringLiteral("ДАД = 0.50 * САД + 10.00"));
}

TEST(Correlation, OneMeasurementAndAllFailed)
{
    const TLocaleScope comma(QLocale(QLocale::Russian, QLocale::Russia));
    TPresExam exam;
    Reset(exam);
    AddMeasurement(exam, At(0, 10, 0), 125, 80, 70);
    AddMeasurement(exam, At(1, 1, 0), 125, 80, 70)->Data.Error = 2;
    TPresCorrelationTable t;
    TPresCorrelationChart charts[3];
    FillCorrelationTable(exam, apkSad, apkHeartRate, t, charts);
    EXPECT_EQ(t.Cells[1][2], "1");
    EXPECT_EQ(t.Cells[2][2], "---");
    EXPECT_EQ(t.Cells[3][2], "0,00 / 70");
    EXPECT_EQ(t.Cells[4][2], "0,00 / 125");
    EXPECT_EQ(t.Cells[5][2], "---");
    EXPECT_EQ(t.Cells[6][2], "---");
    EXPECT_EQ(charts[1].Points.size(), 1u);
    EXPECT_TRUE(charts[1].HasCenter);
    EXPECT_FALSE(charts[1].HasLine1 || charts[1].HasLine2);
    // The night holds only a failed measurement.
    EXPECT_EQ(t.Cells[1][3], "0");
    EXPECT_EQ(t.Cells[3][3], "---");
    EXPECT_TRUE(charts[2].Points.empty());
}

TEST(Compare, DefaultIntervalsAndShortExam)
{
    TPresExam exam;
    Reset(exam);
    AddMeasurement(exam, At(0, 10, 0), 120);
    AddMeasurement(exam, At(0, 10, 30), 130);
    TPresCompareIntervals w = InitCompareIntervals(exam);
    ASSERT_TRUE(w.Active);
    // Under 40 minutes: both intervals span the whole limits.
    EXPECT_NEAR(w.MinTime, At(0, 9, 50), 1e-9);
    EXPECT_NEAR(w.MaxTime, At(0, 10, 40), 1e-9);
    EXPECT_EQ(w.Bounds[pcbBegin1], w.MinTime);
    EXPECT_EQ(w.Bounds[pcbEnd1], w.MaxTime);
    EXPECT_EQ(w.Bounds[pcbBegin2], w.MinTime);
    EXPECT_EQ(w.Bounds[pcbEnd2], w.MaxTime);
    AddMeasurement(exam, At(0, 14, 0), 150);
    exam.NumberRecordDays();
    w = InitCompareIntervals(exam);
    EXPECT_NEAR(w.Bounds[pcbEnd1], At(0, 10, 50), 1e-9);
    EXPECT_NEAR(w.Bounds[pcbBegin2], At(0, 13, 10), 1e-9);
    TPresCompareTable t;
    InitCompareTable(t);
    FillCompareValues(exam, w.Bounds, t);
    EXPECT_EQ(t.Cells[0][1], QStringLiteral("Интервал 1\nот 02-03-2026 09:50 до 02-03-2026 10:50"));
    EXPECT_EQ(t.Cells[1][1], "2");
    EXPECT_EQ(t.Cells[2][1], "125");
    EXPECT_EQ(t.Cells[5][2], QStringLiteral("150  ЧП=70  (1д) 14:00"));
    // An interval without analysed measurements: "---", not 0.
    const double gap[4] = {At(0, 11, 0), At(0, 12, 0), At(0, 11, 0), At(0, 11, 0)};
    FillCompareValues(exam, gap, t);
    EXPECT_EQ(t.Cells[1][1], "---");
    EXPECT_EQ(t.Cells[10][2], "---");

    TPresExam none;
    Reset(none);
    EXPECT_FALSE(InitCompareIntervals(none).Active);
}

// An interval that holds no measurement has no means either, also where the
// integral method has minutes interpolated across it; an interval with one
// measurement keeps its values.
TEST(Compare, AnIntervalWithoutAMeasurementShowsNoMean)
{
    for (const int method : {0, 1}) {
        SCOPED_TRACE(method);
        TPresExam exam;
        Reset(exam);
        exam.AnalyseParams.AverageMethod = method;
        AddMeasurement(exam, At(0, 10, 0), 120, 80, 60);
        AddMeasurement(exam, At(0, 12, 0), 140, 90, 70);
        exam.NumberRecordDays();
        TPresCompareTable t;
        InitCompareTable(t);
        const double bounds[4] = {At(0, 10, 30), At(0, 11, 30), At(0, 11, 30), At(0, 12, 30)};
        FillCompareValues(exam, bounds, t);
        for (int row = 1; row <= 10; ++row)
            EXPECT_EQ(t.Cells[row][1].toStdString(), "---") << row;
        EXPECT_EQ(t.Cells[1][2], "1");
        for (int row = 2; row <= 10; ++row)
            EXPECT_NE(t.Cells[row][2].toStdString(), "---") << row;
        if (method == 0) {
            EXPECT_EQ(t.Cells[2][2], "140");
            EXPECT_EQ(t.Cells[4][2], "70");
        }
    }
}

TEST(Compare, TypedBoundsClampAndPushTheOther)
{
    TPresCompareIntervals w;
    w.Active = true;
    w.MinTime = 10;
    w.MaxTime = 11;
    const double start[4] = {10, 10.2, 10.5, 11};
    std::copy(start, start + 4, w.Bounds);
    CompareEndChanged(w, 1, 9.5); // end before the begin, and before the limit
    EXPECT_EQ(w.Bounds[pcbEnd1], 10);
    EXPECT_EQ(w.Bounds[pcbBegin1], 10);
    CompareBeginChanged(w, 2, 10.9); // begin after... still before the end
    EXPECT_EQ(w.Bounds[pcbBegin2], 10.9);
    CompareEndChanged(w, 2, 10.7); // end before begin moves the begin
    EXPECT_EQ(w.Bounds[pcbBegin2], 10.7);
    CompareBeginChanged(w, 1, 10.4); // begin after the end moves the end
    EXPECT_EQ(w.Bounds[pcbEnd1], 10.4);
    CompareBeginChanged(w, 1, 9999 * 366.0); // a year-9999 value is clamped
    EXPECT_EQ(w.Bounds[pcbBegin1], 11);
    EXPECT_EQ(w.Bounds[pcbEnd1], 11);
}

TEST(Compare, HitOrderAndDrags)
{
    const double px[4] = {100, 103, 106, 200};
    struct Case {
        double X;
        int Interval, Part;
    } cases[] = {
        {102, 1, pcpBegin}, // near b1 and e1 (and b2): b1 first
        {107, 1, pcpEnd},   // within 4 of e1 and b2: e1 first
        {110, 2, pcpBegin}, {150, 2, pcpWhole}, {204, 2, pcpEnd}, {90, 0, pcpNone}, {95, 0, pcpNone},
    };
    for (const Case &c : cases) {
        int interval = -1, part = -1;
        EXPECT_EQ(CompareHitTest(px, c.X, interval, part), c.Part != pcpNone) << c.X;
        EXPECT_EQ(interval, c.Interval) << c.X;
        EXPECT_EQ(part, c.Part) << c.X;
    }
    const double overlap[4] = {100, 300, 150, 250};
    int interval = 0, part = 0;
    ASSERT_TRUE(CompareHitTest(overlap, 200, interval, part));
    EXPECT_EQ(interval, 1);

    // Interval 2 dragged whole past the end: the begin follows, the end stops.
    TPresCompareIntervals w;
    w.MinTime = 10;
    w.MaxTime = 11;
    const double start[4] = {10, 10.1, 10.8, 10.9};
    std::copy(start, start + 4, w.Bounds);
    double b = 0, e = 0;
    CompareDragBounds(pcpWhole, 10.8, 10.9, 10.5, 10.3, b, e);
    EXPECT_NEAR(b, 11.0, 1e-12);
    EXPECT_NEAR(e, 11.1, 1e-12);
    CompareBeginChanged(w, 2, b);
    CompareEndChanged(w, 2, e);
    EXPECT_NEAR(w.Bounds[pcbBegin2], 11.0, 1e-12);
    EXPECT_EQ(w.Bounds[pcbEnd2], 11);
    CompareDragBounds(pcpEnd, 10, 10.1, 10.05, 10.3, b, e);
    EXPECT_EQ(b, 10);
    EXPECT_EQ(e, 10.05);
}
