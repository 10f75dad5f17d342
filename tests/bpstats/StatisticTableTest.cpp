// The statistics table of an exam: which statistic lands in which cell, in
// which text, and the report keys the same fill publishes.
#include "bpstats/PresStatisticTable.h"
#include "bpdata/PresNormText.h"
#include "bpdata/PresStatistics.h"
#include "PresStatsFixture.h"

#include <gtest/gtest.h>

using namespace PresStatsFixture;

namespace {

// Holds one exam and the three outputs of a fill. A test adds measurements, calls Fill and reads
// the table t and the key lists pv and cv. The outputs live as long as the test, so a second Fill
// writes over the first one's results.
class StatisticTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset(exam);
        TPresAnalyseParams &p = exam.AnalyseParams;
        // In each triple the last two numbers bound the classes: with 139 and 159 a mean up to 139
        // is normal, 140 to 159 borderline, and 160 or more elevated.
        p.StatSadDay = {100, 139, 159};
        p.StatSadNight = {90, 120, 125};
        p.StatSadAll = {0, 139, 159};
        p.StatDadDay = {65, 85, 90};
        p.StatDadNight = {55, 70, 75};
        p.StatDadAll = {0, 80, 85};
        p.SpecIntervals[0] = {TimeOfDay(10, 0), TimeOfDay(12, 0), 15};
        // Special interval 2 stays off (begin equals end).
    }
    void Fill()
    {
        FillStatisticTable(exam, t, pv, cv);
    }
    // Four day measurements and two at night; a failed one in the day.
    void DayAndNight()
    {
        AddMeasurement(exam, At(0, 10, 0), 130, 80, 70);
        AddMeasurement(exam, At(0, 11, 0), 140, 84, 74);
        // A nonzero Error keeps the record in the total but out of the successful count and the
        // statistics: with this 120 the day SAD mean would be 138, not 142.5.
        AddMeasurement(exam, At(0, 12, 0), 120, 78, 66)->Data.Error = 8;
        // Shares its SAD of 150 with the 16:00 record but has another heart rate, so the text of
        // the maximum cell shows which of the two was picked.
        AddMeasurement(exam, At(0, 14, 35), 150, 90, 96);
        AddMeasurement(exam, At(0, 16, 0), 150, 86, 80);
        AddMeasurement(exam, At(0, 23, 30), 118, 70, 60);
        // After midnight, so on calendar day 2, yet still in the 23:00 - 07:00 night together with
        // the 23:30 record.
        AddMeasurement(exam, At(1, 2, 0), 112, 66, 56);
        exam.NumberRecordDays();
    }
    TPresExam exam;
    TPresStatTable t;
    TPresValueList pv, cv;
};

} // namespace

TEST_F(StatisticTable, EmptyExamWritesHeadersTitlesAndDashes)
{
    Fill();
    // Cell takes the column first, then the row: column 0 holds the row titles and row 0 the
    // interval headers.
    EXPECT_EQ(t.Cell(0, 0), QStringLiteral("Параметры"));
    EXPECT_EQ(t.Cell(1, 0), QStringLiteral("Весь интервал"));
    EXPECT_EQ(t.Cell(2, 0), QStringLiteral("Дневные часы\n07:00 - 23:00"));
    EXPECT_EQ(t.Cell(3, 0), QStringLiteral("Ночные часы\n23:00 - 07:00"));
    EXPECT_EQ(t.Cell(4, 0), QStringLiteral("Спец интервал 1\n10:00 - 12:00"));
    // An interval that is switched off still gets its header; only its values stay dashes.
    EXPECT_EQ(t.Cell(5, 0), QStringLiteral("Спец интервал 2\n00:00 - 00:00"));
    EXPECT_EQ(t.Cell(0, 1), QStringLiteral("Число измерений (всего/успешных)"));
    EXPECT_EQ(t.Cell(0, 4), QStringLiteral("СрАД среднее, мм.рт.ст."));
    EXPECT_EQ(t.Cell(0, 37), QStringLiteral("ВАР3 ИДП, мм.рт.ст./мин"));
    for (int row = 1; row < TPresStatTable::RowCount; ++row)
        for (int col = 1; col < TPresStatTable::ColCount; ++col)
            EXPECT_EQ(t.Cell(col, row), QStringLiteral("---")) << col << "," << row;
    EXPECT_EQ(pv.Count(), 18);
    // Nine statistics with a value, a note and a desc each. The keys are written even when there
    // is nothing to report.
    EXPECT_EQ(cv.Count(), 27);
    for (int i = 0; i < cv.Count(); ++i)
        EXPECT_EQ(cv.ValueAt(i), QStringLiteral("---"));
}

