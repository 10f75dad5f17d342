// The card window around the averaged ST panel: the accessors the printed
// reports read, and the tool buttons that share their factors with the
// fragment strip and the beat strip.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "card/EcgCard.h"
#include "cardview/AverageStPanel.h"
#include "cardview/FragmentsPage.h"
#include "cardview/HrPage.h"
#include "cardview/IntervalsPage.h"
#include "cardview/StPage.h"
#include "Common/GraphControlUnit.h"
#include "Common/RepeatButtonUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Thirty minutes of averaged complexes, a fragment in minute 12, and one
// interval a second.
LegacyCardWriter AverageStCard()
{
    LegacyCardWriter w = CardViewTest::StCardWriter(30);
    // The order matters: the fragment of minute 4 gets index 0 and that of minute 12 index 1,
    // which the fragment search in the first test expects.
    w.Fragments.push_back(CardViewTest::Fragment(4, 0x40));
    w.Fragments.push_back(CardViewTest::Fragment(12, 0x40));
    // 1,800 intervals of 1,000 ms make 1,800,000 ms, the same 30 minutes the averaged complexes
    // cover.
    w.Siblings[TEcgCard::StreamRrn] =
        LegacyCardWriter::EncodeRrn(std::vector<std::pair<int, uint8_t>>(30 * 60, {1000, 0}));
    return w;
}

} // namespace

TEST(CardViewAverageSt, AccessorsReadTheComplexesTheirPointsAndMarks)
{
    TWindowRig rig;
    TCardView *view = rig.Open(CardViewTest::WriteLegacy(AverageStCard(), QStringLiteral("avgst.ecg")));
    TEcgCard *card = view->Card();
    // Complexes 3, 5 and 7 are used below, so the test stops here if the card came up short.
    ASSERT_GE(card->GetStComplexCount(), 30);
    EXPECT_EQ(view->GetStIsoPoint(), 17);
    EXPECT_EQ(view->GetStJPoint(), 33);
    EXPECT_EQ(view->GetStMeasurePoint(), 33);
    // Three different values, since the J and measuring points both start at 33 and a setter
    // writing the wrong one would otherwise go unnoticed.
    view->SetStIsoPoint(20);
    view->SetStJPoint(25);
    view->SetStMeasurePoint(40);
    EXPECT_EQ(card->GetStBaselinePoint(), 20);
    EXPECT_EQ(card->GetStJPoint(), 25);
    EXPECT_EQ(card->GetStLevelPoint(), 40);

    // Selected as 7, then 3, but read back by ascending minute: position 0 gives 3, position 1
    // gives 7. Positions 2 and -1 lie outside the two selected and give -1.
    card->ToggleStComplexSelected(7);
    card->ToggleStComplexSelected(3);
    EXPECT_EQ(view->GetSelectedAverageComplexCount(), 2);
    EXPECT_EQ(view->GetSelectedAverageComplex(0), 3);
    EXPECT_EQ(view->GetSelectedAverageComplex(1), 7);
    EXPECT_EQ(view->GetSelectedAverageComplex(2), -1);
    EXPECT_EQ(view->GetSelectedAverageComplex(-1), -1);

    const TSTSpectrum complex = card->GetStComplex(5);
    // Lead 0 reads array A and lead 1 array B. Index 77 is the last one accepted; 78 is refused
    // below.
    EXPECT_EQ(view->GetAverageComplexSample(5, 40, 0), complex.A[40]);
    EXPECT_EQ(view->GetAverageComplexSample(5, 77, 1), complex.B[77]);
    struct TOutside {
        int Minute, Index, Lead;
    };
    // Each row puts just one argument out of range, so the 0 can be traced to that check. The last
    // row takes its minute from the card's own count, one past the last complex.
    for (const TOutside &o : {TOutside{5, 78, 0}, TOutside{5, -1, 0}, TOutside{5, 40, 2}, TOutside{-1, 40, 0},
                              TOutside{card->GetStComplexCount(), 40, 1}})
        EXPECT_EQ(view->GetAverageComplexSample(o.Minute, o.Index, o.Lead), 0) << o.Minute << ' ' << o.Index;
    // Leads count from 0 here but from 1 in the card's names: lead 0 is Min1, lead 1 is Max2.
    EXPECT_EQ(view->GetAverageComplexMin(0), card->GetStComplexMin1());
    EXPECT_EQ(view->GetAverageComplexMax(1), card->GetStComplexMax2());
    EXPECT_EQ(view->GetAverageComplexMin(2), 0);
    EXPECT_EQ(view->GetAverageComplexMax(-1), 0);

    // The fragment must lie in the cursor's own minute: 12 finds index 1, while 13, one minute
    // later, finds nothing.
    view->SetHrCursorMinute(12);
    EXPECT_EQ(view->FindFragmentAtCurrentMinute(), 1);
    view->SetHrCursorMinute(13);
    EXPECT_EQ(view->FindFragmentAtCurrentMinute(), -1);
}

