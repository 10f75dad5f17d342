// Classification texts of exam statistics.
#include "bpdata/PresNormText.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

// Each triple holds the lowest normal value, the highest normal value and the highest borderline
// value. With {100, 130, 140}, 95 is low, 130 is still normal, 135 is borderline and 141 is
// raised. No two triples are equal, so a text built from the norms of the wrong pressure or
// interval prints other bounds and fails.
TPresAnalyseParams Norms()
{
    TPresAnalyseParams p;
    p.StatSadDay = {100, 130, 140};
    p.StatSadNight = {90, 115, 125};
    p.StatSadAll = {95, 125, 135};
    p.StatDadDay = {60, 85, 90};
    p.StatDadNight = {50, 70, 80};
    p.StatDadAll = {55, 80, 85};
    return p;
}

} // namespace

TEST(PresNormText, TextsAndWords)
{
    const TPresAnalyseParams p = Norms();
    // Code 1 is judged by the SAD norms and code 2 by the DAD norms. Interval 1 selects the
    // whole-exam triple, 2 the day and 3 the night.
    struct Case {
        int value, code, interval;
        const char *text;
        const char *word;
    };
    // The rows with codes 17 to 25 have bounds that do not come from Norms(). Some depend on the
    // interval: 13 under code 20 is normal by day (< 14) but high at night (>= 12). The side on
    // which a bound itself falls also varies: 53 under code 21 is already high, while 56 under
    // code 22 is still normal.
    const Case cases[] = {
        {95, 1, 2, "Пониженное (<100)", "Пониженное"},
        {100, 1, 2, "Нормальное (100...130)", "Нормальное"},
        {130, 1, 2, "Нормальное (100...130)", "Нормальное"},
        {135, 1, 2, "Пограничное (131...140)", "Пограничное"},
        {141, 1, 2, "Повышенное (>140)", "Повышенное"},
        {116, 1, 3, "Пограничное (116...125)", "Пограничное"},
        // whole exam: no lower class
        {60, 1, 1, "Нормальное (<126)", "Нормальное"},
        {126, 1, 1, "Пограничное (126...135)", "Пограничное"},
        {136, 1, 1, "Повышенное (>135)", "Повышенное"},
        {49, 2, 3, "Пониженное (<50)", "Пониженное"},
        {86, 2, 1, "Повышенное (>85)", "Повышенное"},
        {88, 2, 2, "Пограничное (86...90)", "Пограничное"},
        {14, 17, 2, "Норма (< 15%)", "Норма"},
        {15, 17, 3, "Предельно повышенный (15%...30%)", "Предельно повышенный"},
        {29, 18, 2, "Предельно повышенный (15%...30%)", "Предельно повышенный"},
        {30, 18, 3, "Повышенный (>= 30%)", "Повышенный"},
        {14, 19, 3, "Норма (< 15)", "Норма"},
        {15, 19, 2, "Высокая (>= 15)", "Высокая"},
        {13, 20, 2, "Норма (< 14)", "Норма"},
        {13, 20, 3, "Высокая (>= 12)", "Высокая"},
        {52, 21, 1, "Норма (< 53)", "Норма"},
        {53, 21, 7, "Высокое (>= 53)", "Высокое"},
        {56, 22, 1, "Норма (<= 56)", "Норма"},
        {57, 22, 2, "Высокая (> 56)", "Высокая"},
        {37, 23, 0, "Высокая (> 36)", "Высокая"},
        {10, 24, 3, "Норма (<= 10)", "Норма"},
        {7, 25, 1, "Высокая (> 6)", "Высокая"},
        // codes and intervals a statistic does not use
        {20, 17, 1, "", ""},
        {20, 19, 1, "", ""},
        {20, 20, 1, "", ""},
        {120, 1, 4, "", ""},
        {20, 3, 2, "", ""},
        {20, 0, 2, "", ""},
    };
    // Text and word are checked on the same input because they must agree on the class: the word
    // is the text without its bracketed range, and both are empty for an unused combination.
    for (const Case &c : cases) {
        EXPECT_EQ(GetNormText(p, c.value, c.code, c.interval), QString::fromUtf8(c.text))
            << c.value << " " << c.code << " " << c.interval;
        EXPECT_EQ(GetNormWord(p, c.value, c.code, c.interval), QString::fromUtf8(c.word))
            << c.value << " " << c.code << " " << c.interval;
    }
}

TEST(PresNormText, MissingAndExtremeNorms)
{
    // Zero norms are compared like any others and do not suppress the text: 120 lies above 0, and
    // 0 lies inside 0...0.
    const TPresAnalyseParams none; // card without statistics norms: all 0
    EXPECT_EQ(GetNormText(none, 120, 1, 2), QStringLiteral("Повышенное (>0)"));
    EXPECT_EQ(GetNormText(none, 120, 2, 1), QStringLiteral("Повышенное (>0)"));
    EXPECT_EQ(GetNormText(none, 0, 1, 3), QStringLiteral("Нормальное (0...0)"));

    // NormMax + 1 on the whole exam with LimitMax = NormMax
    EXPECT_EQ(GetMeanNormText(131, 1, {100, 130, 130}), QStringLiteral("Повышенное (>130)"));
    // Norm values from the card at the int limit do not wrap
    EXPECT_EQ(GetMeanNormText(0, 1, {0, INT_MAX, INT_MAX}),
              QStringLiteral("Нормальное (<2147483648)"));
}
