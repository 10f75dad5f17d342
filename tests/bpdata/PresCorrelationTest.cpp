// Correlation, regression and the plain data of the correlation charts.
#include "bpdata/PresCorrelation.h"
#include "PresStatsFixture.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace PresStatsFixture;

namespace {

// Equation texts use the current decimal separator; these expect a point.
class PointLocale {
public:
    // The member saved is initialised before this body runs, and a default-constructed QLocale is
    // the current default, so it already holds the earlier locale when the C locale takes over.
    PointLocale() { QLocale::setDefault(QLocale::c()); }
    // Restoring in the destructor also covers a test that a failed ASSERT leaves early.
    ~PointLocale() { QLocale::setDefault(saved); }

private:
    QLocale saved;
};

// GoogleTest builds a new fixture object for each test, so no record carries over from one to the
// next, and the old default locale comes back when the fixture is destroyed.
class PresCorrelation : public ::testing::Test {
protected:
    void SetUp() override { Reset(exam); }
    PointLocale locale;
    TPresExam exam;
};

} // namespace

// Only the records at 23:30 and 02:00 count as night, which leaves the pairs (120, 80) and (140,
// 90). Two rising points lie on one line, so r must be 1 and both regressions can be checked by
// hand.
TEST_F(PresCorrelation, NightPairGivesExactLines)
{
    AddMeasurement(exam, At(0, 12, 0), 150, 70);
    AddMeasurement(exam, At(0, 23, 30), 120, 80);
    AddMeasurement(exam, At(0, 18, 0), 110, 95); // day, any values
    AddMeasurement(exam, At(1, 2, 0), 140, 90);

    double r = 0;
    bool valid = false;
    CalcCorrelation(exam, apkSad, apkDad, aikNight, r, valid);
    ASSERT_TRUE(valid);
    EXPECT_NEAR(r, 1.0, 1e-12);

    std::vector<double> x, y;
    // The two vectors pair up by index alone, so both calls must use the same interval.
    exam.CollectParamValues(apkSad, aikNight, x);
    exam.CollectParamValues(apkDad, aikNight, y);
    double a = 0, b = 0;
    // By hand: the means are 130 and 85, the sum of products is 100 and the squares of x sum to
    // 200, so the slope is 100 / 200 = 0.5 and the intercept 85 - 0.5 * 130 = 20.
    CalcRegression(x, y, a, b, valid);
    ASSERT_TRUE(valid);
    EXPECT_NEAR(b, 0.5, 1e-12);
    EXPECT_NEAR(a, 20, 1e-9);
    EXPECT_EQ(FormatRegressionEquation(apkSad, apkDad, a, b, false), QStringLiteral("ДАД = 0.50 * САД + 20.00"));
    // With the roles swapped the divisor is the squares of DAD, 50: the slope is 100 / 50 = 2 and
    // the intercept 130 - 2 * 85 = -40. The last argument of the formatter then picks the form
    // without spaces.
    CalcRegression(y, x, a, b, valid);
    ASSERT_TRUE(valid);
    EXPECT_NEAR(b, 2, 1e-12);
    EXPECT_NEAR(a, -40, 1e-9);
    EXPECT_EQ(FormatRegressionEquation(apkDad, apkSad, a, b, true), QStringLiteral("САД=2.00*ДАД-40.00"));

    double mean = 0, sd = 0;
    CalcVectorMean(x, mean, valid);
    EXPECT_EQ(mean, 130);
    CalcVectorStdDev(x, mean, sd, valid);
    EXPECT_EQ(sd, 10); // population form: divisor n

    // Whole exam by hand: means 130 and 83.75.
    int count = 0;
    // (70 + 80 + 95 + 90) / 4 = 83.75 is exact in binary, so plain equality will do.
    CalcSuccessfulMean(exam, apkDad, aikWholeExam, mean, count);
    EXPECT_EQ(mean, 83.75);
    EXPECT_EQ(count, 4);
    CalcCorrelation(exam, apkSad, apkDad, aikWholeExam, r, valid);
    ASSERT_TRUE(valid);
    // dx = 20, -10, -20, 10; dy = -13.75, -3.75, 11.25, 6.25
    const double sxy = 20 * -13.75 + -10 * -3.75 + -20 * 11.25 + 10 * 6.25;
    const double sxx = 400 + 100 + 400 + 100;
    const double syy = 13.75 * 13.75 + 3.75 * 3.75 + 11.25 * 11.25 + 6.25 * 6.25;
    // The sums are -400, 1000 and 368.75, so r is about -0.66: the two day records turn the sign
    // against the night's +1.
    EXPECT_NEAR(r, sxy / std::sqrt(sxx * syy), 1e-12);
}

