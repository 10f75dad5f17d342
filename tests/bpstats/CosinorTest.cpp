/*
 * Fits 24-hour and combined 24- and 12-hour cosine waves to samples made from known coefficients
 * and checks that these come back. Times are in days, while phases are angles counted from the
 * first sample, from -2 pi to 0. A fit hands its mean, amplitudes and phases back through
 * reference arguments, and the residual functions take the same numbers to measure the spread
 * around the curve. A fit that isn't possible returns false and leaves the outputs alone, which
 * the tests see from a preset -1.
 */
#include "bpstats/PresCosinor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr double Pi = 3.141592653589793;

// Parallel arrays: values[i] was taken at times[i], and both must keep the same length.
struct Samples {
    std::vector<double> times;
    std::vector<double> values;
};

// Model values written out here, independent of the code under test.
double Wave(double hours, double mesor, double a24, double phi24, double a12 = 0, double phi12 = 0)
{
    // The phase is added to the angle, so a wave peaks at -phi x period / (2 pi) hours: phi24 =
    // -pi / 2 puts the peak at 6 hours.
    return mesor + a24 * std::cos(2 * Pi * hours / 24 + phi24) + a12 * std::cos(2 * Pi * hours / 12 + phi12);
}

// Measurements as a recorder takes them: every 30 min from 07:00 to 23:00,
// hourly at night, over `days` days, starting at a TDateTime day `start`.
Samples Schedule(double start, int days, double mesor, double a24, double phi24, double a12 = 0,
                 double phi12 = 0)
{
    Samples s;
    const double t0 = start + 7.0 / 24;
    // m counts minutes from the first sample at 07:00 and stops before the end. One day gives 32
    // half-hourly and 8 hourly samples, 40 in all.
    for (int m = 0; m < days * 1440; m += 30) {
        const int minuteOfDay = (7 * 60 + m) % 1440;
        const bool day = minuteOfDay >= 7 * 60 && minuteOfDay < 23 * 60;
        if (!day && m % 60 != 0)
            continue;
        // The wave runs from the first sample and not from midnight, so the phase put in is the
        // very phase the fit should return.
        const double h = m / 60.0;
        s.times.push_back(t0 + m / 1440.0);
        s.values.push_back(Wave(h, mesor, a24, phi24, a12, phi12));
    }
    return s;
}

std::vector<double> EveryFiveMinutes(int hours)
{
    std::vector<double> h;
    // The end point is included: 4 hours give 49 samples.
    for (int m = 0; m <= hours * 60; m += 5)
        h.push_back(m / 60.0);
    return h;
}

} // namespace

// The coefficients follow beta = A cos(phi) and gamma = -A sin(phi), and the sign of each picks
// the quadrant. The result never turns positive: a plain arctangent would give +k for (2, -1),
// where k - 2 pi is wanted. Note the two edge cases: (1, 0) gives a full turn of -2 pi, while (0,
// 0), which has no direction, gives 0.
TEST(Cosinor, AcrophaseQuadrants)
{
    // The angle of a (2, 1) vector, shared by the four cases that differ only in signs.
    const double k = std::atan(0.5);
    struct Case {
        double beta, gamma, phi;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, -2 * Pi},      // peak at the time of day of the first sample
        {-1, 0, -Pi},
        {0, 1, -Pi / 2},
        {0, -1, -Pi - Pi / 2},
        {2, 1, -k},
        {-2, 1, k - Pi},
        {-2, -1, -Pi - k},
        {2, -1, k - 2 * Pi},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(CosinorAcrophase(c.beta, c.gamma), c.phi, 1e-12) << c.beta << "," << c.gamma;
}

TEST(Cosinor, HourlyDayRecoversTheWave)
{
    // y = 120 + 10 cos(2 pi t / 24 - pi / 2): peak six hours after the first sample.
    Samples s;
    for (int h = 0; h < 24; ++h) {
        s.times.push_back(46000.25 + h / 24.0);
        s.values.push_back(120 + 10 * std::cos(2 * Pi * h / 24 - Pi / 2));
    }
    double m = 0, a = 0, phi = 0;
    ASSERT_TRUE(FitCosinor24(s.times, s.values, m, a, phi));
    EXPECT_NEAR(m, 120, 1e-9);
    EXPECT_NEAR(a, 10, 1e-9);
    EXPECT_NEAR(phi, -Pi / 2, 1e-9);

    double m2, a24, p24, a12, p12;
    // The larger model must find the same 24-hour wave and give the other one no amplitude. The
    // phase p12 isn't compared, as it means nothing at amplitude 0.
    ASSERT_TRUE(FitCosinor24x12(s.times, s.values, m2, a24, p24, a12, p12));
    EXPECT_NEAR(m2, 120, 1e-9);
    EXPECT_NEAR(a24, 10, 1e-9);
    EXPECT_NEAR(p24, -Pi / 2, 1e-9);
    EXPECT_NEAR(a12, 0, 1e-9);
}

