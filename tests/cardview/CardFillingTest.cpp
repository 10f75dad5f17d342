// What the card window's lists, filters and summary tables hold, computed
// from cards built by the legacy writer, and the texts they are made of.
#include "CardViewTestCards.h"
#include "cardview/CardFilling.h"
#include "cardview/CardTexts.h"
#include "cardview/CircadianStats.h"
#include "cardview/ReportSummary.h"
#include "Common/DelphiTime.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace CardFilling;

namespace {

// Gathers the four cells that GetRow writes through its output arguments into one list, so a test
// can compare a whole table row with a single EXPECT_EQ.
QStringList Row(const TStringList4 &t, int r)
{
    QString c[4];
    t.GetRow(r, c[0], c[1], c[2], c[3]);
    return {c[0], c[1], c[2], c[3]};
}

// Pulls the caption column out of the rows, so the number of rows and their order are checked
// together with the texts.
QStringList Captions(const TListRows &rows)
{
    QStringList out;
    for (const TListRow &r : rows)
        out << r.Caption;
    return out;
}

// A card with hand-set heart rates, ST levels and arrhythmia counts.
struct TFixture {
    // Tests edit W.Header and W.Fragments first and call Load() afterwards, because the card is
    // built from what the writer holds at that moment.
    LegacyCardWriter W;
    explicit TFixture(int minutes, QTime start) : W(minutes, QDate(2024, 3, 21), start) {}
    std::unique_ptr<TEcgCard> Load() { return CardViewTest::LoadLegacy(W); }
};

} // namespace

TEST(CardTexts, ClockDurationAndPatientTexts)
{
    EXPECT_EQ(CardTexts::MinuteToClockText(9, 0, 0, 5), "9:05");
    EXPECT_EQ(CardTexts::MinuteToFullClockText(9, 0, 0, 5), "09:05");
    // The last argument is an offset in minutes from the start time, and the sum wraps at
    // midnight: 23:50 plus 20 gives 00:10. In the next check 1430 + 1455 = 2885 minutes, which
    // leaves 5 after two whole days.
    EXPECT_EQ(CardTexts::MinuteToFullClockText(23, 50, 0, 20), "00:10");
    EXPECT_EQ(CardTexts::MinuteToClockText(23, 50, 0, 1440 + 15), "0:05");
    EXPECT_EQ(CardTexts::MinuteToShortHourMinText(9, 0, 0, 5), "9ч 05м");
    EXPECT_EQ(CardTexts::DurationText(90), "01:30");
    // A duration does not wrap as a clock time does, so a full day reads 24:00 and not 00:00.
    EXPECT_EQ(CardTexts::DurationText(1440), "24:00");

    // Russian plural forms: a last digit of 1 takes "год", 2 to 4 take "года" and the rest "лет".
    // The numbers 11, 12, 14 and 111 are exceptions that take "лет" despite their last digit, so
    // the last two digits matter. Empty or non-numeric input gives a dash.
    const struct {
        const char *stored;
        const char *text;
    } ages[] = {{"11", "11 лет"},  {"12", "12 лет"},  {"14", "14 лет"},   {"111", "111 лет"}, {"1", "1 год"},
                {"21", "21 год"},  {"101", "101 год"}, {"2", "2 года"},   {"4", "4 года"},    {"22", "22 года"},
                {"104", "104 года"}, {"0", "0 лет"},   {"5", "5 лет"},     {"20", "20 лет"},   {"100", "100 лет"},
                {"", "-"},         {"abc", "-"}};
    for (const auto &a : ages)
        EXPECT_EQ(CardTexts::AgeText(QString::fromUtf8(a.stored)), QString::fromUtf8(a.text)) << a.stored;
    EXPECT_EQ(CardTexts::SexText("0"), "Женский");
    // An empty stored value is not shown as a dash here, unlike age or weight; it reads as male.
    EXPECT_EQ(CardTexts::SexText(""), "Мужской");
    EXPECT_EQ(CardTexts::HeightText("178"), "178 см");
    EXPECT_EQ(CardTexts::WeightText("x"), "-");
    EXPECT_EQ(CardTexts::TrimmedOrDash("   "), "-");
    EXPECT_EQ(CardTexts::TreatmentKindText("0"), "Амбулаторный");
    EXPECT_EQ(CardTexts::ExamDateText(DelphiTime::FromDate(QDate(2009, 3, 5))), "05 марта 2009 года");
}

