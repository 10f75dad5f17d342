// Recorded signals of a measurement as numbers: channels and their fall-back,
// where marks land, step windows, the envelope points and the axis limits.
#include "bpdata/PresSignalData.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TAdDataRecord WithMarks(int markRate, std::vector<TMarkData> marks)
{
    TAdDataRecord d;
    d.MarkRate = markRate;
    d.Marks = std::move(marks);
    return d;
}

std::vector<TBellData> Bell(const std::vector<std::pair<float, float>> &pressureAmplitude)
{
    std::vector<TBellData> bell;
    for (const auto &[p, a] : pressureAmplitude) {
        TBellData b;
        b.Pressure = p;
        b.Amplitude = a;
        bell.push_back(b);
    }
    return bell;
}

} // namespace

TEST(PresSignalChannels, PresenceNeedsSamplesAndARate)
{
    TAdDataRecord d;
    EXPECT_FALSE(HasAnySignalChannel(PresentSignalChannels(d)));
    d.Pressure = {1, 2};
    d.PressureRate = 50;
    d.AccelZ = {5};
    d.AccelRate = 10;
    d.Korotkoff = {1};
    d.KorotkoffRate = 0; // a rate of 0 cannot place a sample in time
    d.Battery = {3000};
    d.BatteryRate = -1;
    const TSignalChannelSet present = PresentSignalChannels(d);
    EXPECT_TRUE(present[astPressure]);
    EXPECT_TRUE(present[astAccel]); // any axis will do
    EXPECT_FALSE(present[astKorotkoff]);
    EXPECT_FALSE(present[astBattery]);
    EXPECT_FALSE(present[astPulsation]);
}

