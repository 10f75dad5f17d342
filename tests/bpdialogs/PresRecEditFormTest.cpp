// The measurement dialogs and the event dialog, built on records made here:
// what they show, what typing does to the values, the change bits and the
// state of "Сохранить".
#include "SpinTyping.h"
#include "TestApp.h"
#include "WaitFor.h"

#include "Common/ClampSpinEditUnit.h"
#include "Common/DelphiTime.h"
#include "bpdialogs/PresEventEditFormUnit.h"
#include "bpdialogs/PresRecEditFrame.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The limits the colour test counts against. There is no pair for the mean:
// ColoursFollowTheRejectionLimits finds it turning red just below 40, the lower DAD bound.
TPresAnalyseParams Limits()
{
    TPresAnalyseParams p;
    p.AutoRejectSad = {70, 260};
    p.AutoRejectDad = {40, 150};
    p.AutoRejectPad = {20, 110};
    p.AutoRejectHr = {40, 180};
    return p;
}

// A measurement of 120/93/80, heart rate 70, Korotkoff 118/79/70, at
// 14:30 of day 1, as recorded and never edited.
void Measurement(TAdExamRecord &r)
{
    // Only the fields assigned below are written. A record that was used before keeps its errors,
    // corrections, comment, exclusion and analysis mode, so a test that calls this again must
    // reset those itself.
    r.Kind = adrMeasurement;
    TAdDataRecord &d = r.Data;
    d.Day = 1;
    d.MeasureType = 1;
    d.ExamBegin = DelphiTime::FromDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
    // Dates count in days, so moving the first measurement back by two whole days leaves its time
    // of day at 09:30; five hours later gives the 14:30 of the window title.
    d.FirstMeasurement = d.ExamBegin - 2;
    d.DateTime = d.FirstMeasurement + 5.0 / 24.0;
    d.Sad = 120;
    d.Mean = 93;
    d.Dad = 80;
    d.Hr = 70;
    d.KorSad = 118;
    d.KorDad = 79;
    d.KorHr = 70;
    // Must stay last: the copy makes the recorded values equal to the current ones. A test that
    // afterwards changes a pressure or heart rate in Data alone makes the record look edited, and
    // the restore button appears.
    r.SourceData = d;
}

// Reads what the user sees, not the value stored in the dialog. The two can differ: a stored 400
// is shown as 330, and corrected values are shown with their offsets added.
QString Text(TCSpinEdit *edit)
{
    return edit->findChild<QLineEdit *>()->text();
}

// A spin edit carries its colour on the line edit inside it, while a plain read-only field is
// itself a line edit and has no such child. Trying the child first lets one helper serve both
// kinds.
bool IsRed(QWidget *edit)
{
    QWidget *w = edit->findChild<QLineEdit *>() ? edit->findChild<QLineEdit *>() : edit;
    return w->palette().color(QPalette::Text) == QColor(255, 0, 0);
}

// GoogleTest builds a new fixture for each test, so a test may alter Rec freely. Within one test
// the changes carry over into the dialogs built later, and several tests rely on that.
class PresRecEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is constructed, so this has to
        // come before a test body builds a dialog.
        TestApp::EnsureApp();
        Measurement(Rec);
    }
    TAdExamRecord Rec;
    TPresAnalyseParams Params = Limits();
    // The error texts depend on this string: error 6 reads "B06" here but "A06", with another
    // wording, when FailedMethodsShowTheirErrorText passes "kx40".
    const QString Format = QStringLiteral("rt22m");
};

} // namespace

