// The fragment type table and the filtered lists built on it, the clock
// texts of the card window, and the finds and hints of the ST page.
#include "CardViewTestCards.h"
#include "cardview/CardFilling.h"
#include "cardview/CardTexts.h"
#include "cardview/StPage.h"
#include "card/EcgCardRecords.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace CardFilling;

// Type numbers index both FragTypeMap and FragmentTypeNames. The test pins each byte and bit, then
// sends them through FragTypeText, so a row moved in one table but not in the other shows up as a
// wrong name.
TEST(FragmentFilter, TypeTableNamesEveryClassBit)
{
    // Each pair is the flag byte and the bit in it. The order does not follow the bits: byte 1
    // runs from 0x40 to 0x04 as types 2 to 6, while its 0x02 and 0x01 come last as 20 and 21.
    const std::array<std::pair<int, int>, 22> expected = {{{0, 0x00}, {3, 0x40}, {1, 0x40}, {1, 0x20}, {1, 0x10}, {1, 0x08},
                                                          {1, 0x04}, {2, 0x40}, {2, 0x20}, {2, 0x10}, {2, 0x08}, {2, 0x04},
                                                          {2, 0x02}, {2, 0x01}, {3, 0x80}, {3, 0x20}, {3, 0x10}, {3, 0x08},
                                                          {3, 0x04}, {3, 0x02}, {1, 0x02}, {1, 0x01}}};
    for (int t = 0; t < 22; ++t) {
        EXPECT_EQ(FragTypeMap[t].Byte, expected[t].first) << t;
        EXPECT_EQ(FragTypeMap[t].Mask, expected[t].second) << t;
        if (t == 0)
            continue;
        // The class text of a type's own bit is its filter name, but for
        // NORMAL, which the list shortens.
        const QString text = FragTypeText(FragTypeMap[t].Byte, FragTypeMap[t].Mask);
        const QString name = QString::fromUtf8(FragmentTypeNames[t]);
        // FragTypeText puts a space after each name, the last one included.
        EXPECT_EQ(text, (t == 21 ? QStringLiteral("NORMAL") : name) + QLatin1Char(' ')) << t;
    }
    // Bits that name no class.
    EXPECT_EQ(FragTypeText(1, 0x80), "");
    EXPECT_EQ(FragTypeText(2, 0x80), "");
    EXPECT_EQ(FragTypeText(3, 0x01), "");
    EXPECT_EQ(FragTypeText(1, 0xFF), "PAUSE ISVB SVPB GSVB PSVT ARTF NORMAL ");
}

TEST(FragmentFilter, FilteredIndexesOfMultiClassFragments)
{
    LegacyCardWriter w(60, QDate(2024, 3, 21), QTime(8, 0));
    w.Fragments.push_back(CardViewTest::Fragment(1, 0x40, 0, 0x80)); // PAUSE and ST
    w.Fragments.push_back(CardViewTest::Fragment(2, 0, 0x08));        // COUP
    w.Fragments.push_back(CardViewTest::Fragment(3, 0x40));           // PAUSE
    w.Fragments.push_back(CardViewTest::Fragment(4, 0, 0x08, 0x80));  // COUP and ST
    w.Fragments.push_back(CardViewTest::Fragment(5, 0));              // no class
    auto card = CardViewTest::LoadLegacy(w);
    ASSERT_TRUE(card);
    TFilterTables t;
    FillFragmentTypeFilter(*card, t);
    // Only types that occur get an item, in type order and not in order of appearance: PAUSE is
    // type 2, COUP 10, ST 14. An item number is therefore no type number, and FilterTypeOfItem
    // translates it.
    EXPECT_EQ(t.FragmentItems, (QStringList{"Все", "PAUSE", "COUP", "ST"}));
    // Fragments 0 and 3 stand in two class lists each; fragment 4, without a class, only under
    // item 0.
    const struct {
        int Item;
        std::vector<int> Indexes;
    } cases[] = {{0, {0, 1, 2, 3, 4}}, {1, {0, 2}}, {2, {1, 3}}, {3, {0, 3}}};
    for (const auto &c : cases) {
        const int type = FilterTypeOfItem(t, c.Item);
        EXPECT_EQ(t.FragmentTypeCounts[type], static_cast<int>(c.Indexes.size())) << c.Item;
        const TFragmentFilter filter = FilterOfItem(t, c.Item);
        for (int n = 0; n <= static_cast<int>(c.Indexes.size()); ++n) {
            // Past the end a class list gives -1, but item 0 hands n back: n = 5 gives 5 although
            // the card has fragments 0 to 4. A result from item 0 does not prove that the fragment
            // exists.
            const int want = n < static_cast<int>(c.Indexes.size()) ? c.Indexes[n] : (c.Item == 0 ? n : -1);
            // The cached lists and the scan of the card agree.
            EXPECT_EQ(FilteredToFragmentIndex(t, c.Item, n), want) << c.Item << " n=" << n;
            EXPECT_EQ(FilteredToFragmentIndex(*card, filter, n), want) << c.Item << " n=" << n;
        }
        EXPECT_EQ(FilteredToFragmentIndex(t, c.Item, -1), -1);
    }

    // A card without fragments: no items, no type.
    LegacyCardWriter empty(30);
    auto none = CardViewTest::LoadLegacy(empty);
    ASSERT_TRUE(none);
    TFilterTables e;
    FillFragmentTypeFilter(*none, e);
    EXPECT_TRUE(e.FragmentItems.isEmpty());
    EXPECT_EQ(FilterTypeOfItem(e, 0), -1);
}