TEST(CardViewAverageSt, ToolButtonsShareTheFragmentStripFactors)
{
    TWindowRig rig;
    TCardView *view = rig.Open(CardViewTest::WriteLegacy(AverageStCard(), QStringLiteral("avgst_tools.ecg")));
    view->StPage()->CheckBoxAverageSt->setChecked(true);
    TAverageStPanel *panel = view->StPage()->AverageStPanel;
    // A reference to the page's live state, so the checks below see each button's effect without
    // fetching it again.
    const TFragmentsView &frag = view->FragmentsPage()->View();
    // The steps below are counted from 2; another starting factor would make their expected values
    // wrong.
    ASSERT_EQ(frag.FragHZoom, 2);
    ASSERT_EQ(frag.FragVZoom, 2);

    // The buttons checked stand 20 pixels apart per number: 4 + 20 * (n - 1) gives 4, 84 and 124
    // for 1, 5 and 7.
    EXPECT_EQ(panel->SpeedButton1b->geometry(), QRect(5, 4, 24, 18));
    EXPECT_EQ(panel->RepeatButton5b->geometry(), QRect(5, 84, 24, 18));
    EXPECT_EQ(panel->SpeedButton7b->geometry(), QRect(5, 124, 24, 18));

    panel->RepeatButton4b->OnClick(panel->RepeatButton4b);
    EXPECT_EQ(frag.FragHZoom, 4);
    EXPECT_EQ(panel->ScrollModel.ContentWidth, 4 * 234 / 4 + 100) << "the complex view is laid out again";
    // Three halvings from 4 go 2, 1, 1; the third shows the lower limit.
    panel->RepeatButton5b->OnClick(panel->RepeatButton5b);
    panel->RepeatButton5b->OnClick(panel->RepeatButton5b);
    panel->RepeatButton5b->OnClick(panel->RepeatButton5b);
    EXPECT_EQ(frag.FragHZoom, 1) << "halving stops at 1";
    // Doubled to 4 and halved back to 2, which is where the beat strip's button picks up below.
    panel->RepeatButton2b->OnClick(panel->RepeatButton2b);
    EXPECT_EQ(frag.FragVZoom, 4);
    panel->RepeatButton3b->OnClick(panel->RepeatButton3b);
    EXPECT_EQ(frag.FragVZoom, 2);
    panel->SpeedButton1b->click();
    EXPECT_EQ(frag.LineThickness, 2);

    // The beat strip's column drives the same factors.
    TIntervalsPage *intervals = view->IntervalsPage();
    intervals->RepeatButton2a->OnClick(intervals->RepeatButton2a);
    EXPECT_EQ(frag.FragVZoom, 4);
    // The panel's button left the thickness at 2; this one brings it back to 1, so both switch one
    // shared value.
    intervals->SpeedButton1a->click();
    EXPECT_EQ(frag.LineThickness, 1);
    // This test puts no full recording beside the card, so there is nothing to jump to.
    EXPECT_FALSE(intervals->SpeedButtonRRtoFullECG->isEnabled());
}

TEST(CardViewAverageSt, IntervalsGraphZoomIsTheHeartRateZoom)
{
    TWindowRig rig;
    TCardView *view = rig.Open(CardViewTest::WriteLegacy(AverageStCard(), QStringLiteral("avgst_zoom.ecg")));
    TIntervalsPage *intervals = view->IntervalsPage();
    // The zoom submenu is found by position, so it must stay the first entry of the popup menu.
    QMenu *zoom = intervals->PopupMenuInt->actions().first()->menu();
    zoom->actions().at(3)->trigger(); // "8x"
    EXPECT_EQ(view->HrPage()->View().HrZoom, 8);
    EXPECT_EQ(intervals->Navigator().HrZoom, 8);
    // Now the other way: a factor set through the window, not the menu, must reach the intervals
    // graph too.
    view->SetHrZoom(2);
    EXPECT_EQ(intervals->Navigator().HrZoom, 2);
    intervals->N42->trigger();
    EXPECT_TRUE(view->HrPage()->View().HrBarsMode);
    // Filling the popup sets its check marks from the current state. The zoom was last set to 2
    // outside the menu, so entry 1 must be checked, not the entry 3 triggered earlier.
    intervals->PopupMenuIntPopup();
    EXPECT_TRUE(intervals->N42->isChecked());
    EXPECT_TRUE(zoom->actions().at(1)->isChecked());
}