TEST_F(StatisticTable, CellsHoldTheEngineValuesInTheirTexts)
{
    DayAndNight();
    Fill();
    // 7 measurements, 6 successful: 85 %, truncated.
    EXPECT_EQ(t.Cell(1, 1), QStringLiteral("7 / 6 (85 %)"));
    EXPECT_EQ(t.Cell(2, 1), QStringLiteral("5 / 4 (80 %)"));
    EXPECT_EQ(t.Cell(3, 1), QStringLiteral("2 / 2 (100 %)"));
    EXPECT_EQ(t.Cell(5, 1), QStringLiteral("---"));

    // Day SAD mean, arithmetic: (130 + 140 + 150 + 150) / 4 = 142.5 -> 143.
    EXPECT_EQ(t.Cell(2, 2), QStringLiteral("143  Пограничное (140...159)"));
    // Every mean cell is the engine's rounded mean; classes only where listed.
    for (int p = apkSad; p <= apkDoubleProduct; ++p)
        for (int i = aikWholeExam; i <= aikSpec2; ++i) {
            // The interval index doubles as the column, and the row is p + 1 because row 1 holds
            // the measurement counts. A count of zero must give dashes, not a mean of 0.
            int mean = 0, count = 0;
            CalcMean(exam, p, i, mean, count);
            QString expected = count ? QString::number(mean) : QStringLiteral("---");
            if (count && (p <= apkDad) && i <= aikNight)
                expected += QStringLiteral("  ") + GetNormText(exam.AnalyseParams, mean, p, i);
            // Pulse pressure gets a class for the whole exam only, and its norm text is requested
            // under code 21 instead of its own index p.
            if (count && p == apkPulsePressure && i == aikWholeExam)
                expected += QStringLiteral("  ") + GetNormText(exam.AnalyseParams, mean, 21, i);
            EXPECT_EQ(t.Cell(i, p + 1), expected) << p << "," << i;
        }

    // Two equal maxima: the earlier one (14:35, heart rate 96) is shown.
    EXPECT_EQ(t.Cell(1, 8), QStringLiteral("150  ЧП=96  (1д) 14:35"));
    EXPECT_EQ(t.Cell(3, 14), QStringLiteral("112  ЧП=56  (2д) 02:00"));
    // Heart rate rows carry no "ЧП=" part.
    EXPECT_EQ(t.Cell(1, 12), QStringLiteral("96  (1д) 14:35"));
    EXPECT_EQ(t.Cell(1, 18), QStringLiteral("56  (2д) 02:00"));

    // ВАР1 with the day/night classes; ВАР2 needs four measurements.
    double mean = 0;
    int count = 0, sd = 0;
    bool ok = false;
    // Yields the unrounded mean, 142.5, which goes on to CalcStdDev; CalcMean would hand over a
    // whole number. The squared deviations add up to 275, and 275 / 3 has a root of about 9.6,
    // hence the class below 15.
    CalcMeanValue(exam, apkSad, aikDay, mean, count);
    CalcStdDev(exam, apkSad, aikDay, mean, sd, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t.Cell(2, 20), QString::number(sd) + QStringLiteral("  Норма (< 15)"));
    EXPECT_FALSE(t.Cell(1, 20).contains(QStringLiteral("Норм"))); // no class for the whole exam
    EXPECT_EQ(t.Cell(3, 26), QStringLiteral("---")); // two night measurements
    int var2 = 0;
    CalcSuccessiveVar(exam, apkSad, aikWholeExam, var2, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t.Cell(1, 26), QString::number(var2));
}

TEST_F(StatisticTable, Var3NeedsFourMeasurementsOverFourHours)
{
    // 239 minutes from the first to the last measurement count as 240.
    for (int lastMinute : {239, 238}) {
        Reset(exam);
        // Both passes have four measurements, so only the span decides. The m % 7 term varies SAD:
        // 120, 124, 121, then 121 or 120.
        for (int m : {0, 60, 120, lastMinute})
            AddMeasurement(exam, At(0, 9, 0) + m / 1440.0, 120 + m % 7, 80, 70);
        exam.AnalyseParams.CosinorMethod = 0;
        Fill();
        // Covers the six ВАР3 rows in all five intervals: at 239 minutes one filled cell is
        // enough, at 238 every cell must be dashes.
        bool any = false;
        for (int row = 32; row <= 37; ++row)
            for (int col = 1; col <= 5; ++col)
                any = any || t.Cell(col, row) != QStringLiteral("---");
        EXPECT_EQ(any, lastMinute == 239) << lastMinute;
    }
}