TEST_F(PresRecEdit, ShowsCorrectedValuesAndTheMeasurement)
{
    // Offsets are added for display: 120 + 5 = 125 and 80 - 3 = 77, so the pulse pressure is 125 -
    // 77 = 48. The mean fits the same relative place in the new spread: 77 + 13 x 48 / 40 = 92.6,
    // shown as 93.
    Rec.Data.OscCorrection = 1;
    Rec.Data.OscSadOffset = 5;
    Rec.Data.OscDadOffset = -3;
    Rec.Data.BatteryBefore = 3105;
    Rec.Data.BodyPosition = 6;
    Rec.Comment = QStringLiteral("после нагрузки");
    TPresStdRecEditForm d(nullptr, Rec, 7, Params, Format);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Измерение 7, День 1, Время 14:30"));
    EXPECT_EQ(Text(d.EditOscSAD), QStringLiteral("125"));
    EXPECT_EQ(Text(d.EditOscSrAD), QStringLiteral("93"));
    EXPECT_EQ(Text(d.EditOscDAD), QStringLiteral("77"));
    EXPECT_EQ(d.EditOscPAD->text(), QStringLiteral("48"));
    EXPECT_EQ(d.EditOscIDP->text(), QStringLiteral("87")); // 125 x 70 / 100, truncated
    EXPECT_EQ(d.EditOscHR->text(), QStringLiteral("70"));
    EXPECT_EQ(d.EditReason->text(), QStringLiteral("СМАД/Плановое"));
    EXPECT_EQ(d.EditVBat->text(), QStringLiteral("3.105 В"));
    EXPECT_EQ(d.EditBodyState->text(), QStringLiteral("Лежит на спине"));
    EXPECT_EQ(d.MemoComment->toPlainText(), Rec.Comment);
    EXPECT_EQ(d.ComboBoxExamState->currentIndex(), 0);
    EXPECT_TRUE(d.InAnalysis);
    EXPECT_TRUE(d.PaintBox->IsCheck());
    EXPECT_TRUE(d.ButtonSave->isEnabled());
    // Data now differs from SourceData in its corrections, battery level and body position, yet
    // the button stays hidden: these fields do not count as edited values.
    EXPECT_TRUE(d.ButtonRestore->isHidden());
    EXPECT_EQ(d.ChangeFlags, 0u);
    EXPECT_EQ(d.findChild<QLineEdit *>(QStringLiteral("EditExamQual"))->text(), QString());
}

TEST_F(PresRecEdit, OutsideValuesShowTheirNearestText)
{
    // Positions below 0 read as 0 and positions above 8 read as 8, with one exception: -1 gives an
    // empty text. That is why -1 and -5 are both in the table.
    const struct {
        int Position;
        const char *Text;
    } bodies[] = {{-1, ""}, {-5, "Стоит/идет"}, {9, "Вверх ногами"}, {8, "Вверх ногами"}, {0, "Стоит/идет"}};
    for (const auto &b : bodies) {
        Rec.Data.BodyPosition = b.Position;
        TPresStdRecEditForm d(nullptr, Rec, 1, Params, Format);
        EXPECT_EQ(d.EditBodyState->text(), QString::fromUtf8(b.Text)) << b.Position;
    }
    // The rows fix the order of precedence. Mode 0 wins over both flags, then Repeated wins over
    // Unscheduled, and the planned text is left when neither flag is set.
    const struct {
        int Mode, Repeated, Unscheduled;
        const char *Text;
    } reasons[] = {{0, 1, 1, "Ручное (кнопка)"},
                   {1, 1, 1, "СМАД/Повторное"},
                   {1, 0, 1, "СМАД/Внеочередное (кнопка)"},
                   {1, 0, 0, "СМАД/Плановое"}};
    for (const auto &r : reasons) {
        Rec.Data.MeasureType = r.Mode;
        Rec.Data.Repeated = r.Repeated;
        Rec.Data.Unscheduled = r.Unscheduled;
        TPresStdRecEditForm d(nullptr, Rec, 1, Params, Format);
        EXPECT_EQ(d.EditReason->text(), QString::fromUtf8(r.Text));
        EXPECT_EQ(d.EditVBat->text(), QString()); // no battery level
    }
    // Numbers past the end of either list select its index 3. An exclusion reason other than 0
    // also takes the measurement out of the analysis and clears the check in the picture.
    Rec.ExcludeReason = 9;
    Rec.AnalyseMode = 7;
    TPresExtRecEditForm ext(nullptr, Rec, 1, Params, Format);
    EXPECT_EQ(ext.ComboBoxExamState->currentIndex(), 3);
    EXPECT_EQ(ext.ComboBoxAnalyseMode->currentIndex(), 3);
    EXPECT_FALSE(ext.InAnalysis);
    EXPECT_FALSE(ext.PaintBox->IsCheck());
}

