// The control-measurement dialog: the means and differences as numbers, the
// measurement list, and the dialog driven on an exam built in memory.
#include "PresStatsFixture.h"
#include "SpinTyping.h"
#include "TestApp.h"

#include "Common/ClampSpinEditUnit.h"
#include "bpdialogs/PresVerifyMeasureCalc.h"
#include "bpdialogs/PresVerifyMeasureEditFormUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace PresStatsFixture;
using TForm = TPresVerifyMeasureEditForm;

// AverageOfSix leaves zeros out of both the sum and the count, then adds Add to the mean: 130 and
// 128 give 129, and with 4 added 133. MeanDifference subtracts the second mean from the first and
// is empty when either one is.
TEST(PresVerifyMeans, SeriesMeansAndDifferences)
{
    // Add shifts a mean but can't create one, so six zeros with 4 added stay empty. The last row
    // expects 310: the result isn't held to the 300 at which the dialog's edits stop.
    const struct {
        std::array<int, 6> Values;
        int Add;
        bool Empty;
        int Mean;
    } cases[] = {
        {{120, 0, 121, 0, 0, 0}, 0, false, 120}, // 241 / 2: the exact half rounds down
        {{120, 120, 122, 0, 0, 0}, 0, false, 121}, // 362 / 3
        {{120, 121, 121, 0, 0, 0}, 0, false, 121}, // 362 / 3 = 120 r 2 > 1
        {{130, 128, 0, 0, 0, 0}, 4, false, 133},
        {{0, 0, 0, 0, 0, 0}, 4, true, 0},
        {{0, 0, 0, 0, 0, 300}, 10, false, 310},
    };
    for (const auto &c : cases) {
        const TVerifyMean m = AverageOfSix(c.Values, c.Add);
        EXPECT_EQ(m.Empty, c.Empty);
        if (!c.Empty) {
            EXPECT_EQ(m.Mean, c.Mean) << c.Values[0] << "," << c.Values[1] << "," << c.Values[2];
        }
    }
    EXPECT_EQ(MeanDifference({false, 133}, {false, 124}).Mean, 9);
    EXPECT_TRUE(MeanDifference({false, 133}, {true, 0}).Empty);
    EXPECT_TRUE(MeanDifference({true, 0}, {false, 124}).Empty);
}

namespace {

// Four measurements with an event after the second, so a measurement's number and its place in
// RecordList part ways from #3 on. Tests change Exam and Params first and call Load afterwards,
// because the form fills its fields there.
class VerifyDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs an application object before the first widget is constructed.
        TestApp::EnsureApp();
        Reset(Exam);
        // A non-zero KorError marks that method as failed for the record, and the list shows
        // (-/-). In the fourth record Error does the same for the first pair.
        AddMeasurement(Exam, At(0, 9, 0), 120, 80)->Data.KorError = 20;
        TAdExamRecord *second = AddMeasurement(Exam, At(0, 9, 30), 125, 82);
        second->Data.KorError = 0;
        second->Data.KorSad = 118;
        second->Data.KorDad = 79;
        AddEvent(Exam, At(0, 9, 45));
        TAdExamRecord *third = AddMeasurement(Exam, At(0, 10, 0), 131, 85);
        third->Data.KorError = 6;
        TAdExamRecord *failed = AddMeasurement(Exam, At(0, 10, 30), 0, 0);
        failed->Data.Error = 8;
        failed->Data.KorError = 0;
        failed->Data.KorSad = 140;
        failed->Data.KorDad = 90;
        // AllZeroCardOpensByItsDecompression depends on this being the form's designed value;
        // another number here would start a recalculation on loading.
        Params.DecompressionOffset = 4;
    }
    std::unique_ptr<TForm> Load()
    {
        auto form = std::make_unique<TForm>(nullptr, Exam);
        form->LoadParams(Params);
        return form;
    }
    static QString Text(QLabel *panel) { return panel->text(); }
    static bool Red(QLabel *panel) { return panel->palette().color(QPalette::WindowText) == QColor(Qt::red); }
    TPresExam Exam;
    TPresAnalyseParams Params;
};

} // namespace

