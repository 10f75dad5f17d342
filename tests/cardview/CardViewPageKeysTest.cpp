// The upper pages of the card window live in two page controls that take
// turns (the trend beside the lower pages, the full-size pages alone);
// Ctrl+Tab goes through them as through one row, from the trend graph round
// to it again.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/GraphControlUnit.h"
#include "cardview/ConclusionPage.h"
#include "cardview/HrPage.h"
#include "cardview/InfoPage.h"
#include "cardview/ListPages.h"
#include "cardview/StPage.h"
#include "PageKeys.h"
#include "WaitFor.h"

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using TestKeys::CtrlTab;

namespace {

// The caption of the upper page the user sees, and the page control it is on.
QString ShownUpperPage(TCardView *view, TColorPageControl *&pages)
{
    pages = view->FullSizePanel()->isVisible() ? view->FullSizePages() : view->UpperPages();
    return pages->tabText(pages->currentIndex());
}


} // namespace

TEST(CardViewPageKeys, UpperPagesTurnAsOneRowFromTheTrendGraphAndWrap)
{
    TWindowRig rig;
    TCardView *view = rig.Open(CardViewTest::MakeXmlCard(600, 4, 3));
    // A lower page made after the full-size panel: the focus must not fall
    // onto it when the panels swap.
    view->LowerPages()->setCurrentWidget(view->ConclusionPage());
    view->show();
    view->activateWindow();
    view->HrPage()->PaintBoxHSS->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(TestWait::WaitFor([view] { return view->HrPage()->PaintBoxHSS->hasFocus(); }));

    QStringList row;
    TColorPageControl *upper = view->UpperPages();
    for (int i = 0; i < upper->count(); ++i)
        if (upper->isTabVisible(i))
            row << upper->tabText(i);
    ASSERT_GE(row.size(), 3) << row.join(QLatin1Char(',')).toStdString();
    ASSERT_EQ(row.first(), QStringLiteral("ЧСС"));

    for (bool back : {false, true}) {
        SCOPED_TRACE(back ? "Ctrl+Shift+Tab" : "Ctrl+Tab");
        int at = 0;
        for (int step = 1; step <= row.size(); ++step) {
            CtrlTab(back);
            at = (at + (back ? row.size() - 1 : 1)) % row.size();
            TColorPageControl *pages = nullptr;
            EXPECT_EQ(ShownUpperPage(view, pages), row[at]) << "step " << step;
            EXPECT_TRUE(pages->isAncestorOf(QApplication::focusWidget())) << "step " << step;
        }
        EXPECT_EQ(at, 0);
    }
}

namespace {

// The captions of the visible tabs of a row, in order.
QStringList VisibleTabs(const QTabWidget *pages)
{
    QStringList row;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i))
            row << pages->tabText(i);
    return row;
}

QString CurrentTab(const QTabWidget *pages)
{
    return pages->tabText(pages->currentIndex());
}

// A card window as the main window shows it: active, the focus where
// opening leaves it ("Изменить" on the patient page).
TCardView *OpenFresh(TWindowRig &rig)
{
    TCardView *view = rig.Open(CardViewTest::MakeXmlCard(600, 4, 3));
    view->show();
    view->activateWindow();
    EXPECT_TRUE(TestWait::WaitFor([view] { return view->InfoPage()->ButtonChangeInfo->hasFocus(); }));
    return view;
}

void ClickTab(QTabWidget *pages, int index)
{
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

} // namespace

// Each Ctrl+Tab turns the lower row the user works in, however the focus got
// where it is: as the window opens, on a table, or handed to the heart-rate
// trend by a click on a chart (the trend keeps the keys while the ST and
// fragment pages are shown). The upper row, whose full-size pages would hide
// the lower ones, stays as it is.
TEST(CardViewPageKeys, CtrlTabTurnsTheLowerRowTheUserWorksIn)
{
    const struct {
        const char *Name;
        std::function<void(TCardView *)> Start;
    } starts[] = {
        {"fresh card", [](TCardView *) {}},
        {"table",
         [](TCardView *view) {
             view->LowerPages()->setCurrentWidget(view->ArrhythmiaList());
             QWidget *cells = view->ArrhythmiaList()->viewport();
             QTest::mouseClick(cells, Qt::LeftButton, {}, QPoint(20, 20));
             ASSERT_TRUE(view->ArrhythmiaList()->hasFocus());
         }},
        {"chart",
         [](TCardView *view) {
             view->LowerPages()->setCurrentWidget(view->StPage());
             QWidget *chart = view->StPage()->PaintBoxST1;
             ASSERT_TRUE(TestWait::WaitFor([chart] { return chart->isVisible(); }));
             QTest::mouseClick(chart, Qt::LeftButton, {}, chart->rect().center());
             ASSERT_TRUE(view->HrPage()->PaintBoxHSS->hasFocus());
         }},
    };
    for (const auto &start : starts) {
        SCOPED_TRACE(start.Name);
        TWindowRig rig;
        TCardView *view = OpenFresh(rig);
        ASSERT_NO_FATAL_FAILURE(start.Start(view));
        TColorPageControl *lower = view->LowerPages();
        const QStringList row = VisibleTabs(lower);
        ASSERT_GE(row.size(), 5) << row.join(QLatin1Char(',')).toStdString();
        for (bool back : {false, true}) {
            SCOPED_TRACE(back ? "Ctrl+Shift+Tab" : "Ctrl+Tab");
            qsizetype at = row.indexOf(CurrentTab(lower));
            for (qsizetype step = 1; step <= row.size(); ++step) {
                CtrlTab(back);
                at = (at + (back ? row.size() - 1 : 1)) % row.size();
                ASSERT_EQ(CurrentTab(lower).toStdString(), row[at].toStdString()) << "step " << step;
                ASSERT_TRUE(view->LowerPages()->isVisible()) << "step " << step;
                ASSERT_EQ(CurrentTab(view->UpperPages()).toStdString(), "ЧСС") << "step " << step;
            }
        }
    }
}

// A click on a tab gives its row the keyboard: the arrow keys then turn the
// row that was clicked, whichever control had the focus before.
TEST(CardViewPageKeys, AClickOnATabGivesItsRowTheArrowKeys)
{
    TWindowRig rig;
    TCardView *view = OpenFresh(rig);
    TColorPageControl *lower = view->LowerPages();
    TColorPageControl *upper = view->UpperPages();
    const QStringList row = VisibleTabs(lower);

    // The ST page hands the focus to the trend when it is shown; the click
    // on its tab still leaves the keys with the lower row.
    ClickTab(lower, lower->indexOf(view->StPage()));
    ASSERT_EQ(CurrentTab(lower), QStringLiteral("ST1/ST2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(CurrentTab(lower).toStdString(), row[row.indexOf(QStringLiteral("ST1/ST2")) + 1].toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(CurrentTab(lower), QStringLiteral("ST1/ST2"));
    EXPECT_EQ(CurrentTab(upper), QStringLiteral("ЧСС"));

    // A click on the upper row's current tab: the arrows turn that row now.
    const QString lowerShown = CurrentTab(lower);
    ClickTab(upper, upper->currentIndex());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    TColorPageControl *pages = nullptr;
    EXPECT_EQ(ShownUpperPage(view, pages).toStdString(), VisibleTabs(upper).at(1).toStdString());
    EXPECT_EQ(CurrentTab(lower), lowerShown);
}