// Filling the fields is not an edit: saved untouched, a dialog hands back no
// bits, so a mean shown through a -10/+10 correction is not rounded to a new
// stored value, and a stored value above the fields' range is not cut down.
TEST_F(PresRecEdit, UntouchedDialogChangesNothing)
{
    // The shown pressures are 110/90, and the mean fits 90 + 13 x 20 / 40 = 96.5, shown as 97.
    // Reading such a rounded text back as an edit could shift the stored mean.
    Rec.Data.OscCorrection = 1;
    Rec.Data.OscSadOffset = -10;
    Rec.Data.OscDadOffset = 10;
    TPresExtRecEditForm corrected(nullptr, Rec, 1, Params, Format);
    EXPECT_EQ(Text(corrected.EditOscSrAD), QStringLiteral("97"));
    EXPECT_EQ(corrected.ChangeFlags, 0u);

    Rec.Data.OscCorrection = 0;
    Rec.Data.KorSad = 400;
    // Both copies get 400; otherwise the difference from the recorded value would bring up the
    // restore button and the last check would fail for another reason.
    Rec.SourceData.KorSad = 400;
    TPresExtRecEditForm high(nullptr, Rec, 1, Params, Format);
    EXPECT_EQ(Text(high.EditKorSAD), QStringLiteral("330"));
    EXPECT_EQ(high.WorkData.KorSad, 400);
    EXPECT_EQ(high.ChangeFlags, 0u);
    EXPECT_TRUE(high.ButtonRestore->isHidden());
}

TEST_F(PresRecEdit, TypedValuesClampSetTheirBitAndRecheck)
{
    TPresStdRecEditForm d(nullptr, Rec, 1, Params, Format);
    const struct {
        // Pointers to members let the table name fields before a particular dialog is involved;
        // d.*c.Edit picks the field out of this one.
        TCSpinEdit *TPresRecEditFrame::*Edit;
        const char *Typed;
        int Value;
        uint32_t Bit;
        bool Save;
    } cases[] = {
        {&TPresRecEditFrame::EditOscSrAD, "120", 120, rebMean, false}, // mean equal to SAD
        {&TPresRecEditFrame::EditOscSrAD, "119", 119, rebMean, true},
        {&TPresRecEditFrame::EditOscSrAD, "80", 80, rebMean, false}, // equal to DAD
        {&TPresRecEditFrame::EditOscSrAD, "81", 81, rebMean, true},
        {&TPresRecEditFrame::EditOscDAD, "abc", 0, rebDad, true},
        {&TPresRecEditFrame::EditOscSAD, "400", 330, rebSad, true},
        {&TPresRecEditFrame::EditOscSAD, "", 0, rebSad, false},
    };
    for (const auto &c : cases) {
        TCSpinEdit *edit = d.*c.Edit;
        edit->setFocus();
        edit->selectAll();
        // With the whole text selected, the first key replaces it. An empty string sends no key at
        // all, so the last row needs the Delete key to clear the field.
        QTest::keyClicks(edit, QString::fromLatin1(c.Typed));
        if (!*c.Typed)
            QTest::keyClick(edit, Qt::Key_Delete);
        EXPECT_EQ(Text(edit), QString::number(c.Value)) << c.Typed;
        EXPECT_NE(d.ChangeFlags & c.Bit, 0u) << c.Typed;
        EXPECT_EQ(d.ButtonSave->isEnabled(), c.Save) << c.Typed;
        EXPECT_FALSE(d.ButtonRestore->isHidden());
    }
    EXPECT_EQ(d.WorkData.Sad, 0);
    EXPECT_EQ(d.WorkData.Dad, 0);
    EXPECT_EQ(d.EditOscPAD->text(), QStringLiteral("0"));
    // Bits gather over the whole series and are not taken back, so the loop only checks that each
    // one is present; this line checks that no other bit was set.
    EXPECT_EQ(d.ChangeFlags, uint32_t(rebSad | rebMean | rebDad));
}

TEST_F(PresRecEdit, ArrowsEditLikeTyping)
{
    TPresExtRecEditForm d(nullptr, Rec, 1, Params, Format);
    // Covers both ways of stepping, the direct call and the key. The derived fields must follow at
    // once: 120 - 81 = 39 and 117 - 79 = 38.
    d.EditOscDAD->stepUp();
    QTest::keyClick(d.EditKorSAD, Qt::Key_Down);
    EXPECT_EQ(d.WorkData.Dad, 81);
    EXPECT_EQ(d.WorkData.KorSad, 117);
    EXPECT_EQ(d.EditOscPAD->text(), QStringLiteral("39"));
    EXPECT_EQ(d.EditKorPAD->text(), QStringLiteral("38"));
    EXPECT_EQ(d.ChangeFlags, uint32_t(rebDad | rebKorSad));
}