TEST(CardTexts, StLevelFollowsTheDecimalSeparator)
{
    // A default-constructed QLocale copies the current default. The default is process-wide, so it
    // is put back at the end; the checks between are EXPECT, which lets the restore run even when
    // one fails.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The level goes in as microvolts and comes out as millivolts with two decimals: 120 becomes
    // 0.12, with the separator taken from the default locale.
    EXPECT_EQ(CardTexts::StLevelText(120), "0,12");
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(CardTexts::StLevelText(120), "0.12");
    EXPECT_EQ(CardTexts::StLevelText(-60), "-0.06");
    QLocale::setDefault(saved);
}

TEST(CardFilling, HourRowsAreCaptionedFromTheStartHour)
{
    // Rows follow clock hours, not 60-minute spans from the start. 90 minutes from 10:15 end at
    // 11:45 and touch hours 10 and 11; 60 minutes from 10:00 end exactly at 11:00 and must not
    // open a second row. The first row names only the hour's end and the last only its beginning,
    // and hour 23 ends at 00.
    const struct {
        QTime start;
        int minutes;
        QStringList captions;
    } cases[] = {
        {QTime(10, 15), 90, {"    ..11", "11..    ", "Суммы:"}},
        {QTime(10, 0), 60, {"    ..11", "Суммы:"}},
        {QTime(23, 30), 61, {"    ..00", "00..    ", "Суммы:"}},
    };
    for (const auto &c : cases) {
        TFixture f(c.minutes, c.start);
        auto card = f.Load();
        ASSERT_TRUE(card);
        EXPECT_EQ(Captions(ArrhythmiaHourRows(*card)), c.captions);
        // Both lists must split the recording into the same hours; only the caption of the closing
        // row differs.
        QStringList st = c.captions;
        st.last() = QStringLiteral("Предел:");
        EXPECT_EQ(Captions(StHourRows(*card)), st);
    }
    // A full day from 10:00 gives 24 hour rows plus the sum row, so index 23 is the hour that
    // begins at 09.
    TFixture day(1440, QTime(10, 0));
    auto card = day.Load();
    ASSERT_TRUE(card);
    const TListRows rows = ArrhythmiaHourRows(*card);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows.front().Caption, "    ..11");
    EXPECT_EQ(rows[23].Caption, "09..    ");
    EXPECT_EQ(rows.back().SubItems[2], QString::number(1440 * 75)); // every minute counted once
}

