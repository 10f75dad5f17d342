// The fragments page: thumbnail and strip pixels, the measurement labels,
// the fragment type change through the window, and the sorting dialog.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "RawRecordingWriter.h"
#include "TestFiles.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "cardview/FragSortingForm.h"
#include "cardview/FragmentPainter.h"
#include "cardview/FragmentsPage.h"
#include "cardview/HrPage.h"
#include "cardview/MiniFragPanel.h"
#include "cardview/CountComboBox.h"
#include "card/EcgCardRecords.h"

#include "Common/ColorPageControlUnit.h"
#include "Common/GraphControlUnit.h"
#include "Common/GuiHelpersUnit.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <cstring>
#include <QCheckBox>
#include <QMenu>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QRgb Px(const QImage &img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFF;
}

TFragment Flat(int value)
{
    TFragment f = LegacyCardWriter::MakeFragment(0, 1, 0);
    std::fill(std::begin(f.Samples), std::end(f.Samples), static_cast<uint8_t>(128 + value));
    return f;
}

QImage Canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::magenta);
    return img;
}

} // namespace

TEST(FragmentThumbnails, GradientByStateAndFlatRow)
{
    WidgetTest::AppFirst app;
    const TGraphArea area{0, 0, 80, 30};
    const TFragment flat = Flat(5);
    QImage scratch;
    const struct {
        const TFragment *Fragment;
        bool Current, Plain;
        int Lead;
        QRgb Top, Bottom;
    } cases[] = {
        {nullptr, false, false, 1, 0xB0B0B0, 0x707070},
        {nullptr, true, false, 2, 0xA0A0A0, 0x606060},
        {&flat, true, false, 1, 0xA0FFA0, 0x40F040},
        {&flat, true, false, 2, 0xA0A0FF, 0x4040F0},
        {&flat, false, false, 1, 0xE0FFE0, 0xA0FFA0},
        {&flat, false, false, 2, 0xE0E0FF, 0xA0A0FF},
        {&flat, false, true, 2, 0xD0D0D0, 0xD0D0D0},
    };
    for (const auto &c : cases) {
        QImage img = Canvas(area.Width, area.Height);
        QPainter p(&img);
        FragmentPaint::DrawFragmentThumbnail(c.Fragment, c.Current, p, scratch, area, c.Lead, c.Plain);
        p.end();
        EXPECT_EQ(Px(img, 3, 0), c.Top) << c.Lead << c.Current;
        if (!c.Plain) {
            // The last row is one step short of the bottom colour.
            const QColor top(c.Top), bottom(c.Bottom), last(Px(img, 3, 29));
            EXPECT_EQ(last.green(), top.green() + 29 * (bottom.green() - top.green()) / 30);
        }
    }
    // A flat fragment: v = u per unit, the line on row h - 2 over the whole width.
    QImage img = Canvas(area.Width, area.Height);
    QPainter p(&img);
    FragmentPaint::DrawFragmentThumbnail(&flat, false, p, scratch, area, 1, true);
    p.end();
    for (int x = 0; x < area.Width; ++x) {
        EXPECT_EQ(Px(img, x, 28), 0u) << x;
        EXPECT_NE(Px(img, x, 27), 0u) << x;
    }
}

TEST(FragmentThumbnails, CurrentOneHasADoubleFrameAndThePrintMark)
{
    WidgetTest::AppFirst app;
    TFragmentsView view;
    view.MiniFragRect1 = {1, 1, 98, 29};
    view.MiniFragRect2 = {1, 30, 98, 29};
    const TFragment f = Flat(0);
    QImage scratch;
    for (bool current : {false, true}) {
        QImage img = Canvas(100, 60);
        QPainter p(&img);
        FragmentPaint::PaintMiniFrag(p, scratch, 100, 60, view, &f, current, current);
        p.end();
        EXPECT_EQ(Px(img, 0, 10), 0u);
        EXPECT_EQ(Px(img, 99, 10), 0u);
        EXPECT_EQ(Px(img, 1, 10) == 0, current);
        EXPECT_EQ(Px(img, 98, 10) == 0, current);
        // The print mark at the lead's right, 23 pixels in.
        EXPECT_EQ(Px(img, 1 + 98 - 23 + 8, 1 + 3 + 4) == 0x008000, current);
    }
}