TEST_F(PresRecEdit, ColoursFollowTheRejectionLimits)
{
    TPresStdRecEditForm d(nullptr, Rec, 1, Params, Format);
    EXPECT_FALSE(IsRed(d.EditOscSAD));
    // The limits are inclusive: 260 is still accepted and 261 is the first rejected value. The
    // derived pulse pressure is coloured in the same step, although nobody typed into it.
    EXPECT_EQ(TypeIntoSpin(d.EditOscSAD, "260"), 260);
    EXPECT_FALSE(IsRed(d.EditOscSAD));
    EXPECT_TRUE(IsRed(d.EditOscPAD)); // 180 above 110
    EXPECT_FALSE(IsRed(d.EditOscIDP)); // never red
    EXPECT_EQ(TypeIntoSpin(d.EditOscSAD, "261"), 261);
    EXPECT_TRUE(IsRed(d.EditOscSAD));
    EXPECT_EQ(TypeIntoSpin(d.EditOscSrAD, "39"), 39);
    EXPECT_TRUE(IsRed(d.EditOscSrAD));
    EXPECT_EQ(TypeIntoSpin(d.EditOscSrAD, "40"), 40);
    EXPECT_FALSE(IsRed(d.EditOscSrAD)); // the mean runs from the DAD minimum
}

TEST_F(PresRecEdit, KorotkoffRowAndItsMean)
{
    Rec.Data.KorSad = 120;
    Rec.Data.KorDad = 80;
    TPresExtRecEditForm d(nullptr, Rec, 1, Params, Format);
    // The mean is DAD plus a third of the spread, rounded: 80 + 40 / 3 = 93.3, shown as 93.
    EXPECT_EQ(d.EditKorSrAD->text(), QStringLiteral("93"));
    EXPECT_EQ(d.EditKorPAD->text(), QStringLiteral("40"));
    EXPECT_EQ(d.EditKorIDP->text(), QStringLiteral("84"));
    const struct {
        const char *Sad;
        const char *Mean;
        // With DAD 80, a SAD of 81 gives 80.33, rounded to 80 and equal to DAD, so saving is off.
        // A SAD of 82 gives 80.67, rounded to 81 and strictly inside. A SAD of 70 gives 76.67,
        // shown as 77, outside the pair.
        bool Save;
    } spreads[] = {{"81", "80", false}, {"82", "81", true}, {"70", "77", false}};
    for (const auto &s : spreads) {
        TypeIntoSpin(d.EditKorSAD, s.Sad);
        EXPECT_EQ(d.EditKorSrAD->text(), QString::fromLatin1(s.Mean)) << s.Sad;
        EXPECT_EQ(d.ButtonSave->isEnabled(), s.Save) << s.Sad;
    }
    EXPECT_EQ(d.EditKorPAD->text(), QStringLiteral("-10"));
    // The mean moved as well but sets no bit, since it is worked out from the two pressures.
    EXPECT_EQ(d.ChangeFlags, uint32_t(rebKorSad));
    // A new analysis mode alone changes no bit.
    d.ComboBoxAnalyseMode->setCurrentIndex(1);
    EXPECT_EQ(d.ChangeFlags, uint32_t(rebKorSad));

    // Shown 121/81 under a DAD correction of +1: the mean of the table and
    // the report, 95.
    Rec.Data.KorSad = 121;
    // The stored pair 121/80 has the mean 93.67, rounded to 94. Carried into the shown spread this
    // is 81 + 14 x 40 / 41 = 94.66, shown as 95. Averaging the shown pair directly would give 94.
    Rec.Data.KorCorrection = 1;
    Rec.Data.KorDadOffset = 1;
    TPresExtRecEditForm corrected(nullptr, Rec, 1, Params, Format);
    EXPECT_EQ(Text(corrected.EditKorDAD), QStringLiteral("81"));
    EXPECT_EQ(corrected.EditKorSrAD->text(), QStringLiteral("95"));

    // Under +5/-3 the typed 83/90 and 83/92 are stored 86/85 and 86/87: the
    // mean still falls between the typed values and the row can be saved.
    Rec.Data.KorSadOffset = 5;
    Rec.Data.KorDadOffset = -3;
    TPresExtRecEditForm both(nullptr, Rec, 1, Params, Format);
    TypeIntoSpin(both.EditKorDAD, "83");
    // The stored mean is scaled to the shown spread: 93 is stored as 88, with mean 87, so 83 + 1 x
    // 10 / 2 = 88. For 90 and 92 the stored mean rounds to 86, the stored DAD, and scaling would
    // give 83. The expected 85 and 86 are instead the shown DAD plus a third of the shown spread.
    const struct {
        const char *Sad;
        const char *Mean;
    } typed[] = {{"89", "86"}, {"90", "85"}, {"92", "86"}, {"93", "88"}};
    for (const auto &t : typed) {
        TypeIntoSpin(both.EditKorSAD, t.Sad);
        EXPECT_EQ(both.EditKorSrAD->text(), QString::fromLatin1(t.Mean)) << t.Sad;
        EXPECT_TRUE(both.ButtonSave->isEnabled()) << t.Sad;
    }
}

