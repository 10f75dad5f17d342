/*
 * Checks small drawing and widget helpers against the Windows look they reproduce: font names,
 * colour values, lines without their end point, labels, bevels and the hidden mouse cursor. Most
 * results are read back as pixels or widget properties. The cursor test works on state shared by
 * the whole application and so has to leave it as it found it.
 */
#include "Common/GuiHelpersUnit.h"
#include "TestApp.h"
#include "WidgetTestUtil.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

// Which pairs are really compared depends on the fonts of the machine: a pair is skipped when the
// Windows font is installed or its replacement is missing.
TEST(GuiHelpers, WindowsFontsMapOntoInstalledFamilies)
{
    TestApp::EnsureApp();
    const QStringList installed = QFontDatabase::families();
    struct Case {
        const char *windows, *linux;
    };
    for (const Case &c : {Case{"Arial", "Liberation Sans"}, Case{"Times New Roman", "Liberation Serif"},
                          Case{"Courier New", "Liberation Mono"}, Case{"Calibri", "Carlito"},
                          Case{"Verdana", "DejaVu Sans"}, Case{"MS Sans Serif", "DejaVu Sans"},
                          Case{"Tahoma", "DejaVu Sans"}, Case{"No Such Font 123", "DejaVu Sans"}}) {
        if (installed.contains(c.windows, Qt::CaseInsensitive))
            continue; // the real font is there and wins
        if (!installed.contains(c.linux))
            continue; // a machine without the Debian font falls back elsewhere
        EXPECT_EQ(MapFontFamily(c.windows), c.linux) << c.windows;
    }
    EXPECT_EQ(MapFontFamily("DejaVu Serif"), "DejaVu Serif") << "installed names stay";

    // A point size of 0 leaves the size to the pixel argument. Without that argument, as in the
    // next call, the point size counts.
    const QFont byPixels = MakeVornFont("Verdana", 0, 15);
    EXPECT_EQ(byPixels.pixelSize(), 15);
    const QFont byPoints = MakeVornFont("Arial", 9);
    EXPECT_EQ(byPoints.pointSize(), 9);
    // The style bits turn into separate font attributes, and 11 ends up as the point size.
    const QFont fromSettings = MakeConfigFont(TFontConfig{"Arial", 0, fsBold | fsUnderline, 11, 204});
    EXPECT_TRUE(fromSettings.bold());
    EXPECT_TRUE(fromSettings.underline());
    EXPECT_FALSE(fromSettings.italic());
    EXPECT_EQ(fromSettings.pointSize(), 11);
}

// Colour values hold red in the lowest byte and blue in the third: 0x802020 has red 0x20, green
// 0x20 and blue 0x80, which gives (32, 32, 128).
TEST(GuiHelpers, ColourValues)
{
    EXPECT_EQ(VclColor::ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(VclColor::ToQColor(0x802020), QColor(32, 32, 128));
    // Named system colours give fixed values here, whatever the palette of the running desktop
    // says.
    EXPECT_EQ(VclColor::ToQColor(VclColor::clBtnFace), QColor(240, 240, 240));
    EXPECT_EQ(VclColor::ToQColor(VclColor::clWindow), QColor(255, 255, 255));
    EXPECT_EQ(VclColor::ToRgbValue(VclColor::clBtnFace), 0xF0F0F0);
    // Only the low 24 bits are kept, so the top byte 0x12 is dropped.
    EXPECT_EQ(VclColor::ToRgbValue(0x12345678), 0x345678);
}

// A line includes its start and leaves out its end, whatever its direction. Chained lines
// therefore do not paint their shared points twice.
TEST(GuiHelpers, LinesLeaveOutTheirEndPoint)
{
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&img);
        GdiLine(p, 2, 1, 10, 1, Qt::black);   // right
        // Drawn from 10 to 2, this line covers columns 10 down to 3 and leaves column 2 white.
        // Swapping the ends to draw left to right would leave out the wrong pixel.
        GdiLine(p, 10, 3, 2, 3, Qt::black);   // left
        GdiLine(p, 1, 5, 1, 12, Qt::black);   // down
        GdiLine(p, 3, 12, 3, 5, Qt::black);   // up
        GdiLine(p, 5, 5, 12, 12, Qt::black);  // diagonal
        // Start and end are the same point, and as the end is left out nothing is drawn.
        GdiLine(p, 15, 15, 15, 15, Qt::black); // empty
        // The right and bottom edges are exclusive too: 14..19 by 2..6 covers columns 14 to 18 and
        // rows 2 to 5.
        GdiRectangle(p, 14, 2, 19, 6, Qt::black, Qt::red);
    }
    auto black = [&](int x, int y) { return img.pixel(x, y) == qRgb(0, 0, 0); };
    EXPECT_TRUE(black(2, 1) && black(9, 1));
    EXPECT_FALSE(black(10, 1));
    EXPECT_TRUE(black(10, 3) && black(3, 3));
    EXPECT_FALSE(black(2, 3));
    EXPECT_TRUE(black(1, 5) && black(1, 11));
    EXPECT_FALSE(black(1, 12));
    EXPECT_TRUE(black(3, 12) && black(3, 6));
    EXPECT_FALSE(black(3, 5));
    EXPECT_TRUE(black(5, 5) && black(11, 11));
    EXPECT_FALSE(black(12, 12));
    // The pixel next to the diagonal stays white, so the line is one pixel wide with no smoothing.
    EXPECT_FALSE(black(6, 5));
    EXPECT_FALSE(black(15, 15));
    // Rectangle: outline on left..right-1, top..bottom-1, filled inside.
    EXPECT_TRUE(black(14, 2) && black(18, 5));
    EXPECT_EQ(img.pixel(16, 3), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(19, 4), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(16, 6), qRgb(255, 255, 255));
}

