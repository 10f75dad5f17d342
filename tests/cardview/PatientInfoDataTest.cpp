// The patient dialog's values, checks and diary lines, the ST level
// recomputation, the conclusion sheet's layout and the full-ECG label clock,
// all without a window.
#include "CardViewTestCards.h"
#include "cardview/CardObject.h"
#include "cardview/ConclusionPage.h"
#include "cardview/PatientInfoData.h"
#include "Common/DelphiTime.h"
#include "card/EcgCard.h"

#include <gtest/gtest.h>

namespace {

// Field texts as typed and the message they must give, all in UTF-8 because the messages are
// Russian; an empty message means the three fields are accepted.
struct TNumbersCase {
    const char *Age, *Height, *Weight, *Message;
};

} // namespace

TEST(PatientInfoData, NumericFieldsStopAtTheFirstBadOne)
{
    // An empty field passes. A number of zero or less gives "Неверное значение"; text that is no
    // whole number gives "Ошибка", as do "1.5", "8o" with its letter o, and a lone space, which
    // does not count as empty. The order is age, height, weight, and the first bad field ends the
    // check, so "-1" hides "zz".
    const TNumbersCase cases[] = {
        {"", "", "", ""},
        {"54", "178", "81", ""},
        {"", "178", "", ""},
        {"0", "178", "81", "Неверное значение в поле \"Возраст\""},
        {"54", "-3", "81", "Неверное значение в поле \"Рост\""},
        {"54", "178", "0", "Неверное значение в поле \"Вес\""},
        {"abc", "178", "81", "Ошибка в поле \"Возраст\""},
        {"54", "1.5", "81", "Ошибка в поле \"Рост\""},
        {"54", "178", "8o", "Ошибка в поле \"Вес\""},
        {"54", "178", " ", "Ошибка в поле \"Вес\""},
        // Age and weight both wrong: only the age is reported.
        {"x", "178", "0", "Ошибка в поле \"Возраст\""},
        {"-1", "", "zz", "Неверное значение в поле \"Возраст\""},
    };
    for (const TNumbersCase &c : cases)
        EXPECT_EQ(PatientNumbersError(QString::fromUtf8(c.Age), QString::fromUtf8(c.Height), QString::fromUtf8(c.Weight)),
                  QString::fromUtf8(c.Message))
            << c.Age << "|" << c.Height << "|" << c.Weight;
}

TEST(PatientInfoData, ComboItemsReadAnyOtherValueAsTheSecondAndWriteOneOrZero)
{
    LegacyCardWriter w(30);
    auto card = CardViewTest::LoadLegacy(w);
    ASSERT_TRUE(card);
    // Neither "m" nor an empty text is "0", so both must read as item 1 below.
    card->SetInfoValue("Пол", "m");
    card->SetInfoValue("Вид_лечения", "");
    card->SetInfoValue("Возраст_лет", "");
    TPatientInfoValues v = PatientInfoOf(*card);
    EXPECT_EQ(v.SexItem, 1);
    EXPECT_EQ(v.TerapyTypeItem, 1);
    EXPECT_EQ(v.DevModelItem, 0);
    EXPECT_EQ(v.Age, "");
    EXPECT_EQ(v.ExamDate, QDate(2024, 3, 21));

    // The result tells whether the device scale changed, not whether the values were stored: the
    // lines below find "m" and the empty treatment rewritten as "1", while an empty age stays
    // empty.
    EXPECT_FALSE(StorePatientInfo(*card, v)) << "the scale did not change";
    EXPECT_EQ(card->GetInfoValue("Пол"), "1");
    EXPECT_EQ(card->GetInfoValue("Вид_лечения"), "1");
    EXPECT_EQ(card->GetInfoValue("Возраст_лет"), "");

    v.SexItem = 0;
    v.TerapyTypeItem = 0;
    // Item 1 of the device model means scale 40, so this store changes the scale and must return
    // true.
    v.DevModelItem = 1;
    v.ExamDate = QDate(2025, 1, 2);
    v.BeginTime = QTime(23, 45);
    EXPECT_TRUE(StorePatientInfo(*card, v));
    EXPECT_EQ(card->GetInfoValue("Пол"), "0");
    EXPECT_EQ(card->GetInfoValue("Вид_лечения"), "0");
    EXPECT_EQ(card->GetDeviceScale(), 40);
    EXPECT_EQ(DelphiTime::ToDateTime(card->GetExamStart()), QDateTime(QDate(2025, 1, 2), QTime(23, 45)));
    EXPECT_EQ(PatientInfoOf(*card).DevModelItem, 1);
}

TEST(PatientInfoData, DiaryIsPaddedTo105LinesAndKeepsLongerOnes)
{
    const QStringList three = DiaryLinesOf("17\r\nИванов\r\nИван\r\n");
    ASSERT_EQ(three.size(), 105);
    EXPECT_EQ(three.mid(0, 3), (QStringList{"17", "Иванов", "Иван"}));
    // Joined with nothing between them, the other 102 lines give an empty string only if each of
    // them is empty.
    EXPECT_EQ(three.mid(3).join(QString()), QString());

    QStringList long120;
    for (int i = 1; i <= 120; ++i)
        long120 << QStringLiteral("строка %1").arg(i);
    // 120 lines are past the 105 that shorter diaries are padded to, so nothing may be added and
    // nothing cut.
    const QStringList lines = DiaryLinesOf(long120.join("\n"));
    EXPECT_EQ(lines, long120);
    // A blank line inside the diary is a line of its own.
    EXPECT_EQ(DiaryLinesOf("a\n\nb").mid(0, 3), (QStringList{"a", "", "b"}));
}