TEST(Cosinor, IrregularScheduleRecoversBothModels)
{
    struct Case {
        double mesor, a24, phi24, a12, phi12;
    };
    // The phases lie between -2 pi and 0, so they can be compared without wrapping. In the last
    // case the 12-hour wave is eight times the 24-hour one, so a strong second wave must not spill
    // into the weak first one.
    const Case cases[] = {
        {130, 15, -1.0, 0, 0},
        {80, 8, -4.0, 3, -2.5},
        {72, 12, -5.9, 6, -0.3},
        {125, 0.5, -3.0, 4, -6.0},
    };
    for (const auto &c : cases) {
        // Nights have half as many samples per hour as days, so a plain average would lean towards
        // the day values; the mean level has to be solved together with the waves.
        const Samples s = Schedule(46001.0, 2, c.mesor, c.a24, c.phi24, c.a12, c.phi12);
        double m, a24, p24, a12, p12;
        ASSERT_TRUE(FitCosinor24x12(s.times, s.values, m, a24, p24, a12, p12));
        EXPECT_NEAR(m, c.mesor, 1e-7);
        EXPECT_NEAR(a24, c.a24, 1e-7);
        EXPECT_NEAR(p24, c.phi24, 1e-7);
        EXPECT_NEAR(a12, c.a12, 1e-7);
        if (c.a12 != 0) { // a vanishing wave has no phase
            EXPECT_NEAR(p12, c.phi12, 1e-7);
        }
        // The single-wave model can return the exact coefficients only when there is no 12-hour
        // part in the data.
        if (c.a12 == 0) {
            double m1, a1, p1;
            ASSERT_TRUE(FitCosinor24(s.times, s.values, m1, a1, p1));
            EXPECT_NEAR(m1, c.mesor, 1e-7);
            EXPECT_NEAR(a1, c.a24, 1e-7);
            EXPECT_NEAR(p1, c.phi24, 1e-7);
        }
    }
}

TEST(Cosinor, WholeDayShiftChangesNothing)
{
    const Samples a = Schedule(46001.0, 1, 110, 9, -2.0);
    Samples b = a;
    // Whole days leave the clock times as they were, so the result must not depend on the date.
    for (double &t : b.times)
        t += 3;
    double m1, a1, p1, m2, a2, p2;
    ASSERT_TRUE(FitCosinor24(a.times, a.values, m1, a1, p1));
    ASSERT_TRUE(FitCosinor24(b.times, b.values, m2, a2, p2));
    EXPECT_NEAR(m1, m2, 1e-9);
    EXPECT_NEAR(a1, a2, 1e-9);
    EXPECT_NEAR(p1, p2, 1e-9);
}

TEST(Cosinor, SingularOrNearSingularSamplesGiveNoFit)
{
    struct Case {
        const char *what;
        std::vector<double> hours;
        bool fit24, fit24x12;
    };
    // Three coefficients need three distinct times and five need five, however many samples repeat
    // them. Enough distinct times may still not do: five within one hour carry the 24-hour fit but
    // are too close together for the combined one.
    const std::vector<Case> cases = {
        {"no samples", {}, false, false},
        {"one time only", {5, 5, 5, 5}, false, false},
        // Mathematically singular, yet the determinant is not exactly 0 in
        // double arithmetic: the plain inverse would give huge amplitudes.
        {"two distinct times", {0, 0, 5, 5, 5}, false, false},
        {"four distinct times for five coefficients", {0, 4.0 / 3, 8.0 / 3, 4}, true, false},
        {"five measurements within one hour", {0, 0.25, 0.5, 0.75, 1}, true, false},
        // the cosinor page's own minimum: four measurements over four hours
        {"four measurements over four hours", {0, 1, 2, 4}, true, false},
        {"five measurements over four hours", {0, 1, 2, 3, 4}, true, true},
        // the narrowest sound set the callers accept: its normalised
        // determinant is about 1e-11, close above the cut
        {"every five minutes over four hours", EveryFiveMinutes(4), true, true},
    };
    for (const auto &c : cases) {
        Samples s;
        for (double h : c.hours) {
            s.times.push_back(46000.5 + h / 24);
            // The values only need to be smooth and finite; whether a fit is possible is decided
            // by the times.
            s.values.push_back(120 + 7 * std::sin(h) + h);
        }
        double m = -1, a = -1, p = -1, a12 = -1, p12 = -1;
        EXPECT_EQ(FitCosinor24(s.times, s.values, m, a, p), c.fit24) << c.what;
        if (!c.fit24) {
            EXPECT_EQ(m, -1) << c.what;
            EXPECT_EQ(a, -1) << c.what;
            EXPECT_EQ(p, -1) << c.what;
        } else {
            // A nearly singular system that slipped through would show up as an enormous
            // amplitude, although the samples here stay within a few dozen units of 120.
            EXPECT_LT(a, 1000) << c.what;
        }
        // A successful first fit has overwritten these three, so they are preset again before the
        // second; a12 hasn't been passed to anything yet.
        m = a = p = -1;
        EXPECT_EQ(FitCosinor24x12(s.times, s.values, m, a, p, a12, p12), c.fit24x12) << c.what;
        if (!c.fit24x12) {
            EXPECT_EQ(m, -1) << c.what;
            EXPECT_EQ(a12, -1) << c.what;
        }
    }

    const std::vector<double> t = {46000.1, 46000.2, 46000.3};
    const std::vector<double> v = {120, 130};
    double m = -1, a = -1, p = -1;
    EXPECT_FALSE(FitCosinor24(t, v, m, a, p)) << "lengths differ";
    EXPECT_EQ(m, -1);
}