TEST_F(PresCorrelation, ExclusionsCountFailuresDoNot)
{
    AddMeasurement(exam, At(0, 10, 0), 120, 80)->ExcludeReason = 1;
    AddMeasurement(exam, At(0, 11, 0), 140, 90)->AutoExclusion = adxAdaptation;
    // If this failed record were counted, the mean SAD would be 460 / 3 instead of 130 and the
    // correlation would turn negative.
    AddMeasurement(exam, At(0, 12, 0), 200, 50)->Data.Error = 4;
    AddEvent(exam, At(0, 12, 30));
    double r = 0, mean = 0;
    bool valid = false;
    int count = 0;
    CalcCorrelation(exam, apkSad, apkDad, aikDay, r, valid);
    ASSERT_TRUE(valid);
    EXPECT_NEAR(r, 1, 1e-12);
    CalcSuccessfulMean(exam, apkSad, aikDay, mean, count);
    EXPECT_EQ(mean, 130);
    EXPECT_EQ(count, 2);
    std::vector<QPointF> points;
    // Points keep the order of the record list, with the first parameter as x and the second as y.
    FillCorrelationSeries(exam, apkSad, apkDad, aikDay, points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], QPointF(120, 80));
    EXPECT_EQ(points[1], QPointF(140, 90));
}

