/*
 * Drives a tab control that paints its own gradient tabs and close boxes, by sending mouse events
 * to its tab bar and reading pixels from a rendered image. A bit mask over page numbers says which
 * pages may be closed, while geometry is asked for by visible tab position, so the two numberings
 * part once a page is hidden. Moving onto a close box starts hot tracking, which grabs the mouse,
 * and the tests follow that grab through to its release. Fixed sums for gradients and caption
 * places are checked through static functions that need no widget.
 */
#include "Common/ColorPageControlUnit.h"
#include "TestApp.h"
#include "WidgetTestUtil.h"

#include <QDialog>
#include <QPointer>
#include <gtest/gtest.h>

using namespace WidgetTest;

namespace {
// A shown page control with `pages` pages captioned P0, P1, ...
struct PageRig : AppFirst {
    // Base classes are constructed before members. That order matters because a QWidget cannot be
    // created before the application object.
    TColorPageControl pc;
    explicit PageRig(int pages)
    {
        for (int i = 0; i < pages; ++i)
            pc.addTab(new QWidget, QString("P%1").arg(i));
        pc.resize(600, 200);
        pc.show();
        // Lets the pending show and layout events run, so that the tab rectangles are settled
        // before a test reads them.
        QCoreApplication::processEvents();
    }
    // Geometry comes in coordinates of the page control, but mouse events go to the tab bar, so
    // its position is taken off.
    QPoint BarPoint(QPoint pcPoint) const { return pcPoint - pc.ColorTabBar()->pos(); }
    // Takes a visible tab position, not a page number.
    QPoint CloseBoxInside(int tab) const
    {
        const auto c = pc.GetCloseOnTab(tab);
        return QPoint(c.Left + 3, c.Top + 1); // fill, off the X and the outline
    }
};

// Blue with navy lines is a box at rest; red with maroon lines is the box under the pointer.
const QRgb kBlueFill = qRgb(160, 160, 255), kRedFill = qRgb(255, 160, 160);
const QRgb kNavy = qRgb(0, 0, 128), kMaroon = qRgb(128, 0, 0);
} // namespace

TEST(ColorPageControl, DefaultsAndCloseRules)
{
    PageRig rig(3);
    TColorPageControl &pc = rig.pc;
    EXPECT_EQ(pc.CloseTabMask(), 0);
    EXPECT_EQ(pc.ActiveTabUpColor(), QColor(255, 192, 128));
    EXPECT_EQ(pc.ActiveTabDownColor(), QColor(240, 240, 240));
    EXPECT_EQ(pc.InactiveTabUpColor(), QColor(128, 128, 128));
    EXPECT_EQ(pc.InactiveTabDownColor(), QColor(240, 240, 240));
    EXPECT_EQ(pc.ActiveTabFontColor(), QColor(32, 32, 128));
    EXPECT_EQ(pc.InactiveTabFontColor(), QColor(0, 0, 0));
    EXPECT_EQ(pc.HotPage(), -1);

    // The mask has 32 bits, for pages 0 to 31. With mask 0 those pages cannot be closed, pages
    // from 32 on have no bit and can be, and a negative page cannot.
    for (int page : {-1, 0, 1, 31})
        EXPECT_FALSE(pc.CanCloseTab(page)) << page;
    for (int page : {32, 33, 1000})
        EXPECT_TRUE(pc.CanCloseTab(page)) << page;
    // Sets bits 0, 2 and 31. Bit 31 is the sign bit, so the mask is negative here and page 31 must
    // still be found in it.
    pc.SetCloseTabMask(int32_t(0x80000005u));
    EXPECT_TRUE(pc.CanCloseTab(0));
    EXPECT_FALSE(pc.CanCloseTab(1));
    EXPECT_TRUE(pc.CanCloseTab(2));
    EXPECT_TRUE(pc.CanCloseTab(31));
    EXPECT_FALSE(pc.CanCloseTab(-1));

    // Close box geometry from the tab rectangle, edges included in the hit.
    const QRect r = pc.TabRect(1);
    ASSERT_FALSE(r.isEmpty());
    // One past the last pixel, unlike QRect::right(), which is x + width - 1.
    const int right = r.x() + r.width(), m = (r.y() + r.y() + r.height()) / 2;
    const auto c = pc.GetCloseOnTab(1);
    // The box is 8 by 8, ends 4 short of the tab's right edge and is centred on its height. With
    // right at 100 it spans 88 to 96.
    EXPECT_EQ(c.Left, right - 12);
    EXPECT_EQ(c.Right, right - 4);
    EXPECT_EQ(c.Top, m - 4);
    EXPECT_EQ(c.Bottom, m + 4);
    EXPECT_TRUE(pc.HitCloseInViewTab(1, c.Left, c.Top));
    // The hit test includes the right and bottom edges, so it reaches one pixel further than the
    // painted box, whose right edge is exclusive.
    EXPECT_TRUE(pc.HitCloseInViewTab(1, c.Right, c.Bottom));
    EXPECT_FALSE(pc.HitCloseInViewTab(1, c.Right + 1, c.Bottom));
    EXPECT_FALSE(pc.HitCloseInViewTab(1, c.Left, c.Top - 1));
    EXPECT_TRUE(pc.HitInViewTab(1, r.x(), r.y()));
    EXPECT_TRUE(pc.HitInViewTab(1, right, r.y() + r.height()));
    EXPECT_FALSE(pc.HitInViewTab(1, right + 1, r.y()));
    EXPECT_EQ(pc.GetRealTabIndex(3), -1);
    EXPECT_EQ(pc.GetRealTabIndex(-1), -1);
}

