// Ctrl+Tab and Ctrl+Shift+Tab in the card windows as the user meets them:
// the window open in the main window's MDI area, the focus on a table, a
// graph or a field of a page.
#include "shell/MainUnit.h"

#include "BpCardBuilder.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/ConfigUnit.h"
#include "Common/StringGridUnit.h"
#include "bpview/PresExamTablePage.h"
#include "bpview/PressureViewFormUnit.h"
#include "cardview/ListPages.h"
#include "cardview/CardViewUnit.h"
#include "cardview/InfoPage.h"
#include "ShellTestSupport.h"
#include "TestApp.h"
#include "TestPaths.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace ShellTest;

namespace {

// Each test writes a card file into a scratch directory, starts a main window with that file on
// its command line and takes the card window that opens in it. It then selects a page, focuses a
// control there and sends key presses to whichever widget has the focus at that moment. The checks
// read the page control's current page and whether the focus is still inside it.
class CardPageKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp::EnsureApp();
        Dir = TestPaths::ScratchDir();
        // Set before StartOn builds the main window, so that the settings path already points into
        // the scratch directory.
        SetSettingsFilePath(Dir + QStringLiteral("/vorndesk.ini"));
    }
    void TearDown() override
    {
        Form.reset();
        Settle();
    }

    // The returned window lives inside Form, so the pointer is good only until Form is reset; the
    // tests check it for null first.
    template <class T>
    T *StartOn(const QString &card)
    {
        Form = std::make_unique<TVornDesk_MainForm>();
        Form->SetCommandLine({QStringLiteral("vorndesk"), card});
        ShowAndStart(*Form);
        // A widget has the keyboard focus only in the active window, so Focus depends on this.
        Form->activateWindow();
        return FirstChildWindow<T>(*Form);
    }

    // Gives `control` the focus as a click would.
    static bool Focus(QWidget *control)
    {
        control->setFocus(Qt::MouseFocusReason);
        return TestWait::WaitFor([control] { return control->hasFocus(); });
    }

    // Qt reports Shift+Tab as Key_Backtab, hence the separate key for going back. A failed ASSERT
    // leaves only this helper, and the calling test runs on.
    static void CtrlTab(bool back = false)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (back)
            QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        else
            QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    }

    static bool HoldsFocus(const QWidget *pages)
    {
        return pages->isVisible() && pages->isAncestorOf(QApplication::focusWidget());
    }

    QString Dir;
    TBoxRecorder Boxes;
    std::unique_ptr<TVornDesk_MainForm> Form;
};

} // namespace

TEST_F(CardPageKeys, EcgCardWindowLowerPagesTurnFromATableAndWrap)
{
    const QString card = Dir + QStringLiteral("/card.vorn");
    ASSERT_TRUE(WriteEcgCard(card));
    TCardView *view = StartOn<TCardView>(card);
    ASSERT_NE(view, nullptr);
    TColorPageControl *lower = view->LowerPages();
    lower->setCurrentWidget(view->ArrhythmiaList());
    ASSERT_TRUE(Focus(view->ArrhythmiaList()));

    CtrlTab();
    EXPECT_EQ(lower->currentWidget(), view->StHourList());
    EXPECT_TRUE(HoldsFocus(lower));
    CtrlTab(true);
    EXPECT_EQ(lower->currentWidget(), view->ArrhythmiaList());

    // The first page turns back to the last one shown and over again.
    int last = lower->count() - 1;
    // Hidden tabs still count in count(), so with five tabs and the fifth hidden, last goes from 4
    // to 3.
    while (!lower->isTabVisible(last))
        --last;
    // The page must be current before its button can take the focus.
    lower->setCurrentIndex(0);
    ASSERT_TRUE(Focus(view->InfoPage()->ButtonChangeInfo));
    CtrlTab(true);
    EXPECT_EQ(lower->currentIndex(), last);
    EXPECT_TRUE(HoldsFocus(lower));
    CtrlTab();
    EXPECT_EQ(lower->currentIndex(), 0);
}

TEST_F(CardPageKeys, BloodPressureCardWindowPagesTurnFromTheMeasurementTableAndWrap)
{
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    builder.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
    TPressureViewForm *view = StartOn<TPressureViewForm>(builder.WriteTo(Dir, QStringLiteral("exam.bpm")));
    ASSERT_NE(view, nullptr);
    TColorPageControl *pages = view->PageControlCommon();
    pages->setCurrentWidget(view->ExamTablePage());
    ASSERT_TRUE(Focus(view->ExamTablePage()->StringGridExam()));

    CtrlTab();
    EXPECT_EQ(pages->currentWidget(), view->PageControlAnalyseTypes());
    EXPECT_TRUE(HoldsFocus(pages));
    // Nothing refocuses between presses, so each relies on the one before having left the focus
    // inside the pages. With four visible pages and the table first, the indexes run 0, 1, 2, 3,
    // 0, and back to 3.
    CtrlTab();
    CtrlTab();
    EXPECT_EQ(pages->currentIndex(), pages->count() - 1);
    CtrlTab();
    EXPECT_EQ(pages->currentIndex(), 0);
    CtrlTab(true);
    EXPECT_EQ(pages->currentIndex(), pages->count() - 1);
}