TEST_F(PresCorrelation, NoResultCases)
{
    // The start values differ from the expected ones, so a later check for 0 or false shows that
    // the function really wrote its output.
    double r = -2, a = -1, b = -1, mean = -1, sd = -1;
    bool valid = true;
    int count = -1;
    CalcCorrelation(exam, apkSad, apkDad, aikNight, r, valid);
    EXPECT_FALSE(valid);
    CalcSuccessfulMean(exam, apkSad, aikNight, mean, count);
    EXPECT_EQ(mean, 0);
    EXPECT_EQ(count, 0);

    // Constant SAD at night: no coefficient, no regression on SAD, slope 0 the other way.
    AddMeasurement(exam, At(0, 23, 30), 120, 80);
    AddMeasurement(exam, At(1, 1, 0), 120, 90);
    // The call above left valid false; it is set again so that the next false has to come from
    // CalcCorrelation.
    valid = true;
    CalcCorrelation(exam, apkSad, apkDad, aikNight, r, valid);
    EXPECT_FALSE(valid);
    std::vector<double> x, y;
    exam.CollectParamValues(apkSad, aikNight, x);
    exam.CollectParamValues(apkDad, aikNight, y);
    // SAD as x has no spread, so the slope would be a division by zero: the result is invalid and
    // both coefficients are cleared.
    CalcRegression(x, y, a, b, valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    // DAD as x does vary, so a fit exists: slope 0 and the mean SAD, 120, as intercept.
    CalcRegression(y, x, a, b, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(a, 120);

    CalcRegression({}, {}, a, b, valid);
    EXPECT_FALSE(valid);
    // Vectors of different lengths cannot be paired and are refused.
    CalcRegression({1, 2}, {1}, a, b, valid);
    EXPECT_FALSE(valid);
    CalcVectorMean({}, mean, valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(mean, 0);
    CalcVectorStdDev({}, 5, sd, valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(sd, 0);
    // The mean comes from the caller: sqrt((25 + 25) / 2) = 5.
    CalcVectorStdDev({100, 110}, 105, sd, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(sd, 5);

    std::vector<QPointF> points;
    FillCorrelationSeries(exam, apkSad, apkDad, aikSpec1, points);
    FillCorrelationSeries(exam, apkSad, apkDad, 4, points);
    EXPECT_TRUE(points.empty());
}

// The expected limits go to the enclosing ten and then one ten further: 101 gives 100 and then 90,
// 139 gives 140 and then 150. Without points both axes fall back to 80..120.
TEST(PresCorrelationChart, AxisRangesRoundOutwardToTens)
{
    struct Case {
        std::vector<QPointF> points;
        double xMin, xMax, yMin, yMax;
    };
    const Case cases[] = {
        {{}, 80, 120, 80, 120},
        {{{101, 95}, {139, 142}}, 90, 150, 80, 160},
        {{{90, 60}, {90, 60}}, 80, 100, 50, 70}, // an extreme on a ten still gets a step
    };
    for (const Case &c : cases) {
        double x0, x1, y0, y1;
        GetCorrelationAxisRanges(c.points, x0, x1, y0, y1);
        EXPECT_EQ(x0, c.xMin);
        EXPECT_EQ(x1, c.xMax);
        EXPECT_EQ(y0, c.yMin);
        EXPECT_EQ(y1, c.yMax);
    }
}

// The line is cut where it meets the panel's edge: with -120 + 2x, y is 50 at x = 85 and 100 at x
// = 110. For the horizontal lines the expected x is the limit minus the intercept, 100 - 130 = -30
// and 50 - 10 = 40; both ends coincide left of 80, so nothing is left to see.
TEST(PresCorrelationChart, RegressionLineClippedToThePanel)
{
    struct Case {
        const char *what;
        double intercept, slope;
        // When set, the equation gives the bottom axis value from the left axis value. The swapped
        // case, x = -40 + 2y, is the "inside" line solved for x, so it must give the same end
        // points.
        bool swapped;
        QPointF start, end;
    };
    // Panel: bottom axis 80..160, left axis 50..100.
    const Case cases[] = {
        {"inside", 20, 0.5, false, {80, 60}, {160, 100}},
        {"leaves at the top", 0, 1, false, {80, 80}, {100, 100}},
        {"enters at the bottom, leaves at the top", -120, 2, false, {85, 50}, {110, 100}},
        {"horizontal above the range collapses", 130, 0, false, {-30, 100}, {-30, 100}},
        {"horizontal below the range", 10, 0, false, {40, 50}, {40, 50}},
        // X on Y: v along the left axis (50..100), w along the bottom axis
        {"swapped", -40, 2, true, {80, 60}, {160, 100}},
    };
    for (const Case &c : cases) {
        QPointF s, e;
        ClipRegressionLine(80, 160, 50, 100, c.intercept, c.slope, c.swapped, s, e);
        EXPECT_NEAR(s.x(), c.start.x(), 1e-9) << c.what;
        EXPECT_NEAR(s.y(), c.start.y(), 1e-9) << c.what;
        EXPECT_NEAR(e.x(), c.end.x(), 1e-9) << c.what;
        EXPECT_NEAR(e.y(), c.end.y(), 1e-9) << c.what;
    }
}

TEST(PresCorrelationChart, NamesAndUnits)
{
    PointLocale locale;
    const struct {
        // Kinds run from 1 to 6; 0 and 7 check that a number on either side gives a dash.
        int kind;
        const char *name, *unit;
    } cases[] = {{1, "САД", "мм рт.ст."}, {2, "ДАД", "мм рт.ст."}, {3, "СрАД", "мм рт.ст."},
                 {4, "ПАД", "мм рт.ст."}, {5, "ЧП", "уд/мин"},     {6, "ИДП", "мм рт.ст./мин"},
                 {0, "-", "-"},           {7, "-", "-"}};
    for (const auto &c : cases) {
        EXPECT_EQ(GetParamName(c.kind), QString::fromUtf8(c.name));
        EXPECT_EQ(GetParamUnit(c.kind), QString::fromUtf8(c.unit));
    }
    // Flag i stands for parameter i + 1. With the third and fourth both set the lower one wins,
    // and with none set the answer is 6, the same as for the sixth flag alone.
    const bool none[6] = {}, third[6] = {false, false, true, true, false, false},
               sixth[6] = {false, false, false, false, false, true};
    EXPECT_EQ(GetCorrelateParam(none), 6);
    EXPECT_EQ(GetCorrelateParam(third), 3);
    EXPECT_EQ(GetCorrelateParam(sixth), 6);
    EXPECT_EQ(GetParamAxisTitle(5), QStringLiteral("ЧП, уд/мин"));
    // The operator carries the intercept's sign and the number after it is the magnitude, while
    // the slope keeps its own minus in front.
    EXPECT_EQ(FormatRegressionEquation(1, 2, -3.25, 0.5, false), QStringLiteral("ДАД = 0.50 * САД - 3.25"));
    EXPECT_EQ(FormatRegressionEquation(1, 2, 0, -0.5, true), QStringLiteral("ДАД=-0.50*САД+0.00"));
}

// A coefficient's sign is its own, also where its two decimals round to
// zero: a slightly falling line reads "-0,00", an intercept just below zero
// "- 0,00"; the comma of the user's locale throughout.
TEST(PresCorrelationChart, CoefficientsRoundingToZeroKeepTheirSign)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const struct {
        // The pairs sit on both sides of the rounding limit: -0.0049 still shows as -0,00, while
        // -0.005 becomes -0,01. A true zero takes no minus.
        double intercept, slope;
        bool compact;
        const char *text;
    } cases[] = {{79.8, -0.001, true, "ЧП=-0,00*САД+79,80"},
                 {79.8, -0.0049, false, "ЧП = -0,00 * САД + 79,80"},
                 {79.8, -0.005, true, "ЧП=-0,01*САД+79,80"},
                 {79.8, 0.001, false, "ЧП = 0,00 * САД + 79,80"},
                 {79.8, 0.0, true, "ЧП=0,00*САД+79,80"},
                 {-0.004, 0.35, true, "ЧП=0,35*САД-0,00"},
                 {0.0, 0.35, true, "ЧП=0,35*САД+0,00"},
                 {-0.006, 0.35, true, "ЧП=0,35*САД-0,01"},
                 {-24.1, -1.5, false, "ЧП = -1,50 * САД - 24,10"}};
    for (const auto &c : cases)
        EXPECT_EQ(FormatRegressionEquation(1, 5, c.intercept, c.slope, c.compact), QString::fromUtf8(c.text))
            << c.intercept << " " << c.slope;
    // EXPECT does not leave the test on a failure, so this line is reached and the locale does not
    // leak into later tests.
    QLocale::setDefault(saved);
}
