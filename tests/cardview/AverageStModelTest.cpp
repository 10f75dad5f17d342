// Grabbing and ordering the three measuring points of the averaged complex,
// the view origin, the scroll offsets and the list cells under the popup.
#include "cardview/AverageStModel.h"

#include <gtest/gtest.h>

using namespace AverageSt;

TEST(AverageStModel, ClickGrabsThePointTheRulesName)
{
    struct Case {
        TStPoints p;
        int b;
        TStGrab want;
    };
    const Case cases[] = {
        {{40, 40, 40}, 45, GrabSt},  // all equal, right of them
        {{40, 40, 40}, 35, GrabIso}, // all equal, left of them
        {{40, 40, 40}, 40, GrabIso},
        {{17, 21, 33}, 19, GrabJ},   // as near the J as the isoelectric point
        {{17, 21, 33}, 10, GrabIso},
        {{17, 21, 33}, 30, GrabSt},
        {{17, 21, 33}, 27, GrabJ},   // halfway J..ST
        {{17, 33, 33}, 50, GrabSt},
        {{17, 33, 33}, 33, GrabSt},
        {{17, 25, 33}, 24, GrabJ},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseGrab(c.b, c.p), c.want) << c.p.Iso << ' ' << c.p.J << ' ' << c.p.St << " at " << c.b;
}

TEST(AverageStModel, TheGrabbedPointWinsTheOrdering)
{
    struct Case {
        TStPoints p;
        TStGrab grab;
        int to;
        TStPoints want;
    };
    const Case cases[] = {
        {{17, 33, 33}, GrabIso, 50, {50, 50, 50}},
        {{17, 33, 33}, GrabSt, 10, {10, 10, 10}},
        {{17, 33, 40}, GrabJ, 5, {5, 5, 40}},
        {{17, 33, 40}, GrabJ, 60, {17, 60, 60}},
        {{17, 33, 40}, GrabIso, 35, {35, 35, 40}},
        {{17, 33, 40}, GrabSt, 20, {17, 20, 20}},
        {{17, 33, 40}, GrabSt, 200, {17, 33, 77}}, // clamped to the last sample
    };
    for (const Case &c : cases) {
        TStPoints p = c.p;
        MoveGrabbed(p, c.grab, c.to);
        EXPECT_EQ(p, c.want) << "grab " << c.grab << " to " << c.to;
    }
}

TEST(AverageStModel, ArrowKeysStopAtTheEnds)
{
    TStPoints p{0, 33, 33};
    StepGrabbed(p, GrabIso, -1);
    EXPECT_EQ(p, (TStPoints{0, 33, 33}));
    p = {17, 77, 77};
    StepGrabbed(p, GrabSt, +1);
    EXPECT_EQ(p, (TStPoints{17, 77, 77}));
    p = {33, 33, 33};
    StepGrabbed(p, GrabIso, +1);
    EXPECT_EQ(p, (TStPoints{34, 34, 34}));
}

TEST(AverageStModel, OriginAndPointedSampleAreInverse)
{
    // 350 wide at speed 2: 175 - 58 = 117.
    EXPECT_EQ(GetAverageStLeft(350, 2, {}), 117);
    // A shown scroll bar centres the content and follows the offset.
    EXPECT_EQ(GetAverageStLeft(350, 8, {true, 568, 350, 0}), 175 - 234 + 109);
    EXPECT_EQ(GetAverageStLeft(350, 8, {true, 568, 350, 109}), 175 - 234);
    for (int zoom : {4, 8})
        for (int i : {0, 17, 33, 77})
            EXPECT_EQ(SampleAt(SampleX(117, i, zoom), 117, zoom), i) << zoom << ' ' << i;
    EXPECT_EQ(SampleAt(-500, 117, 2), 0);
    EXPECT_EQ(SampleAt(5000, 117, 2), 77);
}

TEST(AverageStModel, ScrollModelAndOffsets)
{
    const TScrollModel m = ComputeScrollModel(350, 401, 3000, 8, 2);
    EXPECT_EQ(m.ContentWidth, 568);
    EXPECT_EQ(m.ContentHeight, 154);
    EXPECT_EQ(m.HalfViewHeight, 200);
    EXPECT_TRUE(m.HVisible);
    EXPECT_FALSE(m.VVisible);
    EXPECT_FALSE(ComputeScrollModel(350, 401, 3000, 2, 2).HVisible);

    EXPECT_EQ(ClampOffset(-5, 568, 350), 0);
    EXPECT_EQ(ClampOffset(100, 568, 350), 100);
    EXPECT_EQ(ClampOffset(300, 568, 350), 218);  // view kept full
    EXPECT_EQ(ClampOffset(50, 100, 350), 0);     // content smaller than the view
}

TEST(AverageStModel, ListCellsFromTheRight)
{
    EXPECT_EQ(ListCellCount(100), 1);
    EXPECT_EQ(ListCellCount(400), 3);
    // 400 wide, 3 cells of 133.33: rightmost spans 266..396.
    EXPECT_EQ(ListMinuteAt(300, 400, 3, 10), 9);
    EXPECT_EQ(ListMinuteAt(150, 400, 3, 10), 8);
    EXPECT_EQ(ListMinuteAt(10, 400, 3, 10), 7);
    EXPECT_EQ(ListMinuteAt(398, 400, 3, 10), -1); // in the gap
    // Early in the exam the leftmost cells have no minute.
    EXPECT_EQ(ListMinuteAt(10, 400, 3, 2), -1);
    EXPECT_EQ(ListMinuteAt(150, 400, 3, 2), 0);
}