TEST(FragmentStrip, TimeAndLevelLabelsAndReadouts)
{
    WidgetTest::AppFirst app;
    TFragmentsView view;
    view.FragHZoom = 2;
    view.FragVZoom = 2;
    view.FragStripHeight = 150;
    view.FragAxisRect1 = {0, 0, 32, 150};
    view.FragStripRect1 = {32, 0, 700, 150};
    view.FragAxisRect2 = {0, 151, 32, 150};
    view.FragStripRect2 = {32, 151, 700, 150};
    const QSize box = FragmentPaint::ReadoutBoxSize();
    view.FragReadoutRect1 = {36, 0, box.width(), box.height()};
    view.FragReadoutRect2 = {36, 151, box.width(), box.height()};
    view.FragCursorSample1 = view.FragCursorSample2 = 0;
    // Time label on lead 1: samples 100..300 (columns 150..450), bar row 120.
    view.FragLabels.push_back({0, 1, 100, 300, 120, 0});
    // Level label on lead 2 at column 600: levels 0 and 50 (rows 75 and 45).
    view.FragLabels.push_back({1, 2, 600, 0, 0, 50});
    const TFragment f = Flat(0);
    QImage img = Canvas(732, 301);
    QImage scratch;
    QPainter p(&img);
    FragmentPaint::PaintBoxFragPaint(p, scratch, &f, view);
    p.end();
    const QRgb green = 0x008000, blue = 0x0000C0;
    EXPECT_EQ(Px(img, 32 + 200, 120), green);      // the bar between the ends
    EXPECT_EQ(Px(img, 32 + 160, 120 + 1), green);
    EXPECT_EQ(Px(img, 32 + 600, 151 + 50), blue);  // the level bar, away from its text
    EXPECT_EQ(Px(img, 32 + 600 + 1, 151 + 72), blue);
    // The border between the leads and the readout box with its grey edges.
    EXPECT_EQ(Px(img, 300, 150), 0u);
    EXPECT_EQ(Px(img, 36 + box.width() - 1, 5), 0x808080u);
    EXPECT_EQ(Px(img, 36 + box.width() - 3, 5), 0xFFFFFFu);
    EXPECT_EQ(FragmentPaint::ReadoutText(0, -18), QStringLiteral("Время = ") + QLocale().toString(0.0, 'f', 2) +
                                                      " сек, Уровень = " + QLocale().toString(-0.36, 'f', 2) + " мВ");
}

TEST(FragmentLabels, CreationLimitShiftAndGrabbedEnd)
{
    WidgetTest::AppFirst app;
    TFragmentsView view;
    view.FragHZoom = 1;
    view.FragVZoom = 2;
    view.FragStripRect1 = {32, 0, 1000, 200};
    view.FragStripRect2 = {32, 201, 1000, 200};
    TFragLabel start;
    // 129 labels made one after another, each away from the others: the
    // first one goes, 128 stay.
    auto x = [](int i) { return 35 + 70 * (i % 14); };
    for (int i = 0; i < 129; ++i)
        EXPECT_EQ(FragmentLabels::LabelMouseDown(view, 1, x(i), 10 + 16 * (i / 14), 0, false, start), 0) << i;
    ASSERT_EQ(view.FragLabels.size(), 128u);
    EXPECT_EQ(view.FragLabels.front().X1, FragmentLabels::SampleAtX(view, x(1)));
    EXPECT_EQ(view.FragLabels.front().Y, 10);
    EXPECT_EQ(view.FragLabels.back().X1, FragmentLabels::SampleAtX(view, x(128)));
    EXPECT_EQ(view.FragLabels.back().Y, 10 + 16 * 9);

    // Shift gives the other kind than the chosen one.
    view.FragLabels.clear();
    EXPECT_EQ(FragmentLabels::LabelMouseDown(view, 2, 500, 60, 0, true, start), 0);
    EXPECT_EQ(view.FragLabels.back().Kind, 1);
    EXPECT_EQ(view.FragLabels.back().Strip, 2);
    EXPECT_EQ(view.FragLabels.back().X1, 500);
    FragmentLabels::LabelMouseDown(view, 1, 500, 60, 1, true, start);
    EXPECT_EQ(view.FragLabels.back().Kind, 0);

    // A time label from sample 100 to 400 (columns 75 and 300); grabbing the
    // first end swaps the ends, so the drag moves the grabbed one.
    view.FragLabels.clear();
    view.FragLabels.push_back({0, 1, 100, 400, 50, 0});
    view.FragLabels.push_back({0, 2, 10, 20, 50, 0}); // other strip, on top
    const int mode = FragmentLabels::LabelMouseDown(view, 1, 75, 50, 0, false, start);
    EXPECT_EQ(mode, 1);
    ASSERT_EQ(view.FragLabels.size(), 2u);
    EXPECT_EQ(view.FragLabels.back().X1, 400);
    EXPECT_EQ(view.FragLabels.back().X2, 100);
    FragmentLabels::LabelMouseMove(view, mode, start, 75, 50, 30, 70);
    EXPECT_EQ(view.FragLabels.back().X1, 400);
    EXPECT_EQ(view.FragLabels.back().X2, 40);
    EXPECT_EQ(view.FragLabels.back().Y, 70);
    // The body moves both ends.
    const int body = FragmentLabels::LabelMouseDown(view, 1, 200, 70, 0, false, start);
    EXPECT_EQ(body, 2);
    FragmentLabels::LabelMouseMove(view, body, start, 200, 70, 230, 70);
    EXPECT_EQ(view.FragLabels.back().X1, 440);
    EXPECT_EQ(view.FragLabels.back().X2, 80);
}

