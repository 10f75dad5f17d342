// Morning dynamics of an exam worked by hand: extremes, size and speed of the
// rise, morning maximum against the night, the successive index and the
// largest change within an hour, and the day's print values on every path.
#include "bpstats/PresMorning.h"
#include "PresStatsFixture.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace PresStatsFixture;

namespace {

class MorningDynamics : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset(exam);
        SetIntervals(4, 0, 10, 0, 6, 0, 9, 0);
    }
    void SetIntervals(int b1h, int b1m, int e1h, int e1m, int b2h, int b2m, int e2h, int e2m)
    {
        exam.AnalyseParams.MorningIntervals[0] = {TimeOfDay(b1h, b1m), TimeOfDay(e1h, e1m)};
        exam.AnalyseParams.MorningIntervals[1] = {TimeOfDay(b2h, b2m), TimeOfDay(e2h, e2m)};
    }
    // A rising morning on day 1; the night (23:00 - 07:00) holds the 05:00,
    // 06:00 and 23:30 measurements (SAD mean 120, DAD mean 78).
    void RisingMorning()
    {
        AddMeasurement(exam, At(0, 5, 0), 120, 80, 60);
        AddMeasurement(exam, At(0, 6, 0), 130, 85, 60);
        AddMeasurement(exam, At(0, 7, 0), 150, 90, 60);
        AddMeasurement(exam, At(0, 8, 0), 140, 88, 60);
        AddMeasurement(exam, At(0, 23, 30), 110, 70, 60);
        exam.NumberRecordDays();
    }
    void Fill()
    {
        FillMorningTable(exam, grid, pv);
    }
    QString Cell(int row, int col) const { return grid.GetCell(row, col); }

    TPresExam exam;
    TStringMatrix grid;
    TPresValueList pv;
};

} // namespace

TEST_F(MorningDynamics, RisingMorningWorkedByHand)
{
    RisingMorning();
    Fill();
    ASSERT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("МАКС,\nмм рт.ст.\n04:00 - 10:00"));
    EXPECT_EQ(Cell(0, 8), QStringLiteral("МаксСУЧ,\nмм рт.ст. в час\n(скорость в час)\n04:00 - 10:00"));
    const QString sad[9] = {"САД (1д)", "150 (07:00)", "120 (05:00)", "30", "15", "150 (07:00)", "125",
                            "3000 (07:00)", ""};
    const QString dad[9] = {"ДАД (1д)", "90 (07:00)", "80 (05:00)", "10", "5", "90 (07:00)", "115",
                            "450 (07:00)", ""};
    for (int col = 0; col < 8; ++col) {
        EXPECT_EQ(Cell(1, col), sad[col]) << col;
        EXPECT_EQ(Cell(2, col), dad[col]) << col;
    }
    // 06:00 -> 07:00 is the steepest stretch: 59 minutes of it in one window.
    EXPECT_TRUE(Cell(1, 8).startsWith(QStringLiteral("19.7 (20.0) (0"))) << Cell(1, 8).toStdString();
    EXPECT_EQ(pv.Value("vup_sad_value_1"), QStringLiteral("30 мм рт.ст."));
    EXPECT_EQ(pv.Value("vup_sad_note_1"), QStringLiteral("Норма (<= 56)"));
    EXPECT_EQ(pv.Value("sup_sad_value_1"), QStringLiteral("15 мм рт.ст./час"));
    EXPECT_EQ(pv.Value("sup_sad_note_1"), QStringLiteral("Высокая (> 10)"));
    EXPECT_EQ(pv.Value("vup_dad_value_1"), QStringLiteral("10 мм рт.ст."));
    EXPECT_EQ(pv.Value("sup_dad_note_1"), QStringLiteral("Норма (<= 6)"));
}

TEST_F(MorningDynamics, OneMeasurementAndFallingMorning)
{
    AddMeasurement(exam, At(0, 5, 0), 150, 90, 60);
    exam.NumberRecordDays();
    Fill();
    EXPECT_EQ(Cell(1, 1), QStringLiteral("150 (05:00)"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("150 (05:00)"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("0"));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("---"));
    EXPECT_EQ(pv.Value("vup_sad_value_1"), QStringLiteral("0 мм рт.ст."));
    EXPECT_EQ(pv.Value("vup_sad_note_1"), QStringLiteral("Норма (<= 56)"));
    EXPECT_EQ(pv.Value("sup_sad_value_1"), QStringLiteral("---"));
    EXPECT_EQ(pv.Value("sup_sad_note_1"), QStringLiteral("---"));
    // No night measurement: no share of the night mean.
    EXPECT_EQ(Cell(1, 6), QStringLiteral("---"));

    AddMeasurement(exam, At(0, 7, 0), 120, 80, 60);
    exam.NumberRecordDays();
    Fill();
    EXPECT_EQ(Cell(1, 3), QStringLiteral("30"));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("-15"));
}