// The texts show the start time plus hours and minutes, modulo 24 hours, and the minutes may
// exceed 59. In the fourth row 22:30 plus 1 hour and 1439 minutes makes 2849 minutes; less 1440
// that is 1409, or 23:29.
TEST(CardTexts, ClockTextsAcrossMidnight)
{
    const struct {
        int StartHour, StartMinute, Hours, Minutes;
        const char *Padded, *Clock, *HourMin, *Short;
    } cases[] = {
        {23, 50, 0, 15, "00:05", "0:05", "00ч 05м", "0ч 05м"},
        {23, 50, 25, 0, "00:50", "0:50", "00ч 50м", "0ч 50м"},
        {8, 0, 0, 5, "08:05", "8:05", "08ч 05м", "8ч 05м"},
        {22, 30, 1, 1439, "23:29", "23:29", "23ч 29м", "23ч 29м"},
        {0, 0, 0, 0, "00:00", "0:00", "00ч 00м", "0ч 00м"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CardTexts::MinuteToFullClockText(c.StartHour, c.StartMinute, c.Hours, c.Minutes), c.Padded);
        EXPECT_EQ(CardTexts::MinuteToClockText(c.StartHour, c.StartMinute, c.Hours, c.Minutes), c.Clock);
        EXPECT_EQ(CardTexts::MinuteToHourMinText(c.StartHour, c.StartMinute, c.Hours, c.Minutes),
                  QString::fromUtf8(c.HourMin));
        EXPECT_EQ(CardTexts::MinuteToShortHourMinText(c.StartHour, c.StartMinute, c.Hours, c.Minutes),
                  QString::fromUtf8(c.Short));
    }
}

// Lead 1 has its maximum 50 in minutes 1 and 3 and its minimum -30 in 2 and 4. The Abs finds take
// the signed extreme over both leads: AbsMin is -30, not the level nearest to zero.
TEST(StFinds, TiesKeepTheEarlierMinute)
{
    TStTrendData d;
    d.MinuteSt[0] = {10, 50, -30, 50, -30, 0};
    d.MinuteSt[1] = {50, 20, -30, 40, -10, 60};
    const struct {
        TStFind Find;
        int Minute;
    } cases[] = {{TStFind::Max1, 1},   {TStFind::Min1, 2},   {TStFind::Max2, 5},
                 {TStFind::Min2, 2},   {TStFind::AbsMax, 5}, {TStFind::AbsMin, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(FindStMinute(d, c.Find), c.Minute) << static_cast<int>(c.Find);
    // A minute where both leads agree counts with that level for both.
    d.MinuteSt[1][5] = 50;
    // With the 60 gone, 50 is the highest level: lead 2 has it in minutes 0 and 5, lead 1 in 1 and
    // 3.
    EXPECT_EQ(FindStMinute(d, TStFind::AbsMax), 0);
    // No minutes at all also gives 0, the same answer as a find in the first minute.
    EXPECT_EQ(FindExtremeMinute(0, [](int) { return 0; }, true), 0);
    const std::vector<int> hr = {70, 90, 60, 90, 60};
    EXPECT_EQ(FindExtremeMinute(5, [&](int m) { return hr[m]; }, true), 1);
    EXPECT_EQ(FindExtremeMinute(5, [&](int m) { return hr[m]; }, false), 2);
}

TEST(StFinds, HintTextsAndMinuteRowColours)
{
    // QLocale() copies the current default, so this must come before setDefault. The checks up to
    // the restore are EXPECT, which go on after a failure; an ASSERT would return early and leave
    // later tests the Russian locale.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TStTrendData d;
    d.MinuteSt[0] = {123, 0};
    d.MinuteSt[1] = {-40, 0};
    d.StartHour = 8;
    d.StartMinute = 5;
    // Levels are thousandths of a millivolt, shown with two decimals: 123 is 0.123 and becomes
    // 0,12.
    EXPECT_EQ(StHintText(d, 0, 1), "ST1 = 0,12 мВ\nВремя = 8ч 05м");
    EXPECT_EQ(StHintText(d, 0, 2), "ST2 = -0,04 мВ\nВремя = 8ч 05м");
    // A minute outside the two stored ones leaves only the lead's name.
    EXPECT_EQ(StHintText(d, 2, 1), "ST1");
    EXPECT_EQ(StHintText(d, -1, 2), "ST2");
    QLocale::setDefault(saved);

    // Start at 9:25: row 5 is 9:30 (half hour beats the fifth minute).
    EXPECT_EQ(StMinuteRowColour(5, 100, 25), GraphPaint::Bgr(0xFFA0A0));
    EXPECT_EQ(StMinuteRowColour(0, 100, 25), GraphPaint::Bgr(0xE0E0E0));
    EXPECT_FALSE(StMinuteRowColour(1, 100, 25).isValid());
    // Row 99 is 11:04, no fifth minute, so this colour comes from its being the last of 100 rows.
    EXPECT_EQ(StMinuteRowColour(99, 100, 25), GraphPaint::Bgr(0x80C0FF));
}
