// The analysis-parameter dialog: loading and storing the block, the twin
// threshold edits, the category preset and the scrolled panel.
#include "TestApp.h"
#include "WaitFor.h"
#include "WheelNotch.h"

#include "Common/ClampSpinEditUnit.h"
#include "Common/ConfigFileFormat.h"
#include "Common/DelphiTime.h"
#include "bpdialogs/PresAnalyseParamEditFormUnit.h"

#include <QAbstractSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace {

TPresAnalyseParams CardParams()
{
    TPresAnalyseParams p{};
    p.AutoRejectSad = {55, 250, 0, 0, 0, 0};
    p.NormalHyperSad = {0, 0, 141, 121, 131, 111};
    p.StatSadDay = {101, 136, 141};
    p.StatSadAll = {99, 131, 136};
    p.StatDadNight = {51, 66, 71};
    p.DiagramSad = {100, 120, 140};
    p.DiagramDad = {60, 80, 90};
    p.AdaptationTime = 30;
    p.AverageMethod = 1;
    p.CosinorMethod = 0;
    p.WhiteCoatFirst = 20;
    p.WhiteCoatLast = 40;
    p.DayBegin = 6.5 / 24;
    p.DayInterval = 15;
    p.NightBegin = 22.0 / 24;
    p.SpecIntervals[0] = {1.0 / 24, 3.0 / 24, 30};
    p.SpecIntervals[5] = {0.25, 0.5, 60};
    p.MorningIntervals[1] = {5.0 / 24, 7.0 / 24};
    p.OscSadOffset = 4;
    p.VerifyBefore[0] = {1, 2, 3, 4, 5, 6, 7};
    return p;
}

class AnalyseParamDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Form = std::make_unique<TPresAnalyseParamEditForm>(nullptr);
    }
    TCSpinEdit *E(const char *name) const { return Form->Edit(QString::fromLatin1(name)); }
    std::unique_ptr<TPresAnalyseParamEditForm> Form;
};

} // namespace

TEST_F(AnalyseParamDialog, StoresWhatItLoadedAndLeavesTheRest)
{
    const TPresAnalyseParams card = CardParams();
    Form->LoadParams(card, 3);
    EXPECT_EQ(E("EditAutoSystAdMax")->value(), 250);
    EXPECT_EQ(E("EditNormalHyperSadSpec2")->value(), 111);
    EXPECT_EQ(E("EditStatSadDay1a")->value(), 101);
    EXPECT_EQ(E("EditStatSadDay1b")->value(), 101);
    EXPECT_EQ(E("EditStatSadAll1a")->value(), 131); // the 24-hour pairs start at the upper norm
    EXPECT_EQ(E("EditStatSadAll3a"), nullptr);
    EXPECT_TRUE(Form->RadioButtonSredIntegral->isChecked());
    EXPECT_TRUE(Form->RadioButtonCosinor24->isChecked());
    EXPECT_EQ(Form->TimeEdit(QStringLiteral("DateTimeDayBegin"))->time(), QTime(6, 30));
    TPresAnalyseParams stored = card;
    Form->StoreParams(stored);
    EXPECT_EQ(stored, card);
    // The statistics edits are bounded; the limits have no bounds of their own.
    EXPECT_EQ(E("EditStatSadDay2a")->maximum(), 300);
    EXPECT_EQ(E("EditAdaptationTime")->maximum(), 180);
    EXPECT_EQ(E("EditAdaptationTime")->singleStep(), 10);
    E("EditAutoSystAdMax")->setValue(400);
    Form->StoreParams(stored);
    EXPECT_EQ(stored.AutoRejectSad.Max, 400);
}

TEST_F(AnalyseParamDialog, TypedThresholdShowsInItsTwinAndIsStored)
{
    TPresAnalyseParams card = CardParams();
    Form->LoadParams(card, 3);
    Form->show();
    TCSpinEdit *b = E("EditStatSadDay2b");
    b->setFocus();
    b->selectAll();
    QTest::keyClicks(b, QStringLiteral("135"));
    EXPECT_EQ(E("EditStatSadDay2a")->value(), 135);
    E("EditStatDadNight3a")->setValue(75);
    EXPECT_EQ(E("EditStatDadNight3b")->value(), 75);
    Form->StoreParams(card);
    EXPECT_EQ(card.StatSadDay.NormMax, 135);
    EXPECT_EQ(card.StatDadNight.LimitMax, 75);
    // Entering either edit of a pair lights both; leaving gives the window colour.
    QApplication::setActiveWindow(Form.get());
    E("EditStatSadAll2a")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(E("EditStatSadAll2b")->palette().color(QPalette::Base), QColor(232, 192, 224));
    E("EditAutoHrMin")->setFocus();
    QApplication::processEvents();
    EXPECT_NE(E("EditStatSadAll2b")->palette().color(QPalette::Base), QColor(232, 192, 224));
}

