// ВАР3 rows of the statistics table over an exam built in memory.
#include "bpstats/PresResidual.h"
#include "PresStatsFixture.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace PresStatsFixture;

namespace {

const QString Empty = QStringLiteral("---");

// SAD on 120 + 10 cos(2 pi t / 24) sampled every 4 hours from 08:00: the
// values 130, 125, 115, 110, 115, 125 are whole numbers, so the 24-hour curve
// fits them exactly.
void FillExactWave(TPresExam &exam, int samples)
{
    const int wave[] = {130, 125, 115, 110, 115, 125};
    for (int i = 0; i < samples; ++i)
        AddMeasurement(exam, At(0, 8, 0) + i * 4 / 24.0, wave[i % 6], 70);
}

} // namespace

TEST(PresResidualRow, ExactWaveAndIntervalsWithTooFewMeasurements)
{
    TPresExam exam;
    Reset(exam);
    FillExactWave(exam, 12); // two days: 08, 12, 16, 20 by day, 00, 04 at night
    EXPECT_EQ(FillVar3Row24(exam, apkSad, Empty),
              QStringList({"0", "0", "0", Empty, Empty})); // special intervals off
    EXPECT_EQ(FillVar3Row24x12(exam, apkSad, Empty), QStringList({"0", "0", "0", Empty, Empty}));

    // Measurements that do not take part change nothing, however wild.
    AddMeasurement(exam, At(0, 9, 0), 250, 70)->ExcludeReason = 3;
    AddMeasurement(exam, At(0, 10, 0), 40, 30)->AutoExclusion = adxSad;
    AddMeasurement(exam, At(0, 11, 0), 260, 70)->Data.Error = 2;
    exam.SortRecordsByTime();
    EXPECT_EQ(FillVar3Row24(exam, apkSad, Empty), QStringList({"0", "0", "0", Empty, Empty}));

    // One day only: the night holds a single measurement (00:00).
    Reset(exam);
    FillExactWave(exam, 5);
    EXPECT_EQ(FillVar3Row24(exam, apkSad, Empty), QStringList({"0", "0", Empty, Empty, Empty}));
}

TEST(PresResidualRow, KnownResidualsAndNoFit)
{
    // +-3 around the exact wave, alternating: over the whole exam the fitted
    // curve stays the wave (the offsets cancel per phase), residual 3 x sqrt(n / (n - 1)).
    TPresExam exam;
    Reset(exam);
    const int wave[] = {130, 125, 115, 110, 115, 125};
    for (int i = 0; i < 12; ++i)
        AddMeasurement(exam, At(0, 8, 0) + i * 4 / 24.0, wave[i % 6] + ((i / 6) % 2 ? 3 : -3), 70);
    const QStringList row = FillVar3Row24(exam, apkSad, Empty);
    EXPECT_EQ(row[0], QString::number(int(std::floor(3 * std::sqrt(12.0 / 11) + 0.5))));

    std::vector<double> times, values;
    CollectCosinorSamples(exam, apkSad, times, values);
    ASSERT_EQ(times.size(), 12u);
    EXPECT_EQ(values[0], 127);
    EXPECT_EQ(values[6], 133);
    int sd = -1;
    bool ok = false;
    CalcCosinorResidualSd24(exam, aikNight, times, values, 120, 10, 0, sd, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sd, 3); // four night samples, each off by 3: sqrt(36 / 3) = 3.46
    CalcCosinorResidualSd24x12(exam, 9, times, values, 120, 10, 0, 0, 0, sd, ok);
    EXPECT_FALSE(ok);

    // Two distinct times only: no fit, the whole row is empty.
    Reset(exam);
    for (int i = 0; i < 4; ++i)
        AddMeasurement(exam, At(0, 10 + 5 * (i % 2), 0) + (i / 2), 120 + 7 * i, 70);
    exam.SortRecordsByTime();
    EXPECT_EQ(FillVar3Row24(exam, apkSad, Empty), QStringList({Empty, Empty, Empty, Empty, Empty}));
}

TEST(PresResidualRow, TwoWaveModelNeverWorseOverTheWholeExam)
{
    TPresExam exam;
    Reset(exam);
    for (int i = 0; i < 60; ++i) {
        const double h = i * 0.8;
        const int v = int(std::lround(120 + 12 * std::cos(2 * M_PI * h / 24 - 1) + 6 * std::cos(2 * M_PI * h / 12)
                                      + ((i * 7) % 5) - 2));
        AddMeasurement(exam, At(0, 8, 0) + h / 24, v, 70);
    }
    const int sd24 = FillVar3Row24(exam, apkSad, Empty)[0].toInt();
    const int sd2 = FillVar3Row24x12(exam, apkSad, Empty)[0].toInt();
    EXPECT_LE(sd2, sd24);
    EXPECT_GT(sd24, sd2 + 1); // the 12-hour wave is real here
}