// RecordList counts from 0 and Number from 1, so the record corrected here is the one chosen as 2.
// Rows 0 to 2 take VerifyBefore and rows 3 to 5 VerifyAfter, which makes VerifyAfter[2] row 5.
TEST_F(VerifyDialog, MeasurementListAndRecordValues)
{
    Exam.RecordList[1]->Data.OscCorrection = 1;
    Exam.RecordList[1]->Data.OscSadOffset = 5;
    Params.VerifyBefore[0].Number = 2;
    Params.VerifyAfter[2].Number = 4;
    auto form = Load();
    const QComboBox *combo = form->Row(0).Combo;
    ASSERT_EQ(combo->count(), 5);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Не указано"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("#1: 120/80 (-/-)"));
    // The record's own correction turns 125 into 130; 82 and the pair in brackets have no offset
    // and stay as measured.
    EXPECT_EQ(combo->itemText(2), QStringLiteral("#2: 130/82 (118/79)"));
    EXPECT_EQ(combo->itemText(3), QStringLiteral("#3: 131/85 (-/-)"));
    EXPECT_EQ(combo->itemText(4), QStringLiteral("#4: -/- (140/90)"));
    // A chosen measurement's values, corrected, in disabled edits.
    const TForm::TRow &row = form->Row(0);
    EXPECT_EQ(row.Edits[TForm::vOscSad]->value(), 130);
    EXPECT_EQ(row.Edits[TForm::vKorDad]->value(), 79);
    EXPECT_FALSE(row.Edits[TForm::vOscSad]->isEnabled());
    // The doctor's values come from no record, so their edits stay open when a measurement is
    // chosen.
    EXPECT_TRUE(row.Edits[TForm::vDocSad]->isEnabled());
    // A failed method gives 0 and 0.
    const TForm::TRow &after = form->Row(5);
    EXPECT_EQ(after.Edits[TForm::vOscSad]->value(), 0);
    EXPECT_EQ(after.Edits[TForm::vOscDad]->value(), 0);
    EXPECT_EQ(after.Edits[TForm::vKorSad]->value(), 140);
    // Back to "Не указано": the values stay and the edits open.
    form->Row(0).Combo->setCurrentIndex(0);
    // row refers to the form's own row, so it shows the state after the switch.
    EXPECT_EQ(row.Edits[TForm::vOscSad]->value(), 130);
    EXPECT_TRUE(row.Edits[TForm::vOscSad]->isEnabled());
}

// The panels are read between the edits, so a missed recalculation shows up as a stale text. A
// difference is the doctor's mean, decompression included, minus the recorder's.
TEST_F(VerifyDialog, MeansAndDifferencesFollowEveryEdit)
{
    auto form = Load();
    const TForm::TRow &r0 = form->Row(0), &r1 = form->Row(1), &r3 = form->Row(3);
    r0.Edits[TForm::vDocSad]->setValue(130);
    // Only doctor values: the recorder means and the differences are unknown.
    EXPECT_EQ(Text(form->PanelDocSadAverage), QStringLiteral("134"));
    EXPECT_EQ(Text(form->PanelOscSadAverage), QStringLiteral("???"));
    EXPECT_TRUE(Red(form->PanelOscSadAverage));
    EXPECT_EQ(Text(form->PanelOscSadDiff), QStringLiteral("???"));
    EXPECT_TRUE(Red(form->PanelKorSadDiff));
    r1.Edits[TForm::vDocSad]->setValue(128);
    r0.Edits[TForm::vOscSad]->setValue(120);
    // A zero means no reading and must not pull the mean down: 120 and 121 give 241 / 2 = 120,
    // where counting the zero would give 80.
    r1.Edits[TForm::vOscSad]->setValue(0);
    r3.Edits[TForm::vOscSad]->setValue(121);
    EXPECT_EQ(Text(form->PanelOscSadAverage), QStringLiteral("120"));
    EXPECT_FALSE(Red(form->PanelOscSadAverage));
    // (130 + 128) / 2 + 4 = 133, and 133 - 120 leaves the 13 checked next.
    EXPECT_EQ(Text(form->PanelDocSadAverage), QStringLiteral("133"));
    EXPECT_EQ(Text(form->PanelOscSadDiff), QStringLiteral("13"));
    r3.Edits[TForm::vOscSad]->setValue(128); // recorder mean 124
    EXPECT_EQ(Text(form->PanelOscSadDiff), QStringLiteral("9"));
    // The decompression correction moves the doctor's mean and every difference.
    form->CSpinEditDecompres->setValue(0);
    // The recorder's 124 has no decompression in it, so the difference drops by the same 4 as the
    // doctor's mean, from 9 to 5.
    EXPECT_EQ(Text(form->PanelDocSadAverage), QStringLiteral("129"));
    EXPECT_EQ(Text(form->PanelOscSadDiff), QStringLiteral("5"));
    // Typed entries end in range.
    form->show();
    // The edit held 130 before this: text that is no number ends as 0, not as the earlier value.
    EXPECT_EQ(TypeIntoSpin(r0.Edits[TForm::vDocSad], "abc"), 0);
    EXPECT_EQ(TypeIntoSpin(r0.Edits[TForm::vDocSad], "350"), 300);
    form->CheckBoxOscVerify->setChecked(true);
    EXPECT_EQ(TypeIntoSpin(form->CSpinEditOscSadValue, "-15"), -10);
}

