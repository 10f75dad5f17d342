/*
 * Checks the growing value arrays and the text table, from stored cell values to painted pixels.
 * The array tests need no widget; the table tests use a fixture that sets up the application
 * before a table is made. Layout, colours and grid lines are checked by rendering a table to an
 * image and probing pixels, so the coordinates in those tests follow from the column widths and
 * row heights. Other tests cover the clamping of counts, the placing of a text in its cell, the
 * order of the owner's hooks and which setters cause a repaint.
 */
#include "Common/GuiHelpersUnit.h"
#include "TestApp.h"
#include "Common/TextTableUnit.h"
#include "Common/ValueArraysUnit.h"
#include "WidgetTestUtil.h"

#include <gtest/gtest.h>
#include <vector>

using WidgetTest::PaintCounter;
using WidgetTest::Render;

TEST(ValueArrays, GrowOnStoreAndAnswerNeutralElsewhere)
{
    TVeltIntArray ints;
    EXPECT_EQ(ints.GetItem(-1), 0);
    EXPECT_EQ(ints.GetItem(0), 0);
    // Storing at index 5 grows the array to 5 + 1 = 6 items and fills the gap with zeros. Reading
    // past the end gives 0, and storing at a negative index is ignored.
    ints.SetItem(5, 42);
    EXPECT_EQ(ints.Size(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ints.GetItem(i), 0) << i;
    EXPECT_EQ(ints.GetItem(5), 42);
    EXPECT_EQ(ints.GetItem(6), 0);
    ints.SetItem(-3, 7);
    EXPECT_EQ(ints.Size(), 6);
    ints.SetItem(2, 9);
    EXPECT_EQ(ints.GetItem(2), 9);
    EXPECT_EQ(ints.GetItem(5), 42);

    TVeltStringTable texts;
    // Each column has its own length: this store makes columns 0 to 2, but only column 2 gets
    // cells, 3 + 1 = 4 of them.
    texts.SetCell(2, 3, "x");
    EXPECT_EQ(texts.ColumnCount(), 3);
    EXPECT_EQ(texts.ColumnLength(0), 0);
    EXPECT_EQ(texts.ColumnLength(1), 0);
    EXPECT_EQ(texts.ColumnLength(2), 4);
    EXPECT_EQ(texts.GetCell(2, 3), "x");
    EXPECT_EQ(texts.GetCell(2, 0), "");
    EXPECT_EQ(texts.GetCell(1, 0), "");
    EXPECT_EQ(texts.GetCell(2, 4), "");
    EXPECT_EQ(texts.GetCell(-1, 3), "");
    texts.SetCell(-1, 0, "no");
    texts.SetCell(0, -1, "no");
    EXPECT_EQ(texts.ColumnCount(), 3);
    EXPECT_EQ(texts.ColumnLength(0), 0);
    // Nothing shrinks: a lower cell keeps the column's length.
    texts.SetCell(2, 0, "y");
    EXPECT_EQ(texts.ColumnLength(2), 4);
    EXPECT_EQ(texts.GetCell(2, 3), "x");

    TVeltAlignTable aligns;
    const TCellAlignments leftTop{caLeft, caTop};
    aligns.SetCell(1, 1, leftTop);
    EXPECT_EQ(aligns.GetCell(1, 1), leftTop);
    // The set is kept as bits, one for each alignment, at the position of its enum value.
    EXPECT_EQ(leftTop.Byte(), (1 << caLeft) | (1 << caTop));
    EXPECT_TRUE(aligns.GetCell(1, 0).Empty());
    EXPECT_TRUE(aligns.GetCell(0, 0).Empty());
    EXPECT_TRUE(aligns.GetCell(-1, 1).Empty());
    // The negative row is refused before column 0 is given any cells.
    aligns.SetCell(0, -2, leftTop);
    EXPECT_EQ(aligns.ColumnLength(0), 0);
}

class TextTableTest : public ::testing::Test
{
protected:
    void SetUp() override { TestApp::EnsureApp(); }
};

TEST_F(TextTableTest, NewTableLooksAsDesigned)
{
    TTextTable t;
    EXPECT_EQ(t.ColCount(), 5);
    EXPECT_EQ(t.RowCount(), 5);
    EXPECT_EQ(t.FixedCols(), 1);
    EXPECT_EQ(t.FixedRows(), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t.GetColWidths(i), 100);
        EXPECT_EQ(t.GetRowHeights(i), 20);
    }
    // The starting size is smaller than the cells need, 5 x 100 by 5 x 20, so the table has to be
    // enlarged before its far cells can be probed.
    EXPECT_EQ(t.size(), QSize(105, 105));
    EXPECT_EQ(t.CellMargin(), QMargins(2, 2, 2, 2));

    // Larger than the grid, so the control colour shows beyond the cells.
    t.resize(520, 110);
    // The cells end at x 499 and y 99. A grid line lies inside its cell, on the last pixel: cell
    // (1,1) covers x 100 to 199 and y 20 to 39, with lines at 199 and 39. The frame is painted
    // over the outermost pixels of the control, cells included.
    const QImage img = Render(&t);
    const QRgb silver = qRgb(0xC0, 0xC0, 0xC0), white = qRgb(255, 255, 255),
               black = qRgb(0, 0, 0), face = qRgb(0xF0, 0xF0, 0xF0);
    struct Probe {
        int x, y;
        QRgb expected;
        const char *what;
    };
    const std::vector<Probe> probes = {
        {50, 10, silver, "corner header cell"},
        {250, 10, silver, "header row cell"},
        {50, 70, silver, "header column cell"},
        {150, 30, white, "body cell (1,1)"},
        {450, 90, white, "body cell (4,4)"},
        {150, 39, silver, "body cell bottom grid line"},
        {199, 30, silver, "body cell right grid line"},
        {150, 38, white, "row above the bottom grid line"},
        {198, 30, white, "column left of the right grid line"},
        {250, 19, black, "header row bottom grid line"},
        {99, 70, black, "header column right grid line"},
        {510, 50, face, "control colour beyond the last column"},
        {250, 104, face, "control colour below the last row"},
        {0, 50, black, "left frame"},
        {519, 50, black, "right frame"},
        {250, 0, black, "top frame"},
        {250, 109, black, "bottom frame"},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(img.pixel(p.x, p.y), p.expected) << p.what << " at " << p.x << "," << p.y;
}

TEST_F(TextTableTest, CountsKeepFixedPartsInRangeAndRememberTexts)
{
    TTextTable t;
    // Fixed columns can't outnumber the columns: 3 asked for with 2 present gives 2.
    t.SetColCount(2);
    t.SetFixedCols(3);
    EXPECT_EQ(t.FixedCols(), 2);

    t.SetColCount(6);
    t.SetFixedCols(3);
    // Shrinking the table pulls the fixed count down with it, from 3 to 2; with no rows left, the
    // fixed rows drop to 0 too.
    t.SetColCount(2);
    EXPECT_EQ(t.FixedCols(), 2);
    t.SetRowCount(0);
    EXPECT_EQ(t.FixedRows(), 0);
    t.SetRowCount(-1);
    t.SetFixedRows(-1);
    EXPECT_EQ(t.RowCount(), 0);
    EXPECT_EQ(t.FixedRows(), 0);

    // A shrunk column keeps its text, but its width and alignment come back
    // as the defaults when it is added again.
    TTextTable u;
    u.SetCells(4, 2, "kept");
    u.SetColWidths(4, 33);
    u.SetCellsAlign(4, 2, {caRight});
    u.SetColCount(3);
    // The new default reaches only columns added later: 3 and 4 come back 60 wide, column 0 stays
    // at 100.
    u.SetDefaultColWidth(60);
    u.SetColCount(5);
    EXPECT_EQ(u.GetCells(4, 2), "kept");
    EXPECT_EQ(u.GetColWidths(4), 60);
    EXPECT_EQ(u.GetColWidths(3), 60);
    EXPECT_EQ(u.GetColWidths(0), 100) << "existing columns keep their width at run time";
    EXPECT_TRUE(u.GetCellsAlign(4, 2).Empty());

    EXPECT_EQ(u.GetColWidths(20), 0);
    EXPECT_EQ(u.GetColWidths(-1), 0);
    // A negative width and a negative column are both ignored, so column 1 keeps its 100.
    u.SetColWidths(1, -5);
    u.SetColWidths(-1, 5);
    EXPECT_EQ(u.GetColWidths(1), 100);
    u.SetRowHeights(1, 7);
    EXPECT_EQ(u.GetRowHeights(1), 7);

    // After loading from a form everything is uniform again.
    u.SetDefaultCellAlign({caTop});
    // Loaded puts the defaults over widths, heights and alignments set one by one, so row 1 goes
    // from 7 back to 20. Texts are left alone.
    u.Loaded();
    for (int c = 0; c < u.ColCount(); ++c) {
        EXPECT_EQ(u.GetColWidths(c), 60);
        for (int r = 0; r < u.RowCount(); ++r)
            EXPECT_EQ(u.GetCellsAlign(c, r), TCellAlignments({caTop}));
    }
    EXPECT_EQ(u.GetRowHeights(1), 20);
    EXPECT_EQ(u.GetCells(4, 2), "kept");
}

// Margins count only on the side a text is aligned to; centring ignores them. Nothing is clamped
// to the cell: a text 30 wide centred in 10 starts at 5 - 15 = -10.
TEST(TextTablePlace, AlignmentRules)
{
    const QRect cell(100, 40, 80, 20);
    const QSize text(30, 10);
    // The four margins differ, so a mixed-up side would show in the results.
    const QMargins m(2, 3, 4, 5);
    struct Case {
        TCellAlignments align;
        QPoint expected;
        const char *what;
    };
    const std::vector<Case> cases = {
        {{}, {100 + 40 - 15, 40 + 10 - 5}, "empty set centres"},
        {{caHCenter, caVCenter}, {125, 45}, "explicit centre"},
        {{caLeft}, {102, 45}, "left"},
        {{caRight}, {100 + 80 - 4 - 30, 45}, "right"},
        {{caLeft, caRight}, {102, 45}, "left wins over right"},
        {{caTop}, {125, 43}, "top"},
        {{caBottom}, {125, 40 + 20 - 5 - 10}, "bottom"},
        {{caTop, caBottom}, {125, 43}, "top wins over bottom"},
        {{caRight, caBottom}, {146, 45}, "right bottom"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TTextTable::TextPlace(cell, text, c.align, m), c.expected) << c.what;

    // Halvings truncate: odd cell and text sizes.
    EXPECT_EQ(TTextTable::TextPlace(QRect(0, 0, 21, 15), QSize(7, 5), {}, m), QPoint(10 - 3, 7 - 2));
    // A text wider than the cell starts left of it when centred.
    EXPECT_EQ(TTextTable::TextPlace(QRect(0, 0, 10, 10), QSize(30, 4), {}, m).x(), 5 - 15);
}

TEST_F(TextTableTest, CellColourHookAndTextHookOrder)
{
    TTextTable t;
    t.resize(500, 100);
    std::vector<QPoint> calls;
    // The colour comes in by reference holding the table's own choice, so cells the hook doesn't
    // touch keep it.
    t.OnGetCellColor = [](TTextTable *, int32_t c, int32_t r, QColor &color) {
        if (c == 2 && r == 3)
            color = QColor(10, 200, 30);
        if (c == 0 && r == 2)
            color = QColor(1, 2, 3);
    };
    t.OnBeforeDrawCellText = [&](TTextTable *sender, int32_t c, int32_t r) {
        EXPECT_EQ(sender, &t);
        calls.push_back(QPoint(c, r));
    };
    const QImage img = Render(&t);
    // Column 2 covers x 200 to 299 and row 3 covers y 60 to 79, so this is cell (2,3).
    EXPECT_EQ(img.pixel(250, 70), qRgb(10, 200, 30));
    EXPECT_EQ(img.pixel(50, 50), qRgb(1, 2, 3));
    EXPECT_EQ(img.pixel(250, 50), qRgb(255, 255, 255)) << "other cells keep their colour";
    EXPECT_EQ(img.pixel(350, 70), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(50, 70), qRgb(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(img.pixel(299, 70), qRgb(0xC0, 0xC0, 0xC0)) << "grid line keeps its colour";

    // The text hook runs for all 5 x 5 cells, though none has a text. It stays set for the second
    // rendering below, so the calls must be checked before that.
    ASSERT_EQ(calls.size(), 25u);
    EXPECT_EQ(calls[0], QPoint(0, 0));
    EXPECT_EQ(calls[1], QPoint(1, 0)) << "row by row, columns within a row";
    EXPECT_EQ(calls[5], QPoint(0, 1));
    EXPECT_EQ(calls[24], QPoint(4, 4));

    // Colours and sizes set by the owner.
    t.SetFixedColor(QColor(0, 0, 255));
    t.SetCellColor(QColor(255, 255, 0));
    t.SetColWidths(0, 30);
    t.SetRowHeights(0, 10);
    t.OnGetCellColor = nullptr;
    const QImage img2 = Render(&t);
    EXPECT_EQ(img2.pixel(15, 5), qRgb(0, 0, 255));
    // The width of 30 includes the line, which therefore lies at x 29; in the same way the header
    // row of 10 has its line at y 9.
    EXPECT_EQ(img2.pixel(29, 5), qRgb(0, 0, 0)) << "header grid line right of the narrowed column";
    EXPECT_EQ(img2.pixel(31, 12), qRgb(255, 255, 0)) << "body starts right after 30 x 10 headers";
    EXPECT_EQ(img2.pixel(31, 9), qRgb(0, 0, 0)) << "header row is 10 high";
}

TEST_F(TextTableTest, UnchangedSettersDoNotRepaint)
{
    TTextTable t;
    t.SetCells(1, 1, "a");
    t.show();
    // The paints caused by showing the table must be over before the counter is installed, or they
    // would be counted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    PaintCounter counter;
    t.installEventFilter(&counter);

    // Each of these calls passes the value the table already has, defaults included, so none may
    // schedule a paint.
    t.SetCells(1, 1, "a");
    t.SetColWidths(1, 100);
    t.SetCellsAlign(1, 1, {});
    t.SetFixedCols(1);
    t.SetColCount(5);
    t.SetCellColor(QColor(255, 255, 255));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    t.SetCells(1, 1, "b");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The window system may add paints of its own, so only a lower bound holds.
    EXPECT_GE(counter.paints, 1);
    t.removeEventFilter(&counter);
}
