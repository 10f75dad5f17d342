// The text grid: fixed rows that stay while the rest scrolls, cells under the
// mouse, whole-row selection by mouse and keys, and the owner's painting.
#include "Common/StringGridUnit.h"
#include "WidgetTestUtil.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// A shown grid of three columns and forty rows. The base is constructed before the grid member, as
// C++ orders it. OnClick captures this, so a rig must stay where it was built: a copy would count
// into the original.
struct GridRig : WidgetTest::AppFirst {
    GridRig()
    {
        grid.SetColCount(3);
        grid.SetRowCount(40);
        grid.SetFixedRows(1);
        grid.SetDefaultRowHeight(16);
        grid.SetGridLineWidth(1);
        grid.SetColWidths(0, 50);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        grid.resize(200, 170); // the header and 9 of the 39 rows
        grid.show();
        grid.OnClick = [this](TStringGrid *) { ++clicks; };
    }
    // The event goes straight to the grid and is handled before the call returns, so no keyboard
    // focus is needed and the result can be checked at once.
    void Key(int key)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&grid, &e);
    }
    TStringGrid grid;
    int clicks = 0;
};

} // namespace

TEST(StringGrid, FixedRowStaysWhileRowsScroll)
{
    GridRig rig;
    TStringGrid &g = rig.grid;
    EXPECT_EQ(g.CellRect(0, 0), QRect(0, 0, 50, 16));
    EXPECT_EQ(g.CellRect(1, 1), QRect(51, 17, 64, 16));
    int col = -1, row = -1;
    ASSERT_TRUE(g.MouseToCell(60, 20, col, row));
    EXPECT_EQ(col, 1);
    EXPECT_EQ(row, 1);
    // The bar counts pixels, 17 for a row with its line. 85 moves the rows up by five, so y 20,
    // which hit row 1 before, now hits row 6, while y 5 stays in the fixed row.
    g.verticalScrollBar()->setValue(17 * 5);
    EXPECT_EQ(g.CellRect(0, 0).top(), 0);
    ASSERT_TRUE(g.MouseToCell(10, 20, col, row));
    EXPECT_EQ(row, 6);
    ASSERT_TRUE(g.MouseToCell(10, 5, col, row));
    EXPECT_EQ(row, 0);
    EXPECT_FALSE(g.MouseToCell(190, 5, col, row)); // right of the last column
    EXPECT_EQ(col, -1);
}

TEST(StringGrid, RowsAreSelectedByMouseAndKeysNeverTheFixedOnes)
{
    GridRig rig;
    TStringGrid &g = rig.grid;
    EXPECT_EQ(g.Row(), 1);
    const TGridRect s = g.Selection();
    EXPECT_EQ(s.Left, 0);
    EXPECT_EQ(s.Right, 2);
    EXPECT_EQ(s.Top, 1);
    WidgetTest::Press(g.viewport(), QPoint(60, 5)); // header: nothing
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(rig.clicks, 0);
    // Row 3 covers y 51 to 66, and this press lands at 53.
    WidgetTest::Press(g.viewport(), QPoint(60, 17 * 3 + 2));
    EXPECT_EQ(g.Row(), 3);
    EXPECT_EQ(rig.clicks, 1);
    rig.Key(Qt::Key_End);
    EXPECT_EQ(g.Row(), 39);
    // The selected row was scrolled into view.
    EXPECT_LE(g.CellRect(0, 39).bottom(), g.viewport()->height());
    rig.Key(Qt::Key_Home);
    EXPECT_EQ(g.Row(), 1);
    rig.Key(Qt::Key_Up);
    EXPECT_EQ(g.Row(), 1);
    // One for the mouse, one for End and one for Home: Up on the first selectable row changes
    // nothing and is not counted.
    EXPECT_EQ(rig.clicks, 3);
    // A key the owner takes (sets to 0) does not move the selection.
    g.OnKeyDown = [](TStringGrid *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Down)
            key = 0;
    };
    rig.Key(Qt::Key_Down);
    EXPECT_EQ(g.Row(), 1);
}

TEST(StringGrid, OwnerPaintsEveryVisibleCellWithItsState)
{
    GridRig rig;
    TStringGrid &g = rig.grid;
    g.SetCells(1, 2, QStringLiteral("x"));
    EXPECT_EQ(g.Cells(1, 2), QStringLiteral("x"));
    EXPECT_EQ(g.Cells(7, 2), QString());
    QList<QPair<QPoint, int>> painted;
    g.OnDrawCell = [&](TStringGrid *, QPainter &p, int col, int row, const QRect &rect, TGridDrawState state) {
        painted << qMakePair(QPoint(col, row), state);
        p.fillRect(rect, (state & gdFixed) ? Qt::red : (state & gdSelected) ? Qt::blue : Qt::green);
    };
    const QImage img = WidgetTest::Render(g.viewport());
    bool sawFixed = false, sawSelected = false;
    for (const auto &[cell, state] : painted) {
        // Ten rows of 17 pixels fill the height of 170. The bound leaves room for a partly shown
        // row but fails if rows far out of sight are painted.
        EXPECT_LT(cell.y(), 12);
        sawFixed |= cell.y() == 0 && (state & gdFixed);
        sawSelected |= cell.y() == 1 && (state & gdSelected);
    }
    EXPECT_TRUE(sawFixed);
    EXPECT_TRUE(sawSelected);
    EXPECT_EQ(img.pixel(5, 5), qRgb(255, 0, 0));
    // Row 1 is selected from the start and covers y 17 to 32. Row 2, from 34 to 49, is neither
    // fixed nor selected, so it comes out green.
    EXPECT_EQ(img.pixel(5, 20), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(5, 40), qRgb(0, 255, 0));
    // Column 0 covers x 0 to 49, so x 50 belongs to the line and the owner's fill does not reach
    // it.
    EXPECT_EQ(img.pixel(50, 5), g.LineColor.rgb()); // grid line right of column 0
}