TEST_F(VerifyDialog, AllZeroCardOpensByItsDecompression)
{
    // Designed with 4: nothing changes on loading, so no panel is reached.
    auto form = Load();
    for (QLabel *panel : form->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^Panel")))) {
        EXPECT_EQ(panel->text(), QStringLiteral("-")) << panel->objectName().toStdString();
    }
    // Six means and four differences. Without the count, a name pattern that matches nothing would
    // let the loops pass unexecuted.
    EXPECT_EQ(form->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^Panel"))).size(), 10);
    Params.DecompressionOffset = 0;
    form = Load();
    for (QLabel *panel : form->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^Panel")))) {
        EXPECT_EQ(panel->text(), QStringLiteral("???")) << panel->objectName().toStdString();
        EXPECT_TRUE(Red(panel));
    }
}

TEST_F(VerifyDialog, StoredEntriesAndCorrections)
{
    // A number past the measurements opens as "Не указано" with its values.
    Params.VerifyBefore[1] = {9, 121, 81, 119, 78, 125, 85};
    // The 1s match nothing in record #3, so one coming back from StoreParams would mean the old
    // entry was used. Expected are the record's 131 and 85, 0 and 0 for its failed method, and the
    // entry's own 130 and 86 for the doctor.
    Params.VerifyAfter[0] = {3, 1, 1, 1, 1, 130, 86};
    Params.OscCorrection = 1;
    Params.KorCorrection = 0;
    // An offset is loaded even while its correction is off: the edit shows 3 but is disabled.
    Params.KorSadOffset = 3;
    auto form = Load();
    EXPECT_EQ(form->Row(1).Combo->currentIndex(), 0);
    EXPECT_EQ(form->Row(1).Edits[TForm::vOscSad]->value(), 121);
    EXPECT_TRUE(form->CheckBoxOscVerify->isChecked());
    EXPECT_FALSE(form->CSpinEditKorSadValue->isEnabled());
    EXPECT_EQ(form->CSpinEditKorSadValue->value(), 3);
    // Corrections typed while their box is cleared are kept, switched off.
    form->CheckBoxOscVerify->setChecked(false);
    form->CSpinEditOscSadValue->setValue(5);
    form->CSpinEditOscDadValue->setValue(-3);
    // Starting from a copy of Params shows what StoreParams rewrites: OscCorrection goes from 1 to
    // 0, and number 9 becomes 0 with its six values unchanged.
    TPresAnalyseParams stored = Params;
    form->StoreParams(stored);
    EXPECT_EQ(stored.OscCorrection, 0);
    EXPECT_EQ(stored.OscSadOffset, 5);
    EXPECT_EQ(stored.OscDadOffset, -3);
    EXPECT_EQ(stored.KorSadOffset, 3);
    EXPECT_EQ(stored.VerifyBefore[1], (TPresVerifyMeasure{0, 121, 81, 119, 78, 125, 85}));
    // A chosen measurement stores its shown values, not the entry's old ones.
    EXPECT_EQ(stored.VerifyAfter[0], (TPresVerifyMeasure{3, 131, 85, 0, 0, 130, 86}));
    EXPECT_EQ(stored.DecompressionOffset, 4);
}

// VerifySummary works from Exam and Params with no form, and must follow the same rules as the
// dialog for choosing, limiting and averaging values. A rule changed on one side alone fails here.
TEST_F(VerifyDialog, SummaryWithoutTheDialogIsWhatTheDialogShows)
{
    Exam.RecordList[1]->Data.OscCorrection = 1;
    Exam.RecordList[1]->Data.OscSadOffset = 5;
    Params.VerifyBefore[0] = {2, 1, 1, 1, 1, 134, 86};      // chosen: the record's values
    Params.VerifyBefore[1] = {9, 121, 81, 0, 0, 125, 85};   // past the measurements
    Params.VerifyBefore[2] = {0, 400, -5, 0, 0, 0, 0};      // outside the fields' range
    Params.VerifyAfter[0] = {4, 0, 0, 0, 0, 131, 84};       // oscillometry failed
    Params.OscCorrection = 1;
    Params.OscSadOffset = 12; // past the correction range
    Params.KorDadOffset = -3;
    auto form = Load();
    const TVerifySummary s = VerifySummary(Exam, Params);
    for (int row = 0; row < TForm::kRows; ++row) {
        const TPresVerifyMeasure &r = s.Rows[size_t(row)];
        const TForm::TRow &f = form->Row(row);
        EXPECT_EQ(r.Number, f.Combo->currentIndex()) << row;
        // The order has to be that of TForm's value indexes, since v addresses both this array and
        // Edits.
        const int values[TForm::kValues] = {r.OscSad, r.OscDad, r.KorSad, r.KorDad, r.DocSad, r.DocDad};
        for (int v = 0; v < TForm::kValues; ++v)
            EXPECT_EQ(values[v], f.Edits[size_t(v)]->value()) << row << "/" << v;
    }
    // Record #2's own offset gives 125 + 5; the OscSadOffset of 12 in Params is not added to the
    // row.
    EXPECT_EQ(s.Rows[0].OscSad, 130);
    EXPECT_EQ(s.Rows[2].OscSad, 300);
    const auto text = [](const TVerifyMean &m) { return m.Empty ? QStringLiteral("???") : QString::number(m.Mean); };
    QLabel *means[] = {form->PanelOscSadAverage, form->PanelOscDadAverage, form->PanelKorSadAverage,
                       form->PanelKorDadAverage, form->PanelDocSadAverage, form->PanelDocDadAverage};
    // In the first series 130, 121 and 300 count and the failed method's 0 does not: 551 / 3 = 183
    // r 2, so 184. The doctor's 134, 125 and 131 average 130, plus 4.
    for (int v = 0; v < TVerifySummary::SeriesCount; ++v)
        EXPECT_EQ(text(s.Means[size_t(v)]), Text(means[v])) << v;
    QLabel *diffs[] = {form->PanelOscSadDiff, form->PanelOscDadDiff, form->PanelKorSadDiff, form->PanelKorDadDiff};
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(text(s.Differences[size_t(v)]), Text(diffs[v])) << v;
    EXPECT_EQ(s.Decompression, form->CSpinEditDecompres->value());
    EXPECT_TRUE(s.OscCorrection);
    EXPECT_EQ(s.OscSadOffset, form->CSpinEditOscSadValue->value());
    // Comparing with the form alone would miss an error common to both sides. 12 is brought to the
    // upper limit 10, while -3 lies in range and passes unchanged.
    EXPECT_EQ(s.OscSadOffset, 10);
    EXPECT_EQ(s.KorDadOffset, -3);
}