namespace {

// Fragments 0..5 without a class, then the given ones, at minutes 40, 41, ...
QString CardWith(const std::vector<TFragment> &extra, const std::function<void(LegacyCardWriter &)> &edit = {})
{
    LegacyCardWriter w(120, QDate(2024, 3, 21), QTime(8, 0));
    for (int i = 0; i < 6; ++i)
        w.Fragments.push_back(CardViewTest::Fragment(10 + i, 0));
    for (const TFragment &f : extra)
        w.Fragments.push_back(f);
    if (edit)
        edit(w);
    return CardViewTest::WriteLegacy(w, QStringLiteral("fragments.ecg"));
}

int ItemOf(TCardView *view, int type)
{
    const auto &t = view->FilterTables();
    for (int i = 0; i < t.FragmentItems.size(); ++i)
        if (t.FragmentTypeOfItem[i] == type)
            return i;
    return -1;
}

void ShowType(TCardView *view, int type)
{
    view->SetFragmentFilterItem(ItemOf(view, type));
    view->ComboBoxFragChange();
}

} // namespace

TEST(FragmentTypeChange, OnlyFragmentOfTheFilterTwoClassesAndTheFixedSix)
{
    TWindowRig rig;
    const QString path = CardWith({CardViewTest::Fragment(40, 0x40),          // 6: PAUSE
                                   CardViewTest::Fragment(47, 0x10, 0x04)},   // 7: SVPB and VT
                                  [](LegacyCardWriter &w) {
                                      w.Header.Arithm[9].Count[2] = 3; // SVPB, minutes 45..49
                                      w.Header.Arithm[9].Count[9] = 2; // VT
                                      w.Header.Arithm[8].Count[0] = 1; // PAUSE, minutes 40..44
                                  });
    TCardView *view = rig.Open(path);
    ASSERT_TRUE(view->Card()->IsLoaded());

    // The only PAUSE fragment, changed while the filter shows PAUSE: back to "Все".
    ShowType(view, 2);
    EXPECT_EQ(view->GetFilteredFragmentCount(), 1);
    view->ChangeFragmentType(3);
    EXPECT_EQ(view->GetFragmentFilterItem(), 0);
    EXPECT_EQ(view->FragmentsPage()->View().CurrentFragment, 0);
    const TFragment changed = view->GetFragment(6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(changed.Flags1[i], 0x20);
        EXPECT_EQ(changed.Flags2[i], 0);
        EXPECT_EQ(changed.Flags3[i], 0);
    }
    EXPECT_EQ(view->GetArithmCount(8, 0), 0);
    EXPECT_EQ(view->GetArithmCount(8, 1), 1);
    EXPECT_TRUE(view->IsModified());

    // Two classes: both lose a count; NORMAL gains none.
    view->SelectFragment(7);
    view->ChangeFragmentType(21);
    EXPECT_EQ(view->GetArithmCount(9, 2), 2);
    EXPECT_EQ(view->GetArithmCount(9, 9), 1);
    EXPECT_EQ(view->GetFragment(7).Flags1[2], 0x01);
    EXPECT_EQ(view->GetFragment(7).Flags2[0], 0);

    // Card index 5 keeps its class; from 6 on the submenu is offered.
    TFragmentsPage *page = view->FragmentsPage();
    view->SelectFragment(5);
    page->PopupMenuFragPopup();
    EXPECT_FALSE(page->NChangeFragType->isEnabled());
    const TFragment before = view->GetFragment(5);
    view->ChangeFragmentType(2);
    const TFragment after = view->GetFragment(5);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(TFragment)), 0);
    view->SelectFragment(6);
    page->PopupMenuFragPopup();
    EXPECT_TRUE(page->NChangeFragType->isEnabled());
    EXPECT_TRUE(page->ChangeTypeItems[3 - 1]->isChecked()); // ISVB, set above
    EXPECT_FALSE(page->ChangeTypeItems[2 - 1]->isChecked());
}