TEST(PresSignalChannels, FallBackOrders)
{
    auto set = [](std::initializer_list<int> codes) {
        TSignalChannelSet s{};
        for (int c : codes)
            s[size_t(c)] = true;
        return s;
    };
    const struct {
        int Current;
        TSignalChannelSet Present;
        bool PulsationFirst;
        int Expected;
    } cases[] = {
        // After ECG 1 above and Korotkoff tones below, a record with pressure
        // and pulsations only: pressure above, pulsations below.
        {astEcg1, set({0, 1}), false, astPressure},
        {astKorotkoff, set({0, 1}), true, astPulsation},
        {astEcg1, set({0, 1, 2}), false, astEcg1}, // present channels stay
        {astPressure, set({4, 5, 6}), false, astKorotkoff}, // tones come before the accelerometer
        {astPulsation, set({0, 4}), true, astPressure},
        {astBattery, set({4, 6}), true, astBattery},
        {astEcg2, set({}), false, astPressure},
        {astEcg2, set({}), true, astPulsation},
        {42, set({3}), false, astEcg2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FallbackSignalChannel(c.Current, c.Present, c.PulsationFirst), c.Expected)
            << c.Current << " " << c.PulsationFirst;
}

TEST(PresSignalChannels, NamesCaptionsAndBodyPositions)
{
    EXPECT_EQ(GetSignalChannelName(astKorotkoff), QStringLiteral("Тоны Короткова"));
    EXPECT_EQ(GetSignalChannelName(7), QStringLiteral("-"));
    QString caption, unit, time;
    GetSignalChannelAxisTexts(astAccel, caption, unit, time);
    EXPECT_EQ(caption + unit + time, QStringLiteral("Амплитуда,mGВремя"));
    GetSignalChannelAxisTexts(9, caption, unit, time);
    EXPECT_TRUE(caption.isEmpty() && unit.isEmpty());
    EXPECT_EQ(GetBodyPositionText(-1), QStringLiteral("-"));
    EXPECT_EQ(GetBodyPositionText(6), QStringLiteral("Лежит на спине"));
    EXPECT_EQ(GetBodyPositionText(10), QStringLiteral("Идет"));
}

TEST(PresSignalMarks, PlacementOnTheSamples)
{
    const std::vector<float> samples = {10, 20, 30, 40};
    const TSignalTrace trace(50, samples);
    const struct {
        int32_t Position;
        int MarkRate;
        bool Placed;
        double T, Value;
    } cases[] = {
        {2, 50, true, 0.04, 30},    // exactly on sample 2
        {3, 50, true, 0.06, 40},    // on the last sample
        {3, 100, true, 0.03, 25},   // halfway between samples 1 and 2
        {1, 200, true, 0.005, 12.5},
        {7, 100, false, 0, 0},      // between sample 3 and beyond the end
        {4, 50, false, 0, 0},       // one past the end
        {-1, 50, false, 0, 0},
        {1, 0, false, 0, 0},        // no marks rate
        {1, -5, false, 0, 0},
    };
    for (const auto &c : cases) {
        double t = -1, v = -1;
        EXPECT_EQ(PlaceMarkOnSignal(trace, c.Position, c.MarkRate, t, v), c.Placed) << c.Position << "/" << c.MarkRate;
        if (c.Placed) {
            EXPECT_DOUBLE_EQ(t, c.T);
            EXPECT_DOUBLE_EQ(v, c.Value);
        }
    }
    // A mark landing exactly on a sample of a rate that is no power of two.
    const std::vector<float> many(400, 1.0f);
    std::vector<float> ramp(many.size());
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    double t = 0, v = 0;
    ASSERT_TRUE(PlaceMarkOnSignal(TSignalTrace(3, ramp), 299, 3, t, v)); // s = 3 x 299 / 3 = 299 exactly
    EXPECT_DOUBLE_EQ(v, 299);
}

TEST(PresSignalMarks, TargetsAndStepsOnTheSignal)
{
    TAdDataRecord d = WithMarks(10, {{2, 1},   // end without a begin: ignored
                                     {1, 2},   // step with an envelope point
                                     {4, 3},
                                     {1, 4},   // begin inside a step: ignored
                                     {3, 5},
                                     {2, 6},
                                     {1, 7},   // step without a point
                                     {5, 8},
                                     {2, 9},
                                     {1, 50},  // outside the samples: skipped, no step opens
                                     {2, 10}}); // so this end is ignored
    d.BellRate = 20;
    TBellData b;
    b.Position = 4; // 4 / 20 s = 2 / 10 s
    d.Bell = {b};
    std::vector<float> samples(11);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i * 10);
    const std::vector<TSignalMarkPoint> points = PlaceSignalMarks(d, TSignalTrace(10, samples));
    const std::vector<std::pair<TSignalMarkTarget, double>> expected = {
        {smtMarks, 20}, {smtPeaks, 30}, {smtBases, 50}, {smtMarks, 60},
        {smtBlankSteps, 70}, {smtPeaks, 80}, {smtBlankSteps, 90}};
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].Target, expected[i].first) << i;
        EXPECT_DOUBLE_EQ(points[i].Value, expected[i].second) << i;
    }
    d.MarkRate = 0;
    EXPECT_TRUE(PlaceSignalMarks(d, TSignalTrace(10, samples)).empty());
}

TEST(PresSignalMarks, StepMask)
{
    // Marks at 100 Hz on a signal of 10 samples at 20 Hz: index = round(pos / 5).
    const TAdDataRecord d = WithMarks(100, {{2, 3},     // end without begin
                                            {1, 5},     // -> 1
                                            {1, 12},    // a later begin replaces it: 2.4 -> 2
                                            {2, 27},    // 5.4 -> 5
                                            {1, 38},    // 7.6 -> 8
                                            {2, 500}}); // clamped to 10
    const std::vector<uint8_t> mask = BuildStepMask(d, 10, 20);
    EXPECT_EQ(mask, (std::vector<uint8_t>{0, 0, 1, 1, 1, 0, 0, 0, 1, 1}));
    EXPECT_EQ(BuildStepMask(d, 10, 0), std::vector<uint8_t>(10, 0));
    EXPECT_EQ(BuildStepMask(WithMarks(0, d.Marks), 10, 20), std::vector<uint8_t>(10, 0));
    // Halves go away from zero: 2.5 -> 3.
    EXPECT_EQ(BuildStepMask(WithMarks(100, {{1, 0}, {2, 25}}), 5, 10), (std::vector<uint8_t>{1, 1, 1, 0, 0}));
}