TEST(Cosinor, ResidualDeviation)
{
    // The filter receives a sample's time and decides whether it counts, which lets a caller take
    // the deviation of one part of the exam against a curve fitted to the whole.
    const auto all = [](double) { return true; };
    const auto none = [](double) { return false; };
    const double m = 120, a = 10, phi = -1.2;

    // On the curve: 0 wherever two samples count.
    const Samples exact = Schedule(46001.0, 1, m, a, phi);
    int sd = -1;
    EXPECT_TRUE(CalcCosinorResidualSd24(all, exact.times, exact.values, m, a, phi, sd));
    EXPECT_EQ(sd, 0);
    EXPECT_FALSE(CalcCosinorResidualSd24(none, exact.times, exact.values, m, a, phi, sd));
    EXPECT_EQ(sd, 0);
    // Exact comparison of doubles works here because the time is taken from the same array that is
    // passed in.
    const double second = exact.times[1];
    EXPECT_FALSE(CalcCosinorResidualSd24([&](double t) { return t == second; }, exact.times,
                                         exact.values, m, a, phi, sd))
        << "a single sample has no deviation";

    // Residuals of +-d around the curve: sqrt(n d^2 / (n - 1)).
    Samples off = exact;
    const double d = 6;
    // For the 40 samples this gives sqrt(40 x 36 / 39) = 6.08, which rounds to 6.
    for (size_t i = 0; i < off.values.size(); ++i)
        off.values[i] += (i % 2 ? d : -d);
    const double n = static_cast<double>(off.values.size());
    ASSERT_TRUE(CalcCosinorResidualSd24(all, off.times, off.values, m, a, phi, sd));
    EXPECT_EQ(sd, static_cast<int>(std::floor(std::sqrt(n * d * d / (n - 1)) + 0.5)));

    // Rounding half away from zero on a flat model: roots 7.5 and 7.49.
    const std::vector<double> t2 = {46000.0, 46000.1};
    // With two samples the divisor is 1, so the root of 7.5 squared plus 0 is 7.5 and rounds to 8.
    // The deviation is taken from the curve; taken from the mean of the residuals it would be
    // about 5.3.
    EXPECT_TRUE(CalcCosinorResidualSd24(all, t2, {7.5, 0}, 0, 0, 0, sd));
    EXPECT_EQ(sd, 8);
    EXPECT_TRUE(CalcCosinorResidualSd24(all, t2, {7.49, 0}, 0, 0, 0, sd));
    EXPECT_EQ(sd, 7);
    // Squaring drops the sign, so a residual of -7.5 gives the same 8.
    EXPECT_TRUE(CalcCosinorResidualSd24x12(all, t2, {-7.5, 0}, 0, 0, 0, 0, 0, sd));
    EXPECT_EQ(sd, 8);
}

TEST(Cosinor, TwoWaveFitNeverWorseOverTheWholeExam)
{
    // A 12-hour component the 24-hour model cannot follow.
    const Samples s = Schedule(46001.0, 2, 100, 10, -2.0, 5, -1.0);
    const auto all = [](double) { return true; };
    double m, a, p, m2, a24, p24, a12, p12;
    ASSERT_TRUE(FitCosinor24(s.times, s.values, m, a, p));
    ASSERT_TRUE(FitCosinor24x12(s.times, s.values, m2, a24, p24, a12, p12));
    int sd24 = -1, sd2 = -1;
    ASSERT_TRUE(CalcCosinorResidualSd24(all, s.times, s.values, m, a, p, sd24));
    ASSERT_TRUE(CalcCosinorResidualSd24x12(all, s.times, s.values, m2, a24, p24, a12, p12, sd2));
    // The data come from the two-wave model itself, so nothing is left over. The single wave must
    // miss by enough to survive rounding to a whole number.
    EXPECT_EQ(sd2, 0);
    EXPECT_GT(sd24, 0);
}