TEST_F(PresRecEdit, KorotkoffValuesFromTheSignalEditor)
{
    TPresExtAutoExcRecEditForm d(nullptr, Rec, 1, Params, Format);
    // Values handed in by code are clamped and flagged like typed ones: 400 becomes 330, and the
    // mean is 90 + 240 / 3 = 170. The pair 91/90 rounds its mean to 90, which blocks saving.
    d.SetKorValues(400, 90);
    EXPECT_EQ(d.WorkData.KorSad, 330);
    EXPECT_EQ(d.WorkData.KorDad, 90);
    EXPECT_EQ(d.ChangeFlags, uint32_t(rebKorSad | rebKorDad));
    EXPECT_EQ(d.EditKorSrAD->text(), QStringLiteral("170"));
    d.SetKorValues(91, 90);
    EXPECT_FALSE(d.ButtonSave->isEnabled());

    TPresStdRecEditForm std(nullptr, Rec, 1, Params, Format);
    // The standard dialog takes the same call but records no change from it.
    std.SetKorValues(150, 90);
    EXPECT_EQ(std.ChangeFlags, 0u);
}

TEST_F(PresRecEdit, FailedMethodsShowTheirErrorText)
{
    // Mode 1 with a failed oscillometry: the valid dialog, its row an error.
    Rec.AnalyseMode = 1;
    Rec.Data.Error = 6;
    // Zeros would fail the rule that the mean lies between the pressures, so the enabled save
    // button proves that the failed row is left out of that check.
    Rec.Data.Sad = Rec.Data.Mean = Rec.Data.Dad = 0;
    TPresExtRecEditForm osc(nullptr, Rec, 1, Params, Format);
    EXPECT_FALSE(osc.EditOscInfo->isHidden());
    EXPECT_TRUE(osc.EditOscSAD->isHidden());
    EXPECT_EQ(osc.EditOscInfo->text(), QStringLiteral("Ошибка B06: Ошибка анализа при измерении"));
    EXPECT_TRUE(osc.ButtonSave->isEnabled());
    // Makes DAD equal to the SAD of 118, so the mean has no room between them.
    TypeIntoSpin(osc.EditKorDAD, "118");
    EXPECT_FALSE(osc.ButtonSave->isEnabled()); // only the Korotkoff values decide

    // No Korotkoff result (error 20), oscillometry valid.
    Measurement(Rec);
    Rec.Data.KorError = 20;
    TPresExtRecEditForm kor(nullptr, Rec, 1, Params, Format);
    EXPECT_TRUE(kor.EditKorSAD->isHidden());
    EXPECT_EQ(kor.EditKorInfo->text(), QStringLiteral("Ошибка B20: Измерение по методу не проводилось"));

    // Both failed: both texts, no column captions, "Сохранить" stays on.
    Rec.Data.Error = 6;
    TPresExtBadRecEditForm bad(nullptr, Rec, 1, Params, Format);
    for (QLabel *label : bad.ColumnLabels)
        EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(bad.ButtonSave->isEnabled());
    EXPECT_EQ(bad.EditExamState->text(), QStringLiteral("Не участвует в анализе: ошибка при измерении"));
    EXPECT_EQ(bad.findChild<QLineEdit *>(QStringLiteral("EditExamQual")), nullptr);
    EXPECT_FALSE(bad.PaintBox->IsCheck());
    EXPECT_EQ(bad.PaintBox->objectName(), QStringLiteral("PaintBox2"));

    // Only oscillometry failed, mode 0: the captions stay.
    Rec.Data.KorError = 0;
    // With a valid Korotkoff row there are still values to stand under the captions, unlike in the
    // dialog before.
    Rec.AnalyseMode = 0;
    TPresExtBadRecEditForm one(nullptr, Rec, 1, Params, Format);
    EXPECT_FALSE(one.ColumnLabels[0]->isHidden());

    TPresStdBadRecEditForm std(nullptr, Rec, 1, Params, QStringLiteral("kx40"));
    EXPECT_EQ(std.EditErrorInfo->text(), QStringLiteral("Ошибка A06: Манжета незакреплена"));
    EXPECT_TRUE(std.ButtonSave->isEnabled());
    // This dialog has no restore button at all, so code shared between the dialogs must test the
    // pointer before using it.
    EXPECT_EQ(std.ButtonRestore, nullptr);
}