TEST_F(MorningDynamics, HourWindowsRunToTheEndOfTheRange)
{
    AddMeasurement(exam, At(0, 8, 30), 150, 90, 60);
    AddMeasurement(exam, At(0, 9, 30), 150, 90, 60);
    AddMeasurement(exam, At(0, 10, 0), 90, 60, 60);
    exam.NumberRecordDays();
    double sc = 0, dc = 0, sr = 0, dr = 0, st = 0, dt = 0;
    bool found = false;
    CalcMaxHourlyChange(exam, At(0, 4, 0), At(0, 10, 0), sc, dc, sr, dr, st, dt, found);
    ASSERT_TRUE(found);
    // The window 09:01 - 10:00 holds the whole fall; it is the last one.
    EXPECT_DOUBLE_EQ(sc, -60);
    EXPECT_NEAR(sr, -60.0 * 60 / 59, 1e-9);
    EXPECT_NEAR((st - std::floor(st)) * 1440, 600, 1e-6);
    EXPECT_DOUBLE_EQ(dc, -30);

    // A range without analysed measurement finds nothing.
    CalcMaxHourlyChange(exam, At(1, 4, 0), At(1, 10, 0), sc, dc, sr, dr, st, dt, found);
    EXPECT_FALSE(found);
}

TEST_F(MorningDynamics, SuccessiveIndexDoesNotWrap)
{
    // (2100 - 100) x 1000 x 2100 exceeds 32 bits; a minute-based index of it
    // over an hour still fits.
    AddMeasurement(exam, At(0, 6, 0), 100, 60, 1000);
    AddMeasurement(exam, At(0, 7, 0), 2100, 60, 1000);
    exam.NumberRecordDays();
    int si = 0, di = 0;
    double st = 0, dt = 0;
    bool found = false;
    CalcMaxSuccessiveIndex(exam, At(0, 6, 0), At(0, 9, 0), si, di, st, dt, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(si, 70000000);
    EXPECT_EQ(di, 0);
}

TEST_F(MorningDynamics, BadIntervalsAndMissingDaysEmptyThePrintValues)
{
    RisingMorning();
    Fill();
    ASSERT_EQ(pv.Value("vup_sad_value_1"), QStringLiteral("30 мм рт.ст."));

    // Interval 2 reversed: only column 5 says so, columns 1 - 4 stay empty.
    SetIntervals(4, 0, 10, 0, 10, 0, 6, 0);
    Fill();
    EXPECT_EQ(Cell(1, 5), QStringLiteral("Измените интервал 2"));
    EXPECT_EQ(Cell(2, 5), QStringLiteral("Измените интервал 2"));
    for (int col : {1, 2, 3, 4, 6, 7, 8})
        EXPECT_EQ(Cell(1, col), QStringLiteral("---")) << col;
    for (const char *key : {"vup_sad_value_1", "vup_dad_value_1", "vup_sad_note_1", "vup_dad_note_1",
                            "sup_sad_value_1", "sup_dad_value_1", "sup_sad_note_1", "sup_dad_note_1"})
        EXPECT_EQ(pv.Value(key), QStringLiteral("---")) << key;

    // A card without morning settings: both intervals 00:00 - 00:00.
    SetIntervals(0, 0, 0, 0, 0, 0, 0, 0);
    pv.SetValue("vup_sad_value_1", "old");
    Fill();
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Измените интервал 1"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("Измените интервал 1"));
    EXPECT_EQ(pv.Value("vup_sad_value_1"), QStringLiteral("---"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("МАКС,\nмм рт.ст.\n00:00 - 00:00"));
}

TEST_F(MorningDynamics, DaysWithoutMeasurementsAndDamagedDates)
{
    Fill();
    ASSERT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(GetExamDayCount(exam), 0);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("САД (1д)"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Измерения отсутствуют"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("Измерения отсутствуют"));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("---"));

    // Day 2 has no measurement; a record dated 9999 makes no million rows.
    AddMeasurement(exam, At(0, 6, 0), 120, 80, 60);
    AddMeasurement(exam, At(2, 6, 0), 120, 80, 60);
    AddMeasurement(exam, At(2900000, 6, 0), 120, 80, 60);
    exam.NumberRecordDays();
    EXPECT_GT(GetExamDayCount(exam), kMorningMaxDays);
    Fill();
    EXPECT_EQ(grid.GetRowCount(), 2 * kMorningMaxDays + 1);
    EXPECT_EQ(Cell(3, 1), QStringLiteral("Измерения отсутствуют"));
    EXPECT_EQ(Cell(5, 1), QStringLiteral("120 (06:00)"));
}

TEST_F(MorningDynamics, BandsOfTheSelectedDay)
{
    RisingMorning();
    AddMeasurement(exam, At(1, 6, 0), 120, 80, 60);
    exam.NumberRecordDays();
    double from = 0, to = 0;
    EXPECT_FALSE(MorningBandRange(exam, 0, 1, from, to));
    // The DAD row of day 2 shows the intervals of the second calendar day.
    ASSERT_TRUE(MorningBandRange(exam, 4, 1, from, to));
    EXPECT_NEAR(from, At(1, 4, 0), 1e-9);
    EXPECT_NEAR(to, At(1, 10, 0), 1e-9);
    ASSERT_TRUE(MorningBandRange(exam, 3, 2, from, to));
    EXPECT_NEAR(from, At(1, 6, 0), 1e-9);
    SetIntervals(10, 0, 6, 0, 6, 0, 9, 0);
    EXPECT_FALSE(MorningBandRange(exam, 1, 1, from, to));
    EXPECT_TRUE(MorningBandRange(exam, 1, 2, from, to));
}