TEST_F(AnalyseParamDialog, DefaultsForTheCategoryKeepTheIntervalPickers)
{
    const TPresAnalyseParams card = CardParams();
    Form->LoadParams(card, 0);
    Form->ButtonDefaultClick();
    TPresAnalyseParams adult{};
    GlobalConfig().GetPressureNorms(3, adult);
    TPresAnalyseParams stored = card;
    Form->StoreParams(stored);
    EXPECT_EQ(stored.AutoRejectSad.Min, adult.AutoRejectSad.Min);
    EXPECT_EQ(stored.StatSadDay, adult.StatSadDay);
    EXPECT_EQ(stored.StatDadAll.NormMax, adult.StatDadAll.NormMax);
    EXPECT_EQ(stored.StatDadAll.NormMin, card.StatDadAll.NormMin); // no edit for it
    EXPECT_EQ(stored.WhiteCoatFirst, adult.WhiteCoatFirst);
    EXPECT_EQ(stored.MorningIntervals[1], adult.MorningIntervals[1]);
    EXPECT_EQ(stored.DiagramSad, (TPresStatNorm{110, 130, 0}));
    EXPECT_EQ(stored.DiagramDad, (TPresStatNorm{60, 80, 0}));
    // The day, night and special intervals and the hidden fields stay the card's.
    EXPECT_DOUBLE_EQ(stored.DayBegin, card.DayBegin);
    EXPECT_EQ(stored.SpecIntervals[0].Interval, 30);
    EXPECT_EQ(stored.SpecIntervals[5], card.SpecIntervals[5]);
    EXPECT_EQ(stored.OscSadOffset, 4);
    EXPECT_EQ(stored.VerifyBefore[0], card.VerifyBefore[0]);
    // The infant's preset differs from the adult's.
    Form->LoadParams(card, 1);
    Form->ButtonDefaultClick();
    TPresAnalyseParams baby{};
    GlobalConfig().GetPressureNorms(1, baby);
    Form->StoreParams(stored);
    EXPECT_EQ(stored.StatSadDay, baby.StatSadDay);
}

TEST_F(AnalyseParamDialog, ScrollBarOnlyWhileThePanelDoesNotFit)
{
    Form->resize(790, 448);
    Form->show();
    QApplication::processEvents();
    const int panel = Form->PanelConfig->height();
    EXPECT_LT(Form->PanelBase->height(), panel);
    EXPECT_TRUE(Form->ScrollBarConfig->isVisible());
    Form->ScrollBarConfig->setValue(100);
    EXPECT_EQ(Form->PanelConfig->y(), -100);
    Form->ScrollBarConfig->setValue(Form->ScrollBarConfig->maximum());
    EXPECT_EQ(Form->PanelConfig->y(), Form->ConfigClientHeight() - panel);
    // Tall enough for the panel and, on a dialog this narrow, the sideways
    // scroll bar below it.
    const int below = Form->ScrollBarConfigHorz->isVisible() ? Form->ScrollBarConfigHorz->height() : 0;
    Form->PanelBase->resize(Form->PanelBase->width(), panel + below);
    QApplication::processEvents();
    EXPECT_FALSE(Form->ScrollBarConfig->isVisible());
    EXPECT_EQ(Form->PanelConfig->y(), 0);
}

TEST_F(AnalyseParamDialog, WheelScrollsThePanelAndTurnsOnlyTheFocusedField)
{
    Form->resize(790, 448);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(TestWait::WaitFor([&] { return Form->ScrollBarConfig->isVisible(); }));
    // Over the panel itself, where every wheel over a label ends up.
    TestWheel::Notch(Form->PanelBase, -1);
    const int once = Form->ScrollBarConfig->value();
    EXPECT_GT(once, 0);
    EXPECT_EQ(Form->PanelConfig->y(), -once);
    // Over a field without the focus: the field keeps its value.
    TCSpinEdit *edit = E("EditAutoSystAdMax");
    ASSERT_NE(edit, nullptr);
    edit->setValue(250);
    TestWheel::Notch(edit, -1);
    EXPECT_EQ(edit->value(), 250);
    EXPECT_GT(Form->ScrollBarConfig->value(), once);
    // With the focus it turns, and the panel stays.
    edit->setFocus();
    ASSERT_TRUE(TestWait::WaitFor([&] { return edit->hasFocus(); }));
    const int scrolled = Form->ScrollBarConfig->value();
    TestWheel::Notch(edit, -1);
    EXPECT_EQ(edit->value(), 249);
    EXPECT_EQ(Form->ScrollBarConfig->value(), scrolled);
}