TEST_F(StatisticTable, ReportKeysFollowTheCellsInOrder)
{
    DayAndNight();
    // A key left behind by Clear would make the count below 28 and shift the order.
    cv.SetValue(QStringLiteral("stale"), QStringLiteral("x"));
    cv.Clear();
    Fill();
    // The table cell joins number and class in one text; the keys split it into a value with its
    // unit, a note with the range and a desc without it.
    EXPECT_EQ(pv.Value(QStringLiteral("aver_sad_day_value")), QStringLiteral("143 мм рт.ст."));
    EXPECT_EQ(pv.Value(QStringLiteral("aver_sad_day_note")), QStringLiteral("Пограничное (140...159)"));
    EXPECT_EQ(cv.Value(QStringLiteral("exam_stat_day_aver_sad_desc")), QStringLiteral("Пограничное"));
    // Two night measurements give a ВАР1 (n - 1 = 1), so its keys carry values.
    EXPECT_NE(cv.Value(QStringLiteral("exam_stat_night_var_dad_value")), QStringLiteral("---"));
    const QStringList order = {
        "exam_stat_day_aver_sad_value",   "exam_stat_day_aver_sad_note",   "exam_stat_day_aver_sad_desc",
        "exam_stat_night_aver_sad_value", "exam_stat_night_aver_sad_note", "exam_stat_night_aver_sad_desc",
        "exam_stat_day_aver_dad_value",   "exam_stat_day_aver_dad_note",   "exam_stat_day_aver_dad_desc",
        "exam_stat_night_aver_dad_value", "exam_stat_night_aver_dad_note", "exam_stat_night_aver_dad_desc",
        "exam_stat_aver_pad_value",       "exam_stat_aver_pad_note",       "exam_stat_aver_pad_desc",
        "exam_stat_day_var_sad_value",    "exam_stat_day_var_sad_note",    "exam_stat_day_var_sad_desc",
        "exam_stat_night_var_sad_value",  "exam_stat_night_var_sad_note",  "exam_stat_night_var_sad_desc",
        "exam_stat_day_var_dad_value",    "exam_stat_day_var_dad_note",    "exam_stat_day_var_dad_desc",
        "exam_stat_night_var_dad_value",  "exam_stat_night_var_dad_note",  "exam_stat_night_var_dad_desc"};
    // Stops the test on a wrong count, so the loop never indexes past the end of either list.
    ASSERT_EQ(cv.Count(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ(cv.Name(i), order[i]);

    // A refill keeps the print keys in place and changes only their values.
    const QStringList before = [&] {
        QStringList names;
        for (int i = 0; i < pv.Count(); ++i)
            names << pv.Name(i);
        return names;
    }();
    // The lists are deliberately not cleared here. Since writing an empty text removes a key,
    // missing results have to be stored as dashes for the keys to keep their places.
    Reset(exam);
    Fill();
    for (int i = 0; i < pv.Count(); ++i)
        EXPECT_EQ(pv.Name(i), before[i]);
    EXPECT_EQ(pv.Value(QStringLiteral("aver_sad_day_value")), QStringLiteral("---"));
}

TEST_F(StatisticTable, WholeExamSadClassesAroundNormMax)
{
    struct Case {
        int sad;
        const char *text;
    } cases[] = {{139, "139  Нормальное (<140)"}, {140, "140  Пограничное (140...159)"}, {160, "160  Повышенное (>159)"}};
    for (const Case &c : cases) {
        Reset(exam);
        SetUp();
        // With a single measurement the mean equals the reading, so each case lands exactly on a
        // class boundary.
        AddMeasurement(exam, At(0, 10, 0), c.sad, 80, 70);
        Fill();
        EXPECT_EQ(t.Cell(1, 2), QString::fromUtf8(c.text));
    }
}

TEST(PresValueList, WritingReplacesAppendsAndEmptyRemoves)
{
    TPresValueList list;
    list.SetValue(QStringLiteral("a"), QStringLiteral("1"));
    list.SetValue(QStringLiteral("b"), QStringLiteral("2"));
    // The second write to "a" must change the value without moving the key behind "b".
    list.SetValue(QStringLiteral("a"), QStringLiteral("3"));
    EXPECT_EQ(list.Lines(), QStringList({QStringLiteral("a=3"), QStringLiteral("b=2")}));
    list.SetValue(QStringLiteral("a"), QString());
    EXPECT_EQ(list.Lines(), QStringList({QStringLiteral("b=2")}));
    // An unknown key reads as empty text, which differs from the dashes of a key written without a
    // result.
    EXPECT_EQ(list.Value(QStringLiteral("missing")), QString());
}