TEST(PresSignalMarks, StepInBellCompares64BitProducts)
{
    TAdDataRecord d = WithMarks(100, {{1, 30}, {2, 40}});
    d.BellRate = 50;
    TBellData b;
    b.Position = 15; // 15 x 100 == 30 x 50
    d.Bell = {b};
    EXPECT_TRUE(IsStepInBell(d, 0));
    EXPECT_FALSE(IsStepInBell(d, 1));
    EXPECT_FALSE(IsStepInBell(d, 2));
    EXPECT_FALSE(IsStepInBell(d, -1));
    d.BellRate = 0;
    EXPECT_FALSE(IsStepInBell(d, 0));
    d.BellRate = 50;
    d.MarkRate = 0;
    EXPECT_FALSE(IsStepInBell(d, 0));
    // 2 x 2147483647 wraps to -2 in 32 bits; the products differ.
    d = WithMarks(1, {{1, 2147483647}});
    d.BellRate = 2;
    b.Position = -2;
    d.Bell = {b};
    EXPECT_FALSE(IsStepInBell(d, 0));
    b.Position = 2147483647;
    d.MarkRate = 2;
    d.Bell = {b};
    EXPECT_TRUE(IsStepInBell(d, 0));
}

TEST(PresSignalMarks, StepBounds)
{
    const TAdDataRecord d = WithMarks(10, {{1, 10}, {3, 12}, {2, 20}, {1, 25}, {1, 30}, {2, 40}});
    const struct {
        double T;
        bool Found;
        double T1, T2;
    } cases[] = {
        {1.0, true, 1.0, 2.0}, {2.0, true, 1.0, 2.0}, {1.5, true, 1.0, 2.0},
        {2.6, false, 0, 0}, // the later begin at 3.0 replaced 2.5
        {3.0, true, 3.0, 4.0}, {4.01, false, 0, 0}, {0.5, false, 0, 0},
    };
    for (const auto &c : cases) {
        double t1 = -1, t2 = -1;
        EXPECT_EQ(FindStepBounds(d, c.T, t1, t2), c.Found) << c.T;
        if (c.Found) {
            EXPECT_DOUBLE_EQ(t1, c.T1);
            EXPECT_DOUBLE_EQ(t2, c.T2);
        }
    }
    double t1 = 0, t2 = 0;
    EXPECT_FALSE(FindStepBounds(WithMarks(0, d.Marks), 1.5, t1, t2));
}

TEST(PresSignalBell, OlderRecorderPoints)
{
    struct TExpected {
        double P, A;
        const char *Label;
    };
    const struct {
        const char *Name;
        std::vector<TBellData> Bell;
        std::vector<TExpected> Points;
    } cases[] = {
        {"ordinary",
         Bell({{160, 10}, {140, 40}, {120, 80}, {100, 60}, {80, 20}}),
         // mean at 120 (80); 75 % = 60 below it at 100; 50 % = 40 above it at 140
         {{120, 80, "120 (80)"}, {100, 60, "100 (60)"}, {140, 40, "140 (40)"}}},
        {"maximum first",
         Bell({{160, 80}, {140, 50}, {120, 30}}),
         // no crossing lies above the mean pressure: no systolic point
         {{160, 80, "160 (80)"}, {146.6667, 60, "146 (60)"}}},
        {"two equal maxima",
         Bell({{150, 20}, {130, 80}, {110, 80}, {90, 20}}),
         {{130, 80, "130 (80)"}, {103.3333, 60, "103 (60)"}, {143.3333, 40, "143 (40)"}}},
        {"never falls to half on the high side",
         Bell({{160, 70}, {140, 75}, {120, 80}, {100, 40}}),
         {{120, 80, "120 (80)"}, {110, 60, "110 (60)"}}},
        {"flat", Bell({{150, 5}, {140, 5}, {130, 5}}),
         // every pair holds both levels only when they equal the amplitude
         {{150, 5, "150 (5)"}}},
        {"fractions",
         Bell({{150.2f, 1.0f}, {96.7f, 3.2f}, {60, 1.0f}}),
         {{96.7, 3.2, "96 (3)"}, {83.3545, 2.4, "83 (2)"}, {135.6091, 1.6, "135 (1)"}}},
    };
    for (const auto &c : cases) {
        const TKx40BellPoints r = FindKx40BellPoints(c.Bell);
        ASSERT_EQ(r.Points.size(), c.Points.size()) << c.Name;
        for (size_t i = 0; i < r.Points.size(); ++i) {
            EXPECT_NEAR(r.Points[i].Pressure, c.Points[i].P, 1e-3) << c.Name << " " << i;
            EXPECT_NEAR(r.Points[i].Amplitude, c.Points[i].A, 1e-3) << c.Name << " " << i;
            EXPECT_EQ(r.Points[i].Label, QString::fromUtf8(c.Points[i].Label)) << c.Name << " " << i;
        }
    }
    const TKx40BellPoints r = FindKx40BellPoints(Bell({{160, 10}, {140, 40}, {120, 80}}));
    EXPECT_TRUE(r.HasAxes);
    EXPECT_DOUBLE_EQ(r.PressureMin, 120);
    EXPECT_DOUBLE_EQ(r.PressureMax, 160);
    EXPECT_DOUBLE_EQ(r.AmplitudeMax, 80);
    EXPECT_TRUE(FindKx40BellPoints({}).Points.empty());
}