TEST_F(PresRecEdit, RestoreBringsBackTheRecordedValues)
{
    // Changed in Data only, so SourceData still holds 120 and 70. After the restore the correction
    // still applies, hence 120 + 5 = 125 in the field and not 120.
    Rec.Data.Sad = 150;
    Rec.Data.KorHr = 90;
    Rec.Data.OscCorrection = 1;
    Rec.Data.OscSadOffset = 5;
    Rec.Data.OscDadOffset = -3;
    Rec.Comment = QStringLiteral("a");
    TPresStdAutoExcRecEditForm std(nullptr, Rec, 1, Params, Format);
    EXPECT_FALSE(std.ButtonRestore->isHidden()); // the Korotkoff heart rate differs
    std.ButtonRestore->click();
    // Restoring flags a fixed group of values, not just those that differed: DAD was never changed
    // here, yet more bits than that of SAD come back.
    EXPECT_EQ(std.ChangeFlags, 0x1Fu);
    EXPECT_EQ(Text(std.EditOscSAD), QStringLiteral("125"));
    EXPECT_EQ(Text(std.EditOscDAD), QStringLiteral("77"));
    EXPECT_TRUE(std.ButtonRestore->isHidden());

    TPresExtAutoExcRecEditForm ext(nullptr, Rec, 1, Params, Format);
    TypeIntoSpin(ext.EditKorSAD, "150");
    ext.ButtonRestore->click();
    EXPECT_EQ(ext.ChangeFlags, 0x1D1Fu | rebKorSad);
    EXPECT_EQ(ext.WorkData.KorHr, 70);
    EXPECT_EQ(Text(ext.EditKorSAD), QStringLiteral("118"));
    // The comment is not part of the restore and keeps its text.
    EXPECT_EQ(ext.MemoComment->toPlainText(), QStringLiteral("a"));
}

TEST_F(PresRecEdit, ValueFieldsStayPutWhenTheRestoreArrowComesAndGoes)
{
    TPresExtRecEditForm d(nullptr, Rec, 1, Params, Format);
    d.show();
    // Qt lays out widgets through posted events. Until these are handled the positions may be
    // stale, and the comparison would then pass or fail by accident.
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    ASSERT_TRUE(d.ButtonRestore->isHidden());
    const QList<QWidget *> fields = {d.EditOscSAD, d.EditOscSrAD, d.EditOscDAD, d.EditOscHR,
                                     d.EditKorSAD, d.EditKorDAD, d.EditKorHR};
    auto places = [&] {
        QList<QPoint> at;
        for (QWidget *w : fields)
            at << w->mapTo(&d, QPoint(0, 0));
        return at;
    };
    const QList<QPoint> before = places();

    TypeIntoSpin(d.EditOscSAD, "130");
    // Fatal on purpose: if the arrow had not appeared, equal positions would prove nothing.
    ASSERT_FALSE(d.ButtonRestore->isHidden());
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    EXPECT_EQ(places(), before);
    d.ButtonRestore->click();
    ASSERT_TRUE(d.ButtonRestore->isHidden());
    ASSERT_TRUE(TestWait::DrainPostedEvents());
    EXPECT_EQ(places(), before);
}