TEST(CardFilling, ArrhythmiaHourListSumsRatesAndShownCounts)
{
    TFixture f(90, QTime(10, 15));
    // A stored interval converts to a rate as 6000 / value: 50 gives 120, 100 gives 60 and 75
    // gives 80. Minute 10 falls in the hour of 10 and minute 70 in the hour of 11.
    for (int m = 0; m < 90; ++m)
        f.W.Header.MinuteRr[m] = m == 10 ? 50 : m == 70 ? 100 : 75; // 120, 60, else 80 per minute
    // The Arithm index is a five-minute period counted from the start of the recording, so period
    // 12 begins at minute 60.
    f.W.Header.Arithm[0].Count[2] = 3;  // SVPB, 10:15 -> first hour
    f.W.Header.Arithm[12].Count[2] = 4; // minute 60 -> 11:15, second hour
    f.W.Header.Arithm[1].Count[6] = 9;  // PAB without a fragment: not shown
    f.W.Header.Arithm[2].Count[13] = 2; // ARTF always shown
    f.W.Fragments.push_back(CardViewTest::Fragment(3, 0x10)); // SVPB
    auto card = f.Load();
    ASSERT_TRUE(card);
    TFilterTables tables;
    // Filled before the rows are built, since the rows carry the shown counts and not the stored
    // ones: the 9 stored in class 6 appear as 0 below.
    FillFragmentTypeFilter(*card, tables);
    EXPECT_EQ(card->GetArithmCount(1, 6), 9); // the stored count stays
    EXPECT_EQ(card->GetShownArithmCount(1, 6), 0);

    const TListRows rows = ArrhythmiaHourRows(*card);
    ASSERT_EQ(rows.size(), 3u);
    // Hour 10: minutes 0..44, one at 120.
    EXPECT_EQ(rows[0].SubItems.mid(0, 3), (QStringList{"120", "80", QString::number(44 * 80 + 120)}));
    // The first three columns are highest rate, lowest rate and beats, so the count of class n
    // stands in column 3 + n.
    EXPECT_EQ(rows[0].SubItems[3 + 2], "3");
    EXPECT_EQ(rows[0].SubItems[3 + 6], "0");
    EXPECT_EQ(rows[0].SubItems[3 + 13], "2");
    EXPECT_EQ(rows[1].SubItems.mid(0, 3), (QStringList{"80", "60", QString::number(44 * 80 + 60)}));
    // The only SVPB fragment lies at minute 3, yet the count from the second hour is shown too: a
    // fragment makes its class visible for the whole recording.
    EXPECT_EQ(rows[1].SubItems[3 + 2], "4");
    // The sum row takes the extremes over all hours and adds up the beats: 3640 + 3580 = 7220.
    EXPECT_EQ(rows[2].SubItems.mid(0, 3), (QStringList{"Max = 120", "Min = 60", QString::number(88 * 80 + 180)}));
    EXPECT_EQ(rows[2].SubItems[3 + 2], "7");

    EXPECT_EQ(tables.FragmentItems, (QStringList{"Все", "SVPB"}));
    // Item 0 stands for all fragments; later items map to a type number, and unused entries hold
    // -1. Type numbers are not class numbers: SVPB is type 4 but class 2.
    EXPECT_EQ(tables.FragmentTypeOfItem[1], 4);
    EXPECT_EQ(tables.FragmentTypeOfItem[2], -1);
    EXPECT_EQ(tables.ArithmItems, (QStringList{"SVPB", "ARTF"}));
    EXPECT_EQ(tables.ArithmClassTotals[2], 7);
}

TEST(CardFilling, FragmentFilterCountsEveryFlagAndMapsFilteredIndexes)
{
    TFixture f(60, QTime(8, 0));
    f.W.Fragments.push_back(CardViewTest::Fragment(1, 0x02));             // ARTF
    f.W.Fragments.push_back(CardViewTest::Fragment(2, 0, 0, 0x80 | 0x04)); // ST and +ST
    f.W.Fragments.push_back(CardViewTest::Fragment(3, 0x02));             // ARTF
    auto card = f.Load();
    ASSERT_TRUE(card);
    TFilterTables t;
    FillFragmentTypeFilter(*card, t);
    // Entry 0 counts fragments, not flags: there are three fragments, though the type counts add
    // up to four because the second one carries two flags.
    EXPECT_EQ(t.FragmentTypeCounts[0], 3);
    EXPECT_EQ(t.FragmentTypeCounts[14], 1);
    EXPECT_EQ(t.FragmentTypeCounts[18], 1);
    EXPECT_EQ(t.FragmentTypeCounts[20], 2);
    // Items are ordered by type number (14, 18, 20), not by where the fragments occur; the ARTF
    // fragment comes first in the recording but last in the list.
    EXPECT_EQ(t.FragmentItems, (QStringList{"Все", "ST", "+ST", "ARTF"}));

    const TFragmentFilter all = FilterOfItem(t, 0);
    EXPECT_FALSE(all.Active);
    // An inactive filter passes the index through unchanged. With ARTF active only fragments 0 and
    // 2 match, so position 1 maps to 2, while position 2 and a negative position give -1.
    EXPECT_EQ(FilteredToFragmentIndex(*card, all, 2), 2);
    const TFragmentFilter artf = FilterOfItem(t, 3);
    EXPECT_TRUE(artf.Active);
    EXPECT_EQ(FilteredToFragmentIndex(*card, artf, 0), 0);
    EXPECT_EQ(FilteredToFragmentIndex(*card, artf, 1), 2);
    EXPECT_EQ(FilteredToFragmentIndex(*card, artf, 2), -1);
    EXPECT_EQ(FilteredToFragmentIndex(*card, artf, -1), -1);
    EXPECT_EQ(FragTypeText(3, 0x80 | 0x40 | 0x04), "ST Кнопка +ST ");
    EXPECT_EQ(FragTypeText(1, 0), "");
}

