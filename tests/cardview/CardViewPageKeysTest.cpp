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
#include "PageKeys.h"
#include "WaitFor.h"

#include <QApplication>
#include <QTest>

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