TEST_F(PresRecEdit, ExamStateAndThePicture)
{
    Rec.AutoExclusion = adxAdaptation;
    TPresStdAutoExcRecEditForm adaptation(nullptr, Rec, 1, Params, Format);
    EXPECT_EQ(adaptation.EditExamState->text(), QStringLiteral("Исключено из анализа: период привыкания"));
    EXPECT_FALSE(adaptation.PaintBox->IsCheck());
    Rec.AutoExclusion = adxSad;
    TPresStdAutoExcRecEditForm rejected(nullptr, Rec, 1, Params, Format);
    EXPECT_EQ(rejected.EditExamState->text(), QStringLiteral("Исключено из анализа: автовыбраковка"));

    Rec.AutoExclusion = 0;
    TPresStdRecEditForm d(nullptr, Rec, 1, Params, Format);
    d.ComboBoxExamState->setCurrentIndex(1);
    EXPECT_FALSE(d.PaintBox->IsCheck());
    d.ComboBoxExamState->setCurrentIndex(0);
    EXPECT_TRUE(d.PaintBox->IsCheck());
    // Leaving the analysis and coming back goes through the combo box alone and sets no change
    // bit.
    EXPECT_EQ(d.ChangeFlags, 0u);
    QImage image(21, 21, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without the fill, leftover data could count as green.
    // Transparent pixels have no green and cannot pass the test below.
    image.fill(Qt::transparent);
    d.PaintBox->render(&image);
    bool green = false;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            green |= qGreen(image.pixel(x, y)) > 120 && qRed(image.pixel(x, y)) < 60;
    EXPECT_TRUE(green);
}

TEST(PresEventEdit, NewAndExistingEvents)
{
    // This test has no fixture, so it must set up the application itself.
    TestApp::EnsureApp();
    TAdExamRecord r;
    r.Kind = adrEvent;
    r.Data.ExamBegin = DelphiTime::FromDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
    r.Data.FirstMeasurement = r.Data.ExamBegin + 0.5;
    // The field shows the time since the first measurement added to the start of the examination:
    // 09:30 + 4:35 = 14:05. Reading the time of day straight from DateTime would give 02:05,
    // because the first measurement is set half a day later.
    r.Data.DateTime = r.Data.FirstMeasurement + 2 + 4.0 / 24 + 35.0 / 1440; // day 3, 14:05
    r.Data.Day = 3;
    TPresEventEditForm fresh(r, nullptr, true);
    EXPECT_EQ(fresh.windowTitle(), QStringLiteral("Новое событие"));
    EXPECT_EQ(fresh.DateTimeEventTime->time(), QTime(14, 5));
    EXPECT_EQ(fresh.ComboBoxEventDay->currentText(), QStringLiteral("3"));
    EXPECT_TRUE(fresh.DateTimeEventTime->isEnabled());
    EXPECT_TRUE(fresh.ComboBoxEventDay->isEnabled());
    EXPECT_EQ(fresh.ComboBoxEventType->currentText(), QStringLiteral("Включение питания"));
    EXPECT_EQ(fresh.MemoComment->toPlainText(), QString());

    // DateTime is left as it was, so the 9 expected below can only come from the Day field.
    r.Data.Day = 9;
    r.Description = QStringLiteral("Прогулка");
    r.Comment = QStringLiteral("в парке");
    TPresEventEditForm existing(r, nullptr, false);
    EXPECT_EQ(existing.windowTitle(), QStringLiteral("Редактирование события"));
    EXPECT_EQ(existing.ComboBoxEventDay->count(), 8);
    EXPECT_EQ(existing.ComboBoxEventDay->currentText(), QStringLiteral("9"));
    EXPECT_FALSE(existing.ComboBoxEventDay->isEnabled());
    EXPECT_FALSE(existing.DateTimeEventTime->isEnabled());
    EXPECT_EQ(existing.ComboBoxEventType->currentText(), QStringLiteral("Прогулка"));
    EXPECT_EQ(existing.MemoComment->toPlainText(), QStringLiteral("в парке"));

    // Days below 1 are shown as the first day.
    for (int day : {0, -4}) {
        r.Data.Day = day;
        TPresEventEditForm low(r, nullptr, false);
        EXPECT_EQ(low.ComboBoxEventDay->currentText(), QStringLiteral("1"));
    }
}