TEST(CardFilling, TypeChangeMovesTheStoredCountOfItsPeriod)
{
    TFixture f(60, QTime(8, 0));
    // Minute 12 lies in period 12 / 5 = 2, the period whose counts must change.
    f.W.Fragments.push_back(CardViewTest::Fragment(12, 0x10)); // SVPB in period 2
    auto card = f.Load();
    ASSERT_TRUE(card);
    // SVPB stored 0 stays 0, PSVT rises by one.
    UpdateArithmCountsForTypeChange(*card, 0, 0x10, 0, 0, 6);
    // The old class stops at zero instead of going below it, while the new class still gains one.
    EXPECT_EQ(card->GetArithmCount(2, 2), 0);
    EXPECT_EQ(card->GetArithmCount(2, 4), 1);
    EXPECT_TRUE(card->IsModified());
    // A non-zero start makes the decrease visible: 5 becomes 4. The old flags are passed in by the
    // caller, so this second change again starts from SVPB.
    card->SetArithmCount(2, 2, 5);
    UpdateArithmCountsForTypeChange(*card, 0, 0x10, 0, 0, 19); // to TRIG
    EXPECT_EQ(card->GetArithmCount(2, 2), 4);
    EXPECT_EQ(card->GetArithmCount(2, 12), 1);
}

TEST(CardFilling, StListsUseThresholdsAndTheEarliestExtreme)
{
    TFixture f(4, QTime(9, 0));
    f.W.Header.StThresholdsValid = 1;
    // Thresholds and levels are stored as bytes with 128 as zero: (131 - 128) * 20 = 60 and (126 -
    // 128) * 20 = -40.
    f.W.Header.StRiseThreshold = 131; // +60 uV at scale 20
    f.W.Header.StDropThreshold = 126; // -40 uV
    const int lead1[4] = {-2, 3, -2, 0};
    const int lead2[4] = {1, 1, 4, -1};
    for (int m = 0; m < 4; ++m) {
        // Levels are written at every second byte, so minute m is at index 2 * m.
        f.W.Header.StLead1[2 * m] = static_cast<uint8_t>(128 + lead1[m]);
        f.W.Header.StLead2[2 * m] = static_cast<uint8_t>(128 + lead2[m]);
        // The stored intervals are 100, 90, 80 and 70; the rate is cut to a whole number, so 6000
        // / 90 gives 66 and 6000 / 70 gives 85.
        f.W.Header.MinuteRr[m] = static_cast<uint8_t>(100 - 10 * m); // 60, 66, 75, 85
    }
    auto card = f.Load();
    ASSERT_TRUE(card);
    QLocale::setDefault(QLocale::c());
    const TListRows minutes = StMinuteRows(*card);
    ASSERT_EQ(minutes.size(), 4u);
    EXPECT_EQ(minutes[1].Caption, "09:01");
    EXPECT_EQ(minutes[1].SubItems, (QStringList{"66 уд/мин", "0.06 мВ", "0.02 мВ"}));
    const TListRows hours = StHourRows(*card);
    ASSERT_EQ(hours.size(), 2u);
    // Lead 1: lowest -40 first at minute 0 (60 bpm), at the decline threshold
    // twice; highest 60 at minute 1, at the rise threshold once.
    EXPECT_EQ(hours[0].SubItems.mid(0, 6), (QStringList{"-0.04 мВ", "60", "2", "0.06 мВ", "66", "1"}));
    // Lead 2: lowest -20 at minute 3 (85 bpm), which never reaches the -40 threshold, so its count
    // is 0; highest 80 at minute 2 (75 bpm), the one minute at or above 60.
    EXPECT_EQ(hours[0].SubItems.mid(6, 6), (QStringList{"-0.02 мВ", "85", "0", "0.08 мВ", "75", "1"}));
    // The closing row covers the whole recording. With a single hour its values repeat that
    // hour's, but the minute counts carry a unit.
    EXPECT_EQ(hours[1].SubItems.mid(0, 6), (QStringList{"-0.04 мВ", "60", "2 мин", "0.06 мВ", "66", "1 мин"}));
}