TEST(FragmentsPage, SelectionBoxesAndPrintMarks)
{
    TWindowRig rig;
    const QString path = CardWith({CardViewTest::Fragment(40, 0x40), CardViewTest::Fragment(47, 0x10)});
    TCardView *view = rig.Open(path);
    view->ShowFragmentsTab();
    QApplication::processEvents();
    TFragmentsPage *page = view->FragmentsPage();
    view->SelectFragment(99);
    EXPECT_EQ(page->View().CurrentFragment, 7);
    EXPECT_EQ(page->View().FirstMiniFragment, 0);
    EXPECT_TRUE(page->FragInfoBox2->text().startsWith(" Фрагмент #8, Время 8:47"));
    EXPECT_TRUE(page->FragInfoBox2->text().endsWith(", SVPB"));
    EXPECT_EQ(view->HrPage()->View().HrCursorMinute, 47);
    // A thumbnail past the end of a filtered list: no fragment, no toggle.
    ShowType(view, 2);
    EXPECT_EQ(page->FragInfoBox1->text().left(6), " RR = ");
    page->MiniFragControls[3]->OnDblClick(page->MiniFragControls[3]);
    EXPECT_EQ(view->GetSelectedFragmentCount(), 0);
    page->MiniFragControls[0]->OnDblClick(page->MiniFragControls[0]);
    EXPECT_TRUE(view->IsFragmentSelected(6));
    page->MiniMenuPopup(0);
    EXPECT_TRUE(page->MiniMenus[0]->actions().first()->isChecked());
    page->MiniFragControls[0]->OnDblClick(page->MiniFragControls[0]);
    EXPECT_FALSE(view->IsFragmentSelected(6));

    // Value hints over the strip only while switched on.
    const TGraphArea strip = page->View().FragStripRect2;
    ASSERT_FALSE(strip.IsEmpty());
    EXPECT_EQ(page->StripHintAt(strip.Left + 10, strip.Top + 10), "");
    page->SetFragmentInfoHints(true);
    EXPECT_TRUE(page->StripHintAt(strip.Left + 10, strip.Top + 10)
                    .startsWith(QStringLiteral("Фрагмент #7, Отведение 2\nВремя = ")));
    EXPECT_EQ(page->StripHintAt(2, strip.Top + 10), "");
}

namespace {

std::vector<TFragment> SortingFragments()
{
    std::vector<TFragment> f;
    for (int i = 0; i < 6; ++i)
        f.push_back(CardViewTest::Fragment(i, 0x10)); // fixed SVPB
    f.push_back(CardViewTest::Fragment(12, 0x10));    // 6 SVPB, period 2
    f.push_back(CardViewTest::Fragment(13, 0x40, 0, 0)); // 7 PAUSE
    f.push_back(CardViewTest::Fragment(14, 0x10 | 0x02)); // 8 SVPB and ARTF
    return f;
}

} // namespace