TEST(PatientInfoData, StLevelsAreTheStPointLessTheIsoelectricPoint)
{
    auto card = CardViewTest::LoadLegacy(CardViewTest::StCardWriter(40));
    ASSERT_TRUE(card);
    card->ExtendStComplexCount();
    RecalcCardStLevels(*card);
    const int iso = card->GetStBaselinePoint(), st = card->GetStLevelPoint();
    // The largest distance from zero over both channels and all minutes, worked out here to
    // compare with the range the recalculation stored.
    int range = 0;
    bool someNonZero = false;
    for (int m = 0; m < card->GetMinuteCount(); ++m) {
        const TSTSpectrum c = card->GetStComplex(m);
        EXPECT_EQ(card->GetStLevel(0, m), c.A[st] - c.A[iso]) << m;
        EXPECT_EQ(card->GetStLevel(1, m), c.B[st] - c.B[iso]) << m;
        range = std::max({range, std::abs(card->GetStLevel(0, m)), std::abs(card->GetStLevel(1, m))});
        // Channel 0 needs a level other than 0, or the doubling check further down would pass on 0
        // = 2 x 0.
        someNonZero |= card->GetStLevel(0, m) != 0;
    }
    ASSERT_TRUE(someNonZero) << "the fixture must give levels";
    EXPECT_EQ(card->GetStLevelRange(), range);

    // Twice the device scale: twice every sample, so twice every level.
    std::vector<int> before;
    for (int m = 0; m < card->GetMinuteCount(); ++m)
        before.push_back(card->GetStLevel(0, m));
    card->SetDeviceScale(40);
    // Levels are differences of complex samples, so the complexes are rebuilt at the new scale
    // before the levels are recomputed from them.
    card->RebuildStComplexes();
    RecalcCardStLevels(*card);
    for (int m = 0; m < card->GetMinuteCount(); ++m)
        EXPECT_EQ(card->GetStLevel(0, m), 2 * before[m]) << m;
    EXPECT_EQ(card->GetStLevelRange(), 2 * range);
}

TEST(PatientInfoData, FlatComplexesGiveLevelZeroAndRange100)
{
    LegacyCardWriter w(20);
    w.Siblings[TEcgCard::StreamStn] = LegacyCardWriter::StnBlock(5, -5).repeated(20);
    auto card = CardViewTest::LoadLegacy(w);
    ASSERT_TRUE(card);
    RecalcCardStLevels(*card);
    for (int m = 0; m < 20; ++m)
        EXPECT_EQ(card->GetStLevel(0, m) | card->GetStLevel(1, m), 0) << m;
    // With every level 0 the largest one is 0 too, yet the range comes out as 100, never as an
    // empty range.
    EXPECT_EQ(card->GetStLevelRange(), 100);
}

TEST(ConclusionSheet, A4WideAndCentredOrFillingThePanel)
{
    // 96 dpi: 96 x 8.267716 = 793.7, truncated to 793.
    EXPECT_EQ(ReportPageRect(96, 1000, 500), QRect(103, 4, 793, 492));
    EXPECT_EQ(ReportPageRect(96, 802, 500), QRect(4, 4, 793, 492)) << "793 < 794: centred, (802 - 793) / 2 = 4";
    EXPECT_EQ(ReportPageRect(96, 801, 500), QRect(4, 4, 793, 492));
    // Too narrow for 793 pixels, so the page takes the panel less 4 pixels on each side: 600 - 8 =
    // 592, and 8 - 8 = 0 high.
    EXPECT_EQ(ReportPageRect(96, 600, 8), QRect(4, 4, 592, 0));
    // 5 - 8 and 3 - 8 are negative; both sides stop at 0.
    EXPECT_EQ(ReportPageRect(96, 5, 3), QRect(4, 4, 0, 0));
    EXPECT_EQ(ReportPageRect(120, 2000, 100).width(), 992);
}

TEST(FullEcgLabelClock, WrapsPastMidnightAndGuardsAZeroRate)
{
    // 1800 s after 23:30 is 24:00:00, which must show as 00:00:00.
    EXPECT_EQ(FullEcgLabelTimeText(23, 30, 1800LL * 250, 250), "00:00:00");
    // 3725 s is 1:02:05; the 249 samples left over are less than a second at 250 per second and
    // are dropped.
    EXPECT_EQ(FullEcgLabelTimeText(9, 5, 250LL * 3725 + 249, 250), "10:07:05");
    EXPECT_EQ(FullEcgLabelTimeText(9, 5, 0, 250), "09:05:00");
    // A rate of zero or below gives no time at all, so the label is empty.
    EXPECT_EQ(FullEcgLabelTimeText(9, 5, 123456, 0), "");
    EXPECT_EQ(FullEcgLabelTimeText(9, 5, 123456, -8), "");
    // Positions past 2^31 samples (long recordings at high rates).
    EXPECT_EQ(FullEcgLabelTimeText(0, 0, 8000LL * 86399, 8000), "23:59:59");
}