TEST(ReportSummary, HeartRateAndStTables)
{
    QLocale::setDefault(QLocale::c());
    // 40 minutes from 23:50 cross midnight, so minute 10 is 00:00, minute 20 is 00:10 and minute
    // 30 is 00:20.
    TFixture f(40, QTime(23, 50));
    for (int m = 0; m < 40; ++m)
        f.W.Header.MinuteRr[m] = m == 20 ? 100 : m == 30 ? 50 : 75;
    f.W.Header.StLead1[0] = 128 + 6;
    f.W.Header.StLead1[2 * 5] = 128 + 6; // same highest later: minute 0 wins
    f.W.Header.PeriodStored = 1;
    // With 0 here, the stored minutes 10 to 29, both included, are the night; minutes 0 to 9 and
    // 30 to 39 make up the day. The 60 bpm minute therefore falls in the night and the 120 bpm
    // minute in the day.
    f.W.Header.PeriodDay = 0;
    EcgCardLayout::SetU16(f.W.Header.PeriodBegin, 10);
    EcgCardLayout::SetU16(f.W.Header.PeriodEnd, 29);
    auto card = f.Load();
    ASSERT_TRUE(card);
    const TCircadianStats stats = CalcCircadianStats(*card);
    EXPECT_EQ(stats.NightQrsCount, 19 * 80 + 60);
    EXPECT_EQ(stats.NightMinHrMinute, 20);
    EXPECT_EQ(stats.DayMaxHr, 120);
    EXPECT_EQ(stats.NightPeriodText, "(0:00 - 0:19)");
    // The day runs from the end of the night round to its beginning, so its text is the night's
    // with the ends swapped.
    EXPECT_EQ(stats.DayPeriodText, "(0:19 - 0:00)");

    TReportSummary s;
    BuildReportSummaryTables(*card, stats, s);
    const TStringList4 &hr = s.Tables[TReportSummary::HrTable];
    ASSERT_EQ(hr.GetCount(), 7);
    EXPECT_EQ(Row(hr, 0), (QStringList{"Сердечный ритм", "Весь период", "День", "Ночь"}));
    EXPECT_EQ(Row(hr, 1), (QStringList{"", "", stats.DayPeriodText, stats.NightPeriodText}));
    const int q = 38 * 80 + 60 + 120;
    EXPECT_EQ(Row(hr, 2)[1], QString::number(q));
    // The mean is a whole-number division of beats by minutes: 3220 / 40 gives 80, not 80.5.
    EXPECT_EQ(Row(hr, 3)[1], QString::number(q / 40) + " уд/мин");
    EXPECT_EQ(Row(hr, 4)[1], "60 уд/мин в 00:10");
    EXPECT_EQ(Row(hr, 4)[3], "60 уд/мин в 00:10");
    EXPECT_EQ(Row(hr, 5)[1], "120 уд/мин в 00:20");
    EXPECT_EQ(Row(hr, 6)[0], "Циркадный индекс Ci");
    // The norm keeps its decimal commas although the default locale here writes a dot.
    EXPECT_TRUE(Row(hr, 6)[1].endsWith(" (Норма: 1,24 - 1,42)"));

    const TStringList4 &st = s.Tables[TReportSummary::StTable];
    ASSERT_EQ(st.GetCount(), 4);
    // The second letter is a Latin p inside a Cyrillic word, as the next check pins down. Retyping
    // this literal with a Cyrillic letter would break the comparison.
    EXPECT_EQ(Row(st, 1)[1], QString::fromUtf8("Пpи пульсе"));
    EXPECT_EQ(Row(st, 1)[1].at(1), QLatin1Char('p'));
    EXPECT_EQ(Row(st, 2), (QStringList{"Максимум:  0.12 мВ", "80", "Максимум:  0.00 мВ", "80"}));
    EXPECT_EQ(Row(st, 3)[0], "Минимум:  0.00 мВ");
    EXPECT_EQ(s.Tables[TReportSummary::ThirdTable].GetCount(), 0);
    EXPECT_EQ(s.Tables[TReportSummary::ArithmTable].GetCount(), 0);
}

