// The averaged-ST panel on a card: a click grabs and moves a measuring point
// in the card, the arrow keys step it, the defaults button resets the points
// without recomputing, and the recompute button asks the window to.
#include "cardview/AverageStPanel.h"

#include "CardViewTestCards.h"
#include "TestApp.h"

#include "card/EcgCard.h"
#include "Common/GraphControlUnit.h"

#include <QAction>
#include <QPushButton>
#include <QScrollBar>

#include <QImage>
#include <gtest/gtest.h>

using namespace CardViewTest;

TEST(AverageStPanel, MouseAndKeysMoveThePointsInTheCard)
{
    TestApp::EnsureApp();
    auto card = LoadLegacy(StCardWriter(20));
    ASSERT_TRUE(card);
    ASSERT_GT(card->GetStComplexCount(), 0);
    int recalcs = 0;
    TAverageStSource source;
    source.Card = [&] { return card.get(); };
    source.CurrentMinute = [] { return 5; };
    source.HZoom = [] { return 4; };
    source.VZoom = [] { return 2; };
    source.LineWidth = [] { return 1; };
    source.RecalcStLevels = [&] { ++recalcs; };
    TAverageStPanel panel(nullptr, source);
    panel.resize(900, 240);
    panel.show();
    ASSERT_EQ(panel.AverageStCurrent->width(), 350);

    const int o = AverageSt::GetAverageStLeft(350, 4, {});
    // Drag the isoelectric point (17) to 50: J and ST follow.
    panel.AverageStCurrentMouseDown(Qt::LeftButton, AverageSt::SampleX(o, 16, 4), 30);
    EXPECT_EQ(panel.GrabbedPoint, AverageSt::GrabIso);
    panel.AverageStCurrentMouseMove(AverageSt::SampleX(o, 50, 4), 30);
    panel.AverageStCurrentMouseUp(Qt::LeftButton);
    EXPECT_EQ(card->GetStBaselinePoint(), 50);
    EXPECT_EQ(card->GetStJPoint(), 50);
    EXPECT_EQ(card->GetStLevelPoint(), 50);
    // Moving only repaints: the levels wait for the recompute button.
    EXPECT_EQ(recalcs, 0);

    panel.AverageStCurrentKeyDown(Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(card->GetStBaselinePoint(), 49);

    panel.SpeedButton6bClick();
    EXPECT_EQ(card->GetStBaselinePoint(), 17);
    EXPECT_EQ(card->GetStJPoint(), 33);
    EXPECT_EQ(card->GetStLevelPoint(), 33);
    EXPECT_EQ(recalcs, 0);
    panel.SpeedButton7b->click();
    EXPECT_EQ(recalcs, 1);

    // Both views paint without a window around them.
    QImage image(panel.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    panel.render(&image);
    EXPECT_NE(image.pixel(700, 100), qRgb(255, 0, 255));
}

TEST(AverageStPanel, ListPopupMarksTheMinuteUnderThePointer)
{
    TestApp::EnsureApp();
    auto card = LoadLegacy(StCardWriter(20));
    ASSERT_TRUE(card);
    int current = 2;
    TAverageStSource source;
    source.Card = [&] { return card.get(); };
    source.CurrentMinute = [&] { return current; };
    TAverageStPanel panel(nullptr, source);
    panel.resize(812, 240); // list 418 wide: three cells
    panel.show();
    ASSERT_EQ(panel.AverageStList->width(), 418);
    // Leftmost cell would be minute -1: nothing to mark.
    panel.PopupMiddleSTListMenuPopup(10);
    EXPECT_FALSE(panel.N48->isEnabled());
    // Rightmost cell is the minute before the current one.
    panel.PopupMiddleSTListMenuPopup(400);
    ASSERT_TRUE(panel.N48->isEnabled());
    EXPECT_FALSE(panel.N48->isChecked());
    panel.N48Click();
    EXPECT_TRUE(card->IsStComplexSelected(1));
    panel.PopupMiddleSTListMenuPopup(400);
    EXPECT_TRUE(panel.N48->isChecked());
    // The current complex's own popup.
    panel.PopupMiddleSTCurrentMenuPopup();
    EXPECT_FALSE(panel.N47->isChecked());
    panel.N47Click();
    EXPECT_TRUE(card->IsStComplexSelected(2));
}

TEST(AverageStPanel, AFragmentOfTheCurrentMinuteTakesTheList)
{
    TestApp::EnsureApp();
    auto card = LoadLegacy(StCardWriter(20));
    ASSERT_TRUE(card);
    TAverageStSource source;
    source.Card = [&] { return card.get(); };
    source.CurrentMinute = [] { return 2; };
    source.FragmentAtCurrentMinute = [] { return 4; };
    source.Fragment = [](int) { return Fragment(2, 0); };
    TAverageStPanel panel(nullptr, source);
    panel.resize(812, 240);
    panel.show();
    const TAverageStScene scene = panel.Scene();
    ASSERT_NE(scene.Fragment, nullptr);
    EXPECT_EQ(scene.FragmentIndex, 4);
    // Any point of the list marks the current minute, even over a cell that
    // would lie before the exam start.
    panel.PopupMiddleSTListMenuPopup(10);
    EXPECT_TRUE(panel.N48->isEnabled());
    panel.N48Click();
    EXPECT_TRUE(card->IsStComplexSelected(2));
}

TEST(AverageStPanel, AWideComplexScrollsAndClicksFollowTheOffset)
{
    TestApp::EnsureApp();
    auto card = LoadLegacy(StCardWriter(20));
    ASSERT_TRUE(card);
    TAverageStSource source;
    source.Card = [&] { return card.get(); };
    source.CurrentMinute = [] { return 5; };
    source.HZoom = [] { return 8; };
    source.VZoom = [] { return 2; };
    TAverageStPanel panel(nullptr, source);
    panel.resize(900, 240);
    panel.show();
    panel.AverageStCurrentResize();
    ASSERT_TRUE(panel.ScrollModel.HVisible);
    EXPECT_EQ(panel.HOffset, (568 - 350) / 2);
    // A page click moves a tenth of the content, not a view's width.
    panel.AverageStHScroll->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(panel.HOffset, (568 - 350) / 2 - 567 / 10);
    panel.SetAverageStHOffset(1000); // kept so the view stays full
    EXPECT_EQ(panel.HOffset, 568 - 350);
    const int o = AverageSt::GetAverageStLeft(350, 8, {true, 568, 350, 568 - 350});
    panel.AverageStCurrentMouseDown(Qt::LeftButton, AverageSt::SampleX(o, 60, 8), 30);
    panel.AverageStCurrentMouseUp(Qt::LeftButton);
    EXPECT_EQ(card->GetStLevelPoint(), 60);
}
