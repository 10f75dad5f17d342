// The "Фрагменты" page as the window lays it out: thumbnails along the top
// between the frame buttons, the filter row under them, the tool column on
// the left with pictures on its buttons, and the strip beside it.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/GraphControlUnit.h"
#include "Common/RepeatButtonUnit.h"
#include "cardview/CountComboBox.h"
#include "cardview/FragmentsPage.h"
#include "cardview/AverageStPanel.h"
#include "cardview/HrPage.h"
#include "cardview/StPage.h"

#include <QPushButton>

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>

// The expected rectangles are computed again here from the page's size and the button width, so a
// changed page formula has to be changed here too.
TEST(FragmentsLayout, ControlsSitWhereTheirPageFormulasPutThem)
{
    TWindowRig rig;
    const QString path = CardViewTest::MakeXmlCard(120, 12, 9, QStringLiteral("frag-layout.vorn"));
    ASSERT_FALSE(path.isEmpty());
    TCardView *view = rig.Open(path);
    view->show();
    view->ShowFragmentsTab();
    TFragmentsPage *page = view->FragmentsPage();
    for (QSize size : {QSize(1200, 800), QSize(900, 700)}) {
        view->resize(size);
        // Layout work may still wait in the event queue, so it is handled before any geometry is
        // read.
        QApplication::processEvents();
        const int W = page->width(), H = page->height();
        SCOPED_TRACE(testing::Message() << W << "x" << H);
        // FragInfoBox2 is W - 394 wide, so a narrower page would leave it no room.
        ASSERT_GT(W, 400);
        ASSERT_GT(H, 200);

        // p is the side margin: a frame button with 4 pixels on either side.
        const int bw = page->ButtonPrevFrag->width(), p = bw + 8;
        // Eight thumbnails and seven gaps of 4 pixels fill what the margins leave. With bw = 20
        // and W = 1000, p is 28 and w is 916 / 8 = 114; the step of 830 / 7, about 118.6, spreads
        // the lost remainder over the gaps.
        const int w = (W - 2 * p - 28) / 8;
        // The screen caps the height: H = 700 gives 692 / 8 = 86, but a screen 1080 pixels high
        // allows only 67.
        const int h = std::min((H - 8) / 8, QGuiApplication::primaryScreen()->geometry().height() / 16);
        const float step = float(W - 2 * p - w) * (1.0f / 7.0f);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(page->MiniFragControls[i]->geometry(), QRect(p + int(float(i) * step), 0, w, h)) << i;
        // QRect::right() is the last pixel inside, hence the - 1. Truncating the float position
        // may lose one pixel, so a gap of 0 or 1 passes.
        EXPECT_LE(W - p - page->MiniFragControls[7]->geometry().right() - 1, 1);
        const int fh = std::min(h, 32);
        EXPECT_EQ(page->ButtonNextFrag->geometry(), QRect(W - bw - 4, (h - fh) / 2, bw, fh));
        EXPECT_EQ(page->ButtonPrevFrag->geometry().height(), fh);
        EXPECT_LT(page->ButtonPrevFrag->geometry().right(), p);

        // The combo box is a member of the window but a child of the page, so its geometry is in
        // page coordinates like its neighbours'.
        EXPECT_EQ(view->ComboBoxFrag->parentWidget(), page);
        EXPECT_EQ(view->ComboBoxFrag->geometry(), QRect(40, h + 4, 128, 20));
        EXPECT_EQ(page->ButtonFragTypePrev->geometry(), QRect(172, h + 4, 24, 20));
        EXPECT_EQ(page->ButtonFragTypeNext->geometry(), QRect(198, h + 4, 24, 20));
        EXPECT_EQ(page->FragInfoBox1->geometry(), QRect(226, h + 4, 160, 20));
        EXPECT_EQ(page->FragInfoBox2->geometry(), QRect(390, h + 4, W - 4 - 390, 20));
        EXPECT_EQ(page->PanelButton->geometry(), QRect(0, h + 28, 36, H - h - 8));
        // The strip ends 4 pixels before the right and bottom edges: 40 + W - 44 is W - 4, and h +
        // 28 + H - h - 32 is H - 4.
        EXPECT_EQ(page->PanelFrag->geometry(), QRect(40, h + 28, W - 44, H - (h + 24) - 8));
    }

    // The tool column, top to bottom, each button 24 x 18 at x 5.
    const std::pair<QWidget *, int> column[] = {
        {page->RepeatButton5, 4},   {page->RepeatButton6, 22},  {page->SpeedButton1, 44},
        {page->SpeedButton2, 62},   {page->SpeedButton3, 80},   {page->RepeatButton1, 104},
        {page->RepeatButton2, 122}, {page->RepeatButton3, 146}, {page->RepeatButton4, 164}};
    // The positions count from PanelButton and do not depend on the page's size. Buttons of one
    // group touch; 4 or 6 pixels part the groups.
    for (const auto &[button, top] : column) {
        EXPECT_EQ(button->parentWidget(), page->PanelButton);
        EXPECT_EQ(button->geometry(), QRect(5, top, 24, 18)) << top;
        EXPECT_FALSE(button->toolTip().isEmpty()) << top;
    }
    EXPECT_EQ(page->RepeatButton1->toolTip(), "Увеличить масштаб по вертикали");
    EXPECT_EQ(page->RepeatButton4->toolTip(), "Уменьшить масштаб по горизонтали");

    // Pictures, not letters; the three state buttons change theirs.
    for (TRepeatButton *b : {page->RepeatButton1, page->RepeatButton2, page->RepeatButton3, page->RepeatButton4,
                             page->RepeatButton5, page->RepeatButton6, page->ButtonPrevFrag, page->ButtonNextFrag}) {
        EXPECT_FALSE(b->Glyph().isNull());
        EXPECT_TRUE(b->Caption().isEmpty());
    }
    // Icons are compared as rendered pixels, since QIcon has no equality operator.
    auto picture = [](QToolButton *b) { return b->icon().pixmap(QSize(16, 14)).toImage(); };
    for (QToolButton *b : {page->SpeedButton1, page->SpeedButton2, page->SpeedButton3}) {
        EXPECT_TRUE(b->text().isEmpty());
        const QImage before = picture(b);
        ASSERT_FALSE(before.isNull());
        b->click();
        EXPECT_NE(picture(b), before) << b->toolTip().toStdString();
        // The second click also puts the state back, so the single click on SpeedButton1 further
        // down starts from the initial one.
        b->click();
        EXPECT_EQ(picture(b), before) << b->toolTip().toStdString();
    }
    page->SpeedButton1->click();
    EXPECT_EQ(page->View().LineThickness, 2);
    page->RepeatButton3->OnClick(page->RepeatButton3);
    EXPECT_EQ(page->View().FragHZoom, 4);

    // The other tool buttons of the window show pictures too.
    THrPage *hr = view->HrPage();
    // The buttons hang from the page's bottom edge, 2 pixels above it. Neighbours in a pair are 2
    // pixels apart, groups 8: 38 + 28 is 66, and the next starts at 74.
    const std::pair<QToolButton *, int> row[] = {{hr->SpeedButton110, 8},  {hr->SpeedButton111, 38},
                                                 {hr->SpeedButton112, 74}, {hr->SpeedButton113, 104},
                                                 {hr->SpeedButton114, 140}, {hr->SpeedButton115, 176}};
    for (const auto &[b, left] : row) {
        EXPECT_EQ(b->geometry(), QRect(left, hr->height() - 22, 28, 20));
        EXPECT_TRUE(b->text().isEmpty()) << left;
        EXPECT_FALSE(b->icon().isNull()) << left;
    }
    TAverageStPanel *st = view->StPage()->AverageStPanel;
    for (QPushButton *b : {st->SpeedButton1b, st->SpeedButton6b, st->SpeedButton7b}) {
        EXPECT_TRUE(b->text().isEmpty()) << b->toolTip().toStdString();
        EXPECT_FALSE(b->icon().isNull()) << b->toolTip().toStdString();
    }
    // A repeat button keeps its picture in Glyph and its text in Caption, so it cannot join the
    // loop over icon() and text().
    EXPECT_FALSE(st->RepeatButton2b->Glyph().isNull());
    EXPECT_TRUE(st->RepeatButton2b->Caption().isEmpty());

    // With the variable set to a file path, the window is saved there at the last size of the
    // loop, for looking at by eye. The second picture shows the tool column four times enlarged;
    // its 190 rows take in the last button, which ends at 164 + 18 = 182.
    if (const QByteArray shot = qgetenv("VORN_FRAGMENTS_SHOT"); !shot.isEmpty())
    {
        view->grab().save(QString::fromLocal8Bit(shot));
        const QImage tools = page->PanelButton->grab(QRect(0, 0, 36, 190)).toImage();
        tools.scaled(tools.size() * 4).save(QString::fromLocal8Bit(shot) + ".tools.png");
    }
}