namespace {

// Every field, radio button and button of the dialog lies wholly inside what
// the dialog shows of its panel (scrolled as it stands).
QStringList ControlsOutOfView(const TPresAnalyseParamEditForm &form)
{
    QStringList out;
    const QRect view = form.PanelBase->rect().adjusted(
        0, 0, form.ScrollBarConfig->isVisible() ? -form.ScrollBarConfig->width() : 0,
        form.ScrollBarConfigHorz->isVisible() ? -form.ScrollBarConfigHorz->height() : 0);
    for (QWidget *w : form.PanelConfig->findChildren<QWidget *>()) {
        if (!qobject_cast<QAbstractSpinBox *>(w) && !qobject_cast<QRadioButton *>(w))
            continue;
        const QRect r(w->mapTo(form.PanelBase, QPoint(0, 0)), w->size());
        if (!view.contains(r) || w->height() < w->minimumSizeHint().height())
            out << w->objectName() + QLatin1Char(' ') + QString::number(r.bottom());
    }
    return out;
}

} // namespace

// A desktop screen shows the whole dialog; a smaller one scrolls, and
// scrolled to the end it shows the last fields whole.
TEST_F(AnalyseParamDialog, ShowsAllItsFieldsOnADesktopScreenAndScrollsOnlyOnASmallerOne)
{
    struct TCase {
        QSize Screen;
        bool Scrolls;
    };
    for (const TCase &c : {TCase{{1366, 768}, false}, TCase{{1600, 1000}, false}, TCase{{1920, 1080}, false},
                           TCase{{1024, 600}, true}}) {
        SCOPED_TRACE(testing::Message() << c.Screen.width() << "x" << c.Screen.height());
        auto form = std::make_unique<TPresAnalyseParamEditForm>(nullptr);
        form->FitToScreen(QRect(QPoint(0, 0), c.Screen));
        form->show();
        QApplication::processEvents();
        EXPECT_LE(form->width(), c.Screen.width());
        EXPECT_LE(form->height() + 30, c.Screen.height()); // and a title bar
        EXPECT_EQ(form->ScrollBarConfig->isVisible(), c.Scrolls);
        if (c.Scrolls) {
            form->ScrollBarConfig->setValue(form->ScrollBarConfig->maximum());
            form->ScrollBarConfigHorz->setValue(form->ScrollBarConfigHorz->maximum());
        }
        const QStringList hidden = ControlsOutOfView(*form);
        if (c.Scrolls) {
            // Scrolled to the end: the last row of thresholds shows whole.
            for (const char *name : {"EditStatDadAll2b", "EditStatDadNight3b", "EditStatSadAll2b"})
                EXPECT_FALSE(hidden.join(QLatin1Char(',')).contains(QLatin1String(name))) << name;
        } else {
            EXPECT_TRUE(hidden.isEmpty()) << hidden.join(QLatin1Char(',')).toStdString();
        }
    }
}

// On a 1024 x 600 screen the fields and their labels need more than the
// screen's width: every label, radio button and group caption keeps its whole
// text and the dialog scrolls sideways to the rightmost of them.
TEST_F(AnalyseParamDialog, OnASmallScreenNoLabelIsCutAndTheDialogScrollsSideways)
{
    auto form = std::make_unique<TPresAnalyseParamEditForm>(nullptr);
    form->FitToScreen(QRect(0, 0, 1024, 600));
    form->show();
    QApplication::processEvents();
    QStringList cut;
    for (QWidget *w : form->PanelConfig->findChildren<QWidget *>()) {
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            text = group->title();
        else
            continue;
        if (w->width() < w->minimumSizeHint().width())
            cut << text;
    }
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(form->ScrollBarConfigHorz->isVisible());
    const QRect view(0, 0, form->PanelBase->width() - form->ScrollBarConfig->width(), form->ConfigClientHeight());
    auto shown = [&](QWidget *w) { return view.contains(QRect(w->mapTo(form->PanelBase, QPoint(0, 0)), w->size())); };
    EXPECT_FALSE(shown(form->RadioButtonSredIntegral));
    form->ScrollBarConfigHorz->setValue(form->ScrollBarConfigHorz->maximum());
    EXPECT_TRUE(shown(form->RadioButtonSredIntegral));
    EXPECT_TRUE(shown(form->RadioButtonCosinor24x12));
    EXPECT_EQ(form->PanelConfig->y(), 0) << "the sideways scroll leaves the vertical one alone";
}