TEST(FragSortingDialog, FixedStayRefusedTargetsAndSaturatingMoveAll)
{
    WidgetTest::AppFirst app;
    std::vector<TArithm> periods(4);
    periods[2].Count[2] = 200; // SVPB
    periods[2].Count[0] = 100; // PAUSE
    periods[2].Count[13] = 7;  // ARTF
    TFragSortingForm form(nullptr, [](int h, int m) { return QString("%1:%2").arg(h).arg(m); });
    form.SetData(9, SortingFragments(), periods, 4);
    EXPECT_EQ(form.Sorting().CountOfType(4), 8);
    form.ComboBox1->setCurrentIndex(4); // SVPB
    form.ComboBox2->setCurrentIndex(2); // PAUSE
    EXPECT_EQ(form.CheckListBox1->count(), 8);
    EXPECT_EQ(form.ComboBox1->ItemText(4), "SVPB (8)");

    // Refused targets: "Все" and the types that never move.
    for (int target : {0, 1, 14, 21}) {
        form.ComboBox2->setCurrentIndex(target);
        form.CheckAll(form.CheckListBox1, true);
        form.MoveChecked(form.CheckListBox1, form.CheckListBox2);
        EXPECT_EQ(form.Sorting().CountOfType(4), 8) << target;
    }
    // An empty list's placeholder cannot be checked.
    form.ComboBox2->setCurrentIndex(11); // VT, none
    ASSERT_EQ(form.CheckListBox2->count(), 1);
    form.CheckAll(form.CheckListBox2, true);
    EXPECT_FALSE(form.CheckListBox2->item(0)->data(Qt::CheckStateRole).isValid());

    // Checked rows move with their counts; the six fixed fragments stay.
    form.ComboBox2->setCurrentIndex(2);
    form.CheckAll(form.CheckListBox1, true);
    form.MoveChecked(form.CheckListBox1, form.CheckListBox2);
    EXPECT_EQ(form.Sorting().CountOfType(4), 6);
    EXPECT_EQ(form.Sorting().CountOfType(2), 3);
    EXPECT_EQ(form.Sorting().Periods()[2].Count[2], 198);
    EXPECT_EQ(form.Sorting().Periods()[2].Count[13], 6); // ARTF of fragment 8 went too
    EXPECT_EQ(form.Sorting().Periods()[2].Count[0], 102);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form.Sorting().Fragments()[i].Flags1[0], 0x10) << i;

    // A drop of the selected row back: PAUSE fragment 6 becomes SVPB again.
    form.CheckListBox2->setCurrentRow(0);
    form.DropFragments(form.CheckListBox2, form.CheckListBox1);
    EXPECT_EQ(form.Sorting().Fragments()[6].Flags1[1], 0x10);

    // "Переместить все" with the counts: SVPB's 199 join PAUSE's 101, held at 255.
    form.MoveAll(form.CheckListBox1, form.CheckListBox2);
    EXPECT_EQ(form.Sorting().Periods()[2].Count[2], 0);
    EXPECT_EQ(form.Sorting().Periods()[2].Count[0], 255);
    EXPECT_EQ(form.Sorting().CountOfType(4), 6); // the fixed ones
}

TEST(FragSortingDialog, CancelLeavesTheCardAndSaveWritesBack)
{
    TWindowRig rig;
    const QString path = CardWith({CardViewTest::Fragment(40, 0x40), CardViewTest::Fragment(47, 0x10)},
                                  [](LegacyCardWriter &w) { w.Header.Arithm[9].Count[2] = 4; });
    TCardView *view = rig.Open(path);
    ShowType(view, 4);
    const bool wasModified = view->IsModified();
    auto moveAll = [](TFragSortingForm &form) {
        form.ComboBox1->setCurrentIndex(4);
        form.ComboBox2->setCurrentIndex(6); // PSVT
        form.MoveAll(form.CheckListBox1, form.CheckListBox2);
    };
    TCardView::SetFragSortingRunner([&](TFragSortingForm &form) {
        moveAll(form);
        return int(QDialog::Rejected);
    });
    const TFragment before = view->GetFragment(7);
    view->NFragSortingClick();
    const TFragment after = view->GetFragment(7);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(TFragment)), 0);
    EXPECT_EQ(view->GetArithmCount(9, 2), 4);
    EXPECT_EQ(view->IsModified(), wasModified);
    EXPECT_EQ(view->GetFragmentFilterItem(), ItemOf(view, 4));

    TCardView::SetFragSortingRunner([&](TFragSortingForm &form) {
        moveAll(form);
        return int(QDialog::Accepted);
    });
    view->NFragSortingClick();
    TCardView::SetFragSortingRunner({});
    EXPECT_EQ(view->GetFragment(7).Flags1[0], 0x04);
    EXPECT_EQ(view->GetArithmCount(9, 2), 0);
    EXPECT_EQ(view->GetArithmCount(9, 4), 4);
    // SVPB has no fragment left: the list falls back to "Все".
    EXPECT_EQ(view->GetFragmentFilterItem(), 0);
    EXPECT_TRUE(view->IsModified());
}