// The labels and the bevel are children of the parent on the stack, which deletes them at the end
// of the test.
TEST(GuiHelpers, LabelsAndBevelsMadeAtRunTime)
{
    TestApp::EnsureApp();
    QWidget parent;
    QLabel *plain = CreateLabel(&parent, 12, 34, "Пульс");
    EXPECT_EQ(plain->parentWidget(), &parent);
    EXPECT_EQ(plain->pos(), QPoint(12, 34));
    EXPECT_EQ(plain->text(), "Пульс");
    EXPECT_GT(plain->width(), 1) << "sized to its caption";

    // Taken from the parent, since a label made with size 0 must end up with the same point size.
    const int parentSize = parent.font().pointSize();
    QLabel *bold = CreateFontLabel(&parent, 5, 6, "ЧСС", fsBold | fsItalic, 0);
    EXPECT_TRUE(bold->font().bold());
    EXPECT_TRUE(bold->font().italic());
    EXPECT_EQ(bold->font().pointSize(), parentSize) << "size 0 keeps the size";
    QLabel *big = CreateFontLabel(&parent, 5, 6, "ЧСС", fsStrikeOut, 14);
    EXPECT_EQ(big->font().pointSize(), 14);
    EXPECT_TRUE(big->font().strikeOut());
    EXPECT_FALSE(big->font().bold());

    TBevel *line = CreateBevel(&parent, 10, 20, 100, 2, bsTopLine, bsLowered);
    EXPECT_EQ(line->geometry(), QRect(10, 20, 100, 2));
    EXPECT_EQ(line->Shape(), bsTopLine);
    // A lowered top line is a shadow row with a light row under it, which fills the bevel's height
    // of 2. Raising it swaps the two colours.
    QImage img = WidgetTest::Render(line);
    EXPECT_EQ(img.pixel(50, 0), qRgb(0xA0, 0xA0, 0xA0));
    EXPECT_EQ(img.pixel(50, 1), qRgb(255, 255, 255));
    line->SetStyle(bsRaised);
    img = WidgetTest::Render(line);
    EXPECT_EQ(img.pixel(50, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(50, 1), qRgb(0xA0, 0xA0, 0xA0));
}

// Qt keeps override cursors on a stack. Hiding twice must add a single entry, and showing must
// remove that entry and no other.
TEST(GuiHelpers, CursorHidingDoesNotNestAndKeepsOtherCursors)
{
    TestApp::EnsureApp();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    HideMouseCursor();
    HideMouseCursor();
    EXPECT_TRUE(MouseCursorHidden());
    ShowMouseCursor();
    EXPECT_FALSE(MouseCursorHidden());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // With nothing hidden this call must do nothing; removing an entry here would lose the wait
    // cursor that other code had set.
    ShowMouseCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Removes the test's own wait cursor. An empty stack afterwards proves that the helpers left
    // no entry behind.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(GuiHelpers, BoxAndFrameBevelsFollowTheirStyle)
{
    TestApp::EnsureApp();
    const QRgb S = qRgb(0xA0, 0xA0, 0xA0), L = qRgb(255, 255, 255);
    // A pixel to look at and which of the style's two colours belongs there, so that one table
    // serves both styles.
    struct Probe {
        int x, y;
        bool first; // drawn in the style's first colour (lowered: shadow)
    };
    struct Case {
        TBevelShape shape;
        std::vector<Probe> probes;
    };
    // A 10 x 8 bevel.
    const std::vector<Case> cases = {
        {bsBox, {{0, 0, true}, {5, 0, true}, {0, 4, true}, {0, 7, true}, {9, 0, false},
                 {9, 4, false}, {9, 7, false}, {5, 7, false}}},
        // Outer outline 0..8 x 0..6 over the inner one 1..9 x 1..7.
        {bsFrame, {{0, 0, true}, {4, 6, true}, {8, 3, true}, {8, 1, true}, {1, 6, true},
                   {4, 1, false}, {1, 3, false}, {9, 4, false}, {4, 7, false}, {9, 7, false}}},
    };
    // Where the frame's two outlines cross, the outer one wins: (1, 6) lies on the inner left
    // column and on the outer bottom row, and shows the first colour.
    for (const Case &c : cases)
        for (TBevelStyle style : {bsLowered, bsRaised}) {
            QWidget parent;
            TBevel *bevel = CreateBevel(&parent, 0, 0, 10, 8, c.shape, style);
            const QImage img = WidgetTest::Render(bevel);
            for (const Probe &p : c.probes) {
                // Lowered puts shadow first and raised puts light first. For a raised bevel a
                // probe marked false gives false == false, so shadow is expected there.
                const QRgb expected = (p.first == (style == bsLowered)) ? S : L;
                EXPECT_EQ(img.pixel(p.x, p.y), expected)
                    << "shape " << c.shape << " style " << style << " at " << p.x << "," << p.y;
            }
        }
}
