// The report preview: sheets one under the other, paged and zoomed, drawing
// only the sheets in view; and pictures of far more pixels than a screen or
// an image gives them shrunk by averaging, so thin lines and dot grids stay.
#include "TestApp.h"
#include "WaitFor.h"
#include "report/ReportPreview.h"
#include "report/ReportSheet.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

using namespace Report;

namespace {

// Thirty A4 sheets, each with a picture drawn for the device that notes
// which sheet it belongs to.
struct TSheetsRig {
    TPreparedPages Pages;
    std::set<int> Drawn;

    TSheetsRig()
    {
        for (int i = 0; i < 30; ++i) {
            TSheet sheet;
            sheet.Size = QSizeF(210, 297) * kUnitsPerMm;
            TSheetItem picture;
            picture.Kind = TSheetItem::PictureItem;
            picture.Rect = QRectF(40, 40, 600, 300);
            picture.Drawing = [this, i](QPainter &painter, const QRectF &rect) {
                Drawn.insert(i);
                painter.fillRect(rect, Qt::black);
            };
            sheet.Items.push_back(picture);
            Pages.Add(sheet);
        }
    }
};

// A one-bit picture at 450 dpi: 3-pixel dashed lines down it every 47
// pixels and one-pixel dots every 18 (a strip's grid and its measuring
// lines), black on white.
QImage FineLines(QSize size)
{
    QImage img(size, QImage::Format_Mono);
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    img.fill(1);
    for (int x = 20; x + 3 < size.width(); x += 47)
        for (int y = 0; y < size.height(); y += 26)
            for (int dx = 0; dx < 3; ++dx)
                for (int dy = 0; dy < 17 && y + dy < size.height(); ++dy)
                    img.setPixel(x + dx, y + dy, 0);
    for (int x = 9; x < size.width(); x += 18)
        for (int y = 9; y < size.height(); y += 18)
            img.setPixel(x, y, 0);
    return img;
}

} // namespace

TEST(ReportPreview, PagesZoomsAndDrawsOnlyTheSheetsInView)
{
    TestApp::EnsureApp();
    TSheetsRig rig;
    TReportPreview preview;
    preview.resize(900, 700);
    int changes = 0;
    QObject::connect(&preview, &TReportPreview::PageChanged, [&] { ++changes; });
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    preview.ShowPrepared(&rig.Pages);
    EXPECT_EQ(preview.PageCount(), 30);
    EXPECT_EQ(preview.CurrentPage(), 1);
    EXPECT_EQ(preview.Area()->verticalScrollBar()->value(), 0) << "opens at the top of the first sheet";
    preview.Area()->viewport()->repaint();
    EXPECT_EQ(rig.Drawn, (std::set<int>{0})) << "only the sheet in view is drawn";

    preview.SetCurrentPage(17);
    EXPECT_EQ(preview.CurrentPage(), 17);
    preview.Area()->viewport()->repaint();
    EXPECT_TRUE(rig.Drawn.count(16));
    EXPECT_LE(rig.Drawn.size(), 3u);
    preview.SetCurrentPage(31);
    EXPECT_EQ(preview.CurrentPage(), 17);

    // At 100 % a sheet is its paper size on the screen; the zoom keeps the
    // current sheet in view.
    const int at100 = preview.SheetRect(0).height();
    EXPECT_NEAR(at100, 297 / 25.4 * preview.logicalDpiY(), 2);
    preview.SetZoom(0.5);
    EXPECT_NEAR(preview.SheetRect(0).height(), at100 / 2.0, 2);
    EXPECT_EQ(preview.CurrentPage(), 17);
    EXPECT_EQ(preview.Area()->verticalScrollBar()->value(), preview.SheetRect(16).top() - 10);

    // Scrolling makes the sheet that fills most of the view the current one.
    changes = 0;
    preview.Area()->verticalScrollBar()->setValue(preview.SheetRect(3).top());
    EXPECT_EQ(preview.CurrentPage(), 4);
    EXPECT_EQ(changes, 1);
    preview.ShowPrepared(nullptr);
    EXPECT_EQ(preview.PageCount(), 0);
    EXPECT_EQ(preview.CurrentPage(), 0);
}

TEST(ReportPreview, ShrunkPicturesKeepThinLinesAndShowNoBeats)
{
    TestApp::EnsureApp();
    // A 180 x 44 mm strip at 450 dpi shown at 100 % on a 96 dpi screen.
    const QImage strip = FineLines(QSize(3188, 779));
    TSheet sheet;
    sheet.Size = QSizeF(180, 44) * kUnitsPerMm;
    TSheetItem picture;
    picture.Kind = TSheetItem::PictureItem;
    picture.Rect = QRectF(QPointF(0, 0), sheet.Size);
    picture.Image = strip;
    sheet.Items.push_back(picture);
    const QImage shown = sheet.Render(96);
    ASSERT_EQ(shown.width(), 680);
    // Every dashed line leaves a visibly darker column where it falls.
    int lines = 0;
    for (int x = 20; x + 3 < strip.width(); x += 47, ++lines) {
        const int column = (x + 1) * shown.width() / strip.width();
        int darkest = 255;
        for (int c = std::max(0, column - 1); c <= std::min(shown.width() - 1, column + 1); ++c)
            for (int y = 10; y < 150; ++y)
                darkest = std::min(darkest, qGray(shown.pixel(c, y)));
        EXPECT_LT(darkest, 215) << "line at " << x;
    }
    EXPECT_GT(lines, 60);
    // Between the lines the dot grid is an even light grey: no bands of
    // beating dots.
    int lightest = 0, darkest = 255;
    for (int x = 0; x < shown.width(); ++x) {
        const int source = x * strip.width() / shown.width();
        if ((source - 20 + 47) % 47 < 10 || (source - 20 + 47) % 47 > 40)
            continue; // near a dashed line
        int sum = 0;
        for (int y = 20; y < 140; ++y)
            sum += qGray(shown.pixel(x, y));
        lightest = std::max(lightest, sum / 120);
        darkest = std::min(darkest, sum / 120);
    }
    EXPECT_LT(lightest - darkest, 25) << darkest << ".." << lightest;
    // Written at the picture's own resolution nothing is shrunk.
    const QImage full = sheet.Render(450);
    EXPECT_LT(qGray(full.pixel(21, 5)), 10);
    EXPECT_LT(qGray(full.pixel(9, 9)), 10);
}