TEST(ColorPageControl, OnlyClosablePagesShowABoxEvenWithHiddenTabs)
{
    PageRig rig(4);
    TColorPageControl &pc = rig.pc;
    QImage img = Render(&pc);
    for (int tab = 0; tab < 4; ++tab) {
        const QPoint p = rig.CloseBoxInside(tab);
        EXPECT_NE(img.pixel(p), kBlueFill) << "mask 0: no close box on tab " << tab;
    }

    // Bit 2 with page 1 hidden: the box is on the second visible tab.
    pc.setTabVisible(1, false);
    // Mask bits count pages with the hidden one included. Visible positions 0, 1 and 2 now stand
    // for pages 0, 2 and 3, so bit 2 must show at position 1.
    pc.SetCloseTabMask(1 << 2);
    QCoreApplication::processEvents();
    ASSERT_EQ(pc.GetRealTabIndex(1), 2);
    ASSERT_EQ(pc.GetRealTabIndex(2), 3);
    img = Render(&pc);
    const auto c = pc.GetCloseOnTab(1);
    EXPECT_EQ(img.pixel(c.Left + 3, c.Top + 1), kBlueFill);
    EXPECT_EQ(img.pixel(c.Left + 3, c.Top), kNavy) << "outline";
    EXPECT_EQ(img.pixel(c.Right - 1, c.Top + 3), kNavy) << "outline, right edge exclusive";
    EXPECT_NE(img.pixel(c.Right, c.Top + 3), kNavy);
    // The cross runs through the 8 pixel box: in row 2 one diagonal passes column 2 and the other
    // column 7 - 2 = 5.
    EXPECT_EQ(img.pixel(c.Left + 2, c.Top + 2), kNavy) << "first diagonal";
    EXPECT_EQ(img.pixel(c.Left + 5, c.Top + 2), kNavy) << "second diagonal";
    EXPECT_NE(img.pixel(rig.CloseBoxInside(0)), kBlueFill);
    EXPECT_NE(img.pixel(rig.CloseBoxInside(2)), kBlueFill);
}