TEST(PresSignalBell, PointCountNeedsARate)
{
    TAdDataRecord d;
    d.Bell = Bell({{150, 1}, {140, 2}});
    EXPECT_EQ(GetBellPointCount(d), 0);
    d.BellRate = 10;
    EXPECT_EQ(GetBellPointCount(d), 2);
}

TEST(PresSignalAxes, BatteryAxisMaximum)
{
    const std::pair<int, int> cases[] = {{3100, 3800}, {900, 1200}, {1000, 1200}, {2950, 3600},
                                         {1001, 1300}, {65535, 78700}, {0, 1200}};
    for (const auto &[largest, axis] : cases)
        EXPECT_EQ(BatteryAxisMaximum(largest), axis) << largest;
}

TEST(PresSignalAxes, StepAmplitudeText)
{
    const QString sep = QLocale().decimalPoint();
    EXPECT_EQ(BellAmplitudeText(2.46), QStringLiteral("2") + sep + QStringLiteral("00"));
    EXPECT_EQ(BellAmplitudeText(0.256), QStringLiteral("0") + sep + QStringLiteral("30"));
    EXPECT_EQ(BellAmplitudeText(0), QStringLiteral("0") + sep + QStringLiteral("00"));
}

TEST(PresSignalSearch, NearestPointIsTheFirstOfTheClosest)
{
    const std::vector<double> pixels = {10, 20, 20, 30, 40, 60};
    auto at = [&](int i) { return pixels[size_t(i)]; };
    const std::pair<double, int> cases[] = {
        {-5, 0}, {10, 0}, {15, 0}, // 5 px left and 5 px right: the first one
        {20, 1}, {21, 1}, {25, 1}, {26, 3}, {50, 4}, {51, 5}, {100, 5}};
    for (const auto &[x, expected] : cases) {
        EXPECT_EQ(FindNearestSortedIndex(int(pixels.size()), x, at), expected) << x;
        EXPECT_EQ(FindNearestIndex(int(pixels.size()), x, at), expected) << x;
    }
    EXPECT_EQ(FindNearestSortedIndex(0, 5, at), -1);
    EXPECT_EQ(FindNearestIndex(0, 5, at), -1);
    // Unordered points (a bell runs from high to low pressure).
    const std::vector<double> bell = {90, 70, 50, 30, 70};
    EXPECT_EQ(FindNearestIndex(5, 65, [&](int i) { return bell[size_t(i)]; }), 1);
    EXPECT_EQ(FindNearestIndex(5, 60, [&](int i) { return bell[size_t(i)]; }), 1);
}

TEST(PresSignalKorotkoff, ChosenValuesAreStoredWithoutTheCorrection)
{
    TAdDataRecord d;
    d.Hr = 66;
    d.KorHr = 0;
    d.KorError = 11;
    d.KorCorrection = 1;
    d.KorSadOffset = 5;
    d.KorDadOffset = -3;
    StoreKorSignalValues(d, 140, 90);
    EXPECT_EQ(d.KorSad, 135);
    EXPECT_EQ(d.KorDad, 93);
    EXPECT_EQ(d.KorError, 0);
    EXPECT_EQ(d.KorHr, 66);
    EXPECT_TRUE(d.Changed);
    // Without the correction the values go in as chosen; a valid result keeps
    // its own heart rate.
    d.KorCorrection = 0;
    d.KorHr = 70;
    StoreKorSignalValues(d, 128, 77);
    EXPECT_EQ(d.KorSad, 128);
    EXPECT_EQ(d.KorDad, 77);
    EXPECT_EQ(d.KorHr, 70);
}