TEST(MiniFragPanel, FollowsTheCursorAndSteps)
{
    TWindowRig rig;
    const QString path = CardWith({CardViewTest::Fragment(40, 0x40), CardViewTest::Fragment(50, 0x40)});
    TCardView *view = rig.Open(path);
    view->ShowMiniFragPanel(true);
    EXPECT_TRUE(view->MiniFragPanel()->isVisible());
    ShowType(view, 2);
    view->SetHrCursorMinute(45); // exactly between: the earlier one
    EXPECT_EQ(view->MiniFragPanel()->MiniFragCurrent, 0);
    EXPECT_EQ(view->MiniFragPanel()->HssMiniFragInfo->text(), " Фрагмент 7");
    EXPECT_EQ(view->HrPage()->View().MiniFragPanelFragment, 0);
    view->SetHrCursorMinute(100);
    EXPECT_EQ(view->MiniFragPanel()->MiniFragCurrent, 1);
    view->MiniFragPanel()->HssMiniFragNextButtonClick();
    EXPECT_EQ(view->MiniFragPanel()->MiniFragCurrent, 1);
    view->MiniFragPanel()->HssMiniFragGraphDblClick();
    EXPECT_EQ(view->LowerPages()->currentWidget(), view->FragmentsPage());
    EXPECT_EQ(view->FragmentsPage()->View().CurrentFragment, 1);
    view->MiniFragPanel()->HssMiniFragCloseButton->click();
    EXPECT_FALSE(view->IsNearestFragmentShown());
    EXPECT_FALSE(view->MiniFragPanel()->isVisible());
}

TEST(FragmentsPage, CardWithoutFragmentsAndAZeroRr)
{
    TWindowRig rig;
    LegacyCardWriter w(60);
    TCardView *view = rig.Open(CardViewTest::WriteLegacy(w, QStringLiteral("nofragments.ecg")));
    ASSERT_TRUE(view->Card()->IsLoaded());
    view->ShowFragmentsTab();
    QApplication::processEvents();
    TFragmentsPage *page = view->FragmentsPage();
    EXPECT_EQ(view->GetFilteredFragmentCount(), 0);
    EXPECT_EQ(page->View().CurrentFragment, -1);
    EXPECT_EQ(page->FragInfoBox1->text(), " -");
    EXPECT_EQ(page->FragInfoBox2->text(), " -");
    EXPECT_EQ(page->View().FragCursorSample1, -1);
    EXPECT_FALSE(page->FragHScroll->isVisible());
    // Nothing to change, label or sort.
    view->ChangeFragmentType(2);
    page->PaintBoxFragMouseDown(Qt::LeftButton, {}, 100, 20);
    EXPECT_TRUE(page->View().FragLabels.empty());
    TCardView::SetFragSortingRunner([](TFragSortingForm &form) {
        EXPECT_EQ(form.CheckListBox1->count(), 1); // the "Нет фрагментов" row
        form.MoveAll(form.CheckListBox1, form.CheckListBox2);
        return int(QDialog::Accepted);
    });
    view->NFragSortingClick();
    TCardView::SetFragSortingRunner({});
    EXPECT_EQ(view->GetFragmentFilterItem(), -1);

    // A fragment whose RR is 0 shows RR 0 and a rate of 0.
    LegacyCardWriter z(60);
    TFragment f = CardViewTest::Fragment(3, 0x10);
    f.Rr[0] = f.Rr[1] = 0;
    z.Fragments.push_back(f);
    TWindowRig rig2;
    TCardView *zero = rig2.Open(CardViewTest::WriteLegacy(z, QStringLiteral("zerorr.ecg")));
    EXPECT_EQ(zero->FragmentsPage()->FragInfoBox1->text(),
              QStringLiteral(" RR = ") + QLocale().toString(0.0, 'f', 2) + QStringLiteral(" (ЧСС = 0)"));
}