TEST(ColorPageControl, HotTrackingColoursTheBoxUnderThePointer)
{
    PageRig rig(3);
    TColorPageControl &pc = rig.pc;
    // Pages 1 and 2 can be closed. Page 0 cannot, which the last part of the test relies on.
    pc.SetCloseTabMask(0b110);
    QCoreApplication::processEvents();
    QWidget *bar = pc.ColorTabBar();

    Move(bar, rig.BarPoint(rig.CloseBoxInside(2)), Qt::NoButton);
    EXPECT_TRUE(pc.HotTracking());
    EXPECT_EQ(pc.HotPage(), 2);
    // The grab keeps mouse moves coming to the bar after the pointer has left it, so the end of
    // tracking is noticed.
    EXPECT_EQ(QWidget::mouseGrabber(), bar);
    QImage img = Render(&pc);
    const auto c2 = pc.GetCloseOnTab(2), c1 = pc.GetCloseOnTab(1);
    EXPECT_EQ(img.pixel(c2.Left + 3, c2.Top + 1), kRedFill);
    EXPECT_EQ(img.pixel(c2.Left + 2, c2.Top + 2), kMaroon);
    EXPECT_EQ(img.pixel(c1.Left + 3, c1.Top + 1), kBlueFill) << "the other box stays blue";

    // Straight onto another box: tracking stops first, the next move starts it.
    Move(bar, rig.BarPoint(rig.CloseBoxInside(1)), Qt::NoButton);
    EXPECT_FALSE(pc.HotTracking());
    EXPECT_EQ(pc.HotPage(), -1);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // One pixel further on but still inside the same box: the second move is the one that starts
    // tracking there.
    Move(bar, rig.BarPoint(rig.CloseBoxInside(1)) + QPoint(1, 0), Qt::NoButton);
    EXPECT_EQ(pc.HotPage(), 1);

    // A box without the close bit is tracked all the same.
    Move(bar, rig.BarPoint(QPoint(300, 150)), Qt::NoButton);
    EXPECT_EQ(pc.HotPage(), -1);
    Move(bar, rig.BarPoint(rig.CloseBoxInside(0)), Qt::NoButton);
    EXPECT_EQ(pc.HotPage(), 0);
    Move(bar, rig.BarPoint(QPoint(300, 150)), Qt::NoButton);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST(ColorPageControl, ClickOnACloseBoxFreesOnlyClosablePages)
{
    PageRig rig(3);
    TColorPageControl &pc = rig.pc;
    pc.SetCloseTabMask(1 << 1);
    QCoreApplication::processEvents();
    QWidget *bar = pc.ColorTabBar();
    // A QPointer turns null when its object is destroyed, which tells a deleted page from one
    // merely taken out of the control.
    QPointer<QWidget> page1 = pc.widget(1);

    // Page 0 has no close bit: a click on its box area does not close it.
    Press(bar, rig.BarPoint(rig.CloseBoxInside(0)));
    Release(bar, rig.BarPoint(rig.CloseBoxInside(0)));
    EXPECT_EQ(pc.count(), 3);

    // Any mouse button closes a closable page, with no question.
    const QPoint box = rig.BarPoint(rig.CloseBoxInside(1));
    Press(bar, box, Qt::RightButton);
    Release(bar, box, Qt::RightButton);
    EXPECT_EQ(pc.count(), 2);
    EXPECT_TRUE(page1.isNull()) << "the page and everything on it is freed";
    // The pages behind the closed one move up, so P2 now stands at index 1.
    EXPECT_EQ(pc.tabText(1), "P2");
}

TEST(ColorPageControl, GradientRows)
{
    // 20 rows from red 255 to red 0 end at 13 (255 - 19 * 255 / 20, truncated).
    const QColor up(255, 10, 0), down(0, 200, 0);
    EXPECT_EQ(TColorPageControl::GradientColor(up, down, 0, 0, 20).red(), 255);
    // The bottom row is exclusive, so the last painted row stops one step short of the lower
    // colour. Red falls by 19 * 255 / 20 = 242, leaving 13 and not 0.
    EXPECT_EQ(TColorPageControl::GradientColor(up, down, 19, 0, 20).red(), 13);
    EXPECT_EQ(TColorPageControl::GradientColor(up, down, 19, 0, 20).green(), 10 + 19 * 190 / 20);
    // The row counts from the top: 105 in a tab from 100 to 120 is step 5, so red is 255 - 63 =
    // 192.
    EXPECT_EQ(TColorPageControl::GradientColor(up, down, 105, 100, 120).red(), 255 - 5 * 255 / 20);

    PageRig rig(2);
    TColorPageControl &pc = rig.pc;
    pc.SetActiveTabUpColor(QColor(255, 0, 0));
    pc.SetActiveTabDownColor(QColor(0, 0, 255));
    pc.SetInactiveTabUpColor(QColor(0, 255, 0));
    pc.SetInactiveTabDownColor(QColor(0, 0, 0));
    const QImage img = Render(&pc);
    for (int tab : {0, 1}) {
        const QRect r = pc.TabRect(tab);
        // The tab position is turned into a page number first, since currentIndex() counts pages.
        const bool active = pc.GetRealTabIndex(tab) == pc.currentIndex();
        const QColor u = active ? QColor(255, 0, 0) : QColor(0, 255, 0);
        const QColor d = active ? QColor(0, 0, 255) : QColor(0, 0, 0);
        const int top = r.y(), bottom = r.y() + r.height();
        // Samples the first, middle and last row, one pixel in from the left edge and away from
        // the caption.
        for (int y : {top, top + r.height() / 2, bottom - 1})
            EXPECT_EQ(QColor(img.pixel(r.x() + 1, y)), TColorPageControl::GradientColor(u, d, y, top, bottom))
                << "tab " << tab << " row " << y;
        EXPECT_EQ(QColor(img.pixel(r.x() + 1, top)), u);
    }
}

// An active tab's caption sits one pixel lower than the centre, also with tabs at the bottom; an
// inactive one at the bottom sits three higher. A close box moves the caption 8 to the left, from
// 26 to 18. In the last check (20 + 1 - 30) / 2 is -9 / 2, which truncates to -4 where rounding
// down would give -5.
TEST(ColorPageControl, CaptionPlaceRules)
{
    const QRect tab(10, 2, 81, 20); // 81 wide: (81 + 1 - 30) / 2 = 26
    const QSize text(30, 13);       // (20 + 1 - 13) / 2 = 4
    struct Case {
        bool active, atBottom, closable;
        QPoint expected;
    };
    for (const Case &c : {Case{false, false, false, {26, 4}}, Case{true, false, false, {26, 5}},
                          Case{false, true, false, {26, 1}}, Case{true, true, false, {26, 5}},
                          Case{false, false, true, {18, 4}}, Case{true, true, true, {18, 5}}})
        EXPECT_EQ(TColorPageControl::CaptionOffset(tab, text, c.active, c.atBottom, c.closable), c.expected)
            << c.active << c.atBottom << c.closable;
    // Truncation toward zero for a caption wider than its tab.
    EXPECT_EQ(TColorPageControl::CaptionOffset(QRect(0, 0, 20, 10), QSize(30, 13), false, false, false),
              QPoint(-4, -1));
}

// The first pass blocks the control with a modal dialog, the second hides it. Both must end the
// tracking at once, since no mouse move follows that could do it.
TEST(ColorPageControl, HotTrackingLetsGoOfTheMouseWhenBlockedOrHidden)
{
    // The pointer rests on a box (closable or not) when a modal window opens
    // or the control is hidden: the grab must not stay with a window whose
    // mouse events are dropped, or the program takes no more clicks.
    for (bool modal : {true, false}) {
        PageRig rig(3);
        TColorPageControl &pc = rig.pc;
        QWidget *bar = pc.ColorTabBar();
        Move(bar, rig.BarPoint(rig.CloseBoxInside(1)), Qt::NoButton);
        ASSERT_TRUE(pc.HotTracking());
        ASSERT_EQ(QWidget::mouseGrabber(), bar);
        QDialog box;
        if (modal) {
            box.setWindowModality(Qt::ApplicationModal);
            box.show();
        } else {
            pc.hide();
        }
        EXPECT_FALSE(pc.HotTracking()) << (modal ? "modal" : "hidden");
        EXPECT_EQ(pc.HotPage(), -1);
        EXPECT_NE(QWidget::mouseGrabber(), bar) << (modal ? "modal" : "hidden");
        box.hide();
        // Should the check above fail, the grab is dropped here so that it does not swallow the
        // mouse events of later passes and tests.
        if (QWidget::mouseGrabber())
            QWidget::mouseGrabber()->releaseMouse();
    }
}