TEST(ReportSummary, ArrhythmiaRowsHeadingsAndLayout)
{
    // The total sums every class. A group heading shows its own code and count only if its own
    // class was counted; with subtypes alone, as in the first case, it stays as a bare heading.
    // Rows follow a fixed order whatever order the counts are given in, and classes without counts
    // get no row.
    struct Case {
        std::vector<std::pair<int, int>> counts; // class, total
        std::vector<QStringList> rows;
    };
    const Case cases[] = {
        {{{1, 5}},
         {{"Анализатором зарегистрировано", "", "", ""},
          {"Общее количество отклонений", "(СУММА)", "5", ""},
          {"- Суправентрикулярных экстрасистол", "", "", ""},
          {" - спаренных", "(ISVB)", "5", ""}}},
        {{{2, 3}, {1, 2}},
         {{"Анализатором зарегистрировано", "", "", ""},
          {"Общее количество отклонений", "(СУММА)", "5", ""},
          {"- Суправентрикулярных экстрасистол", "(SVPB)", "3", ""},
          {" - спаренных", "(ISVB)", "2", ""}}},
        {{{8, 1}, {13, 4}, {0, 2}},
         {{"Анализатором зарегистрировано", "", "", ""},
          {"Общее количество отклонений", "(СУММА)", "7", ""},
          {"- Пауз", "(PAUSE)", "2", ""},
          {"- Вентрикулярных экстрасистол", "", "", ""},
          {" - куплетов", "(COUP)", "1", ""},
          {"- Артефактов", "(ARTF)", "4", ""}}},
    };
    for (const Case &c : cases) {
        TFixture f(60, QTime(8, 0));
        for (auto [cls, total] : c.counts)
            f.W.Header.Arithm[3].Count[cls] = static_cast<uint8_t>(total);
        auto card = f.Load();
        ASSERT_TRUE(card);
        // Show the stored counts as they are (every class has its fragment).
        for (int p = 0; p < card->GetArithmPeriodCount(); ++p)
            card->SetShownArithmRecord(p, card->GetArithmRecord(p));
        TReportSummary s;
        BuildReportSummaryTables(*card, TCircadianStats{}, s);
        const TStringList4 &t = s.Tables[TReportSummary::ArithmTable];
        // Fatal on a mismatch, because the loop below indexes the expected rows by the table's
        // count.
        ASSERT_EQ(t.GetCount(), static_cast<int>(c.rows.size()));
        for (int r = 0; r < t.GetCount(); ++r)
            EXPECT_EQ(Row(t, r), c.rows[r]) << r;
    }

    // The layout is checked on a hand-built table, so its coordinates do not depend on a card.
    TStringList4 t;
    t.AddRow("Анализатором зарегистрировано", "", "", "");
    t.AddRow("Общее количество отклонений", "(СУММА)", "5", "");
    t.AddRow("- Суправентрикулярных экстрасистол", "", "", "");
    t.AddRow(" - спаренных", "(ISVB)", "5", "");
    const TSummaryLayout layout = LayoutArrhythmiaSummary(t);
    // Empty cells get no label: the title gives 1, the total row 3, the bare heading 1 and the
    // subtype row 3.
    ASSERT_EQ(layout.Labels.size(), 1u + 3u + 1u + 3u);
    EXPECT_TRUE(layout.Labels[0].Bold);
    EXPECT_EQ(layout.Labels[0].Y, 8);
    EXPECT_EQ(layout.BevelTops, (std::vector<int>{28, 56}));
    EXPECT_EQ(layout.Labels[4].X, 16); // heading alone
    EXPECT_EQ(layout.Labels[4].Y, 64);
    EXPECT_EQ(layout.Labels[5].X, 32);
    EXPECT_EQ(layout.Labels[6].X, 350);
    EXPECT_EQ(layout.Labels[7].X, 430);
    EXPECT_EQ(layout.Labels[7].Text, "5");
    EXPECT_EQ(layout.Height, 96 + 8);
    // A table without rows is accepted and still has a height.
    EXPECT_EQ(LayoutArrhythmiaSummary(TStringList4{}).Height, 16);
}