// The jumps to the full recording work only while a raw recording beside the
// card is open; a thumbnail jumps to its own fragment, the strip's menu to the
// current one, and an empty thumbnail nowhere.
TEST(FragmentsPage, FullEcgJumpsFromTheStripAndTheThumbnails)
{
    for (bool withRaw : {false, true}) {
        SCOPED_TRACE(withRaw ? "with a recording" : "without one");
        TWindowRig rig;
        LegacyCardWriter w(120, QDate(2024, 3, 21), QTime(8, 0));
        for (int i = 0; i < 6; ++i)
            w.Fragments.push_back(CardViewTest::Fragment(10 + i, 0));
        w.Fragments.push_back(CardViewTest::Fragment(2, 0x40)); // 6: PAUSE
        w.Fragments.push_back(CardViewTest::Fragment(1, 0x10)); // 7: SVPB
        const QString name = withRaw ? QStringLiteral("jumps.ecg") : QStringLiteral("nojumps.ecg");
        const QString card = CardViewTest::WriteLegacy(w, name);
        ASSERT_FALSE(card.isEmpty());
        const QFileInfo info(card);
        const QString raw = info.path() + QStringLiteral("/") + info.completeBaseName() + QStringLiteral(".raw");
        QFile::remove(raw);
        if (withRaw) { // four minutes at 1000 samples a second
            ASSERT_TRUE(TestFiles::WriteBytes(raw, RawRecordingWriter::V5File(3, 2, 1000, 24000)));
        }
        TCardView *view = rig.Open(card);
        TFragmentsPage *page = view->FragmentsPage();
        EXPECT_EQ(page->NFragJmpToFullECG->isEnabled(), withRaw);
        for (QMenu *m : page->MiniMenus) {
            ASSERT_EQ(m->actions().size(), 2);
            EXPECT_EQ(m->actions()[1]->text(), QStringLiteral("Перейти на полную ЭКГ"));
            EXPECT_EQ(m->actions()[1]->isEnabled(), withRaw);
        }
        view->ShowFragmentsTab();
        ShowType(view, 2);
        view->JumpToFragmentInFullEcg(0);
        if (!withRaw) {
            EXPECT_FALSE(view->FullSizePanel()->isVisibleTo(view));
            continue;
        }
        // The card's positions are not exact: the strip starts 3.62 s before the minute.
        EXPECT_TRUE(view->FullSizePanel()->isVisibleTo(view));
        EXPECT_EQ(view->FullSizePages()->currentWidget(), view->FullEcg());
        EXPECT_EQ(view->FullEcg()->View().FirstSample, 2 * 60000 - 3620);

        view->ShowFragmentsTab();
        page->MiniMenus[3]->actions()[1]->trigger(); // past the one PAUSE fragment
        EXPECT_FALSE(view->FullSizePanel()->isVisibleTo(view));
        page->MiniMenus[0]->actions()[1]->trigger();
        EXPECT_TRUE(view->FullSizePanel()->isVisibleTo(view));

        view->ShowFragmentsTab();
        view->SetFragmentFilterItem(0);
        view->ComboBoxFragChange();
        view->SelectFragment(7);
        page->NFragJmpToFullECG->trigger();
        EXPECT_EQ(view->FullEcg()->View().FirstSample, 60000 - 3620);
    }
}

// A row of the sorting lists keeps its caption line clear: lead 1's highest
// peak stays below the purple caption, lead 2 below lead 1.
TEST(FragSortingDialog, RowCaptionHasALineOfItsOwn)
{
    WidgetTest::AppFirst app;
    TFragment spiky = CardViewTest::Fragment(10, 0x40);
    for (int i = 0; i < 500; ++i) {
        spiky.Samples[2 * i] = 128;
        spiky.Samples[2 * i + 1] = static_cast<uint8_t>(128 + (i % 50 == 0 ? 90 : 0));
    }
    spiky.Samples[2 * 250] = 255; // lead 1's peak, the highest value of both leads
    TFragSortingForm form(nullptr, [](int h, int m) { return QString("%1:%2").arg(h).arg(m); });
    form.SetData(1, {spiky}, std::vector<TArithm>(1), 1);
    ASSERT_EQ(form.CheckListBox1->count(), 1);

    const QRect row(0, 0, 320, 64);
    QImage image(row.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        form.DrawListItem(p, form.CheckListBox1, 0, false, row);
    }
    const int caption = QFontMetrics(MakeVornFont(QStringLiteral("Verdana"), 8)).height();
    auto navyRows = [&image](int from, int to) {
        int n = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == qRgb(0, 0, 128) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(navyRows(0, caption), 0) << "the curves stay out of the caption line";
    EXPECT_GT(navyRows(caption, caption + 3), 0) << "lead 1's peak reaches the top of its own band";
}
