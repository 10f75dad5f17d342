// The ST, arrhythmia and circadian pages inside the card window, driven by
// mouse and keys: the minute cursor they share with the heart-rate trend, the
// right click that hides a shown cursor, the finds, the drawing mode kept in
// step on both pages, the page switches and the circadian period bounds.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/GraphControlUnit.h"
#include "cardview/CountComboBox.h"
#include "cardview/ArrhythmiaPage.h"
#include "cardview/CircadianPage.h"
#include "cardview/HrPage.h"
#include "cardview/StPage.h"
#include "card/EcgCard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

void Key(QWidget *w, int key, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QKeyEvent e(QEvent::KeyPress, key, m);
    QApplication::sendEvent(w, &e);
}

QPoint GraphPoint(const TGraphArea &a, int dx)
{
    return {a.Left + dx, a.Top + a.Height / 2};
}

} // namespace

TEST(CardViewPages, StGraphsMoveTheSharedCursorAndRightClickHidesIt)
{
    TWindowRig rig;
    TCardView *view = rig.Open(CardViewTest::MakeXmlCard(600, 4, 3));
    view->show();
    view->ShowStTab();
    QApplication::processEvents();
    TStPage *st = view->StPage();
    THrPage *hr = view->HrPage();
    view->SetHrZoom(4);
    view->SetHrFirstMinute(10);
    const TGraphArea graph = st->Areas(1)[GraphPaint::LvGraph];
    ASSERT_GT(graph.Width, 100);

    WidgetTest::Press(st->PaintBoxST2, GraphPoint(graph, 41)); // cell 10: minute 20
    EXPECT_TRUE(hr->View().MinuteCursorMode);
    EXPECT_EQ(hr->View().HrCursorMinute, 20);
    WidgetTest::Move(st->PaintBoxST2, GraphPoint(graph, 81));
    EXPECT_EQ(hr->View().HrCursorMinute, 30);
    WidgetTest::Release(st->PaintBoxST2, GraphPoint(graph, 81));
    // After the release moves are only hints.
    WidgetTest::Move(st->PaintBoxST2, GraphPoint(graph, 121), Qt::NoButton);
    EXPECT_EQ(hr->View().HrCursorMinute, 30);

    // The cursor shows on the ST trend at its minute.
    QImage img(st->PaintBoxST2->size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    st->RenderBox(img, 1);
    EXPECT_EQ(img.pixel(graph.Left + (30 - 10) * 4 + 2, graph.Top), GraphPaint::Bgr(0x800000).rgb());

    // A right click while the cursor shows hides it and opens no menu; the
    // next one opens the menu.
    WidgetTest::Press(st->PaintBoxST1, GraphPoint(graph, 5), Qt::RightButton);
    EXPECT_FALSE(hr->View().MinuteCursorMode);
    EXPECT_FALSE(st->PopupMenuST->isVisible());
    WidgetTest::Press(st->PaintBoxST1, GraphPoint(graph, 5), Qt::RightButton);
    EXPECT_TRUE(st->PopupMenuST->isVisible());
    st->PopupMenuST->close();
}

TEST(CardViewPages, StFindsTableModeAndSharedDrawingMode)
{
    TWindowRig rig;
    LegacyCardWriter w(30);
    TCardView *view = rig.Open(CardViewTest::WriteLegacy(w));
    TStPage *st = view->StPage();
    const TStTrendData &d = st->Data();
    ASSERT_EQ(d.MinuteCount(), 30);
    st->FindMenu->actions()[0]->trigger(); // "Максимум ST1"
    EXPECT_EQ(view->HrPage()->View().HrCursorMinute, FindStMinute(d, TStFind::Max1));
    EXPECT_TRUE(view->HrPage()->View().MinuteCursorMode);
    view->HrPage()->NHrFindMin->trigger();
    int lowest = 0;
    for (int m = 1; m < 30; ++m)
        if (view->GetMinuteHr(m) < view->GetMinuteHr(lowest))
            lowest = m;
    EXPECT_EQ(view->HrPage()->View().HrCursorMinute, lowest);

    // One drawing mode for the ST page and the arrhythmia page's strip.
    TArrhythmiaPage *ar = view->ArrhythmiaPage();
    st->CheckBoxSt1->click();
    EXPECT_EQ(st->StDrawMode(), 2);
    EXPECT_TRUE(ar->CheckBoxSt2->isChecked());
    ar->ComboBoxSt->setCurrentIndex(1);
    ar->CheckBoxSt2->click();
    EXPECT_EQ(st->StDrawMode(), 1);
    EXPECT_FALSE(st->CheckBoxSt1->isChecked());

    // The table replaces the graphs; its menu offers only the mode.
    st->N2xT->trigger();
    EXPECT_TRUE(st->StTableShown());
    st->PopupMenuSTPopup();
    EXPECT_FALSE(st->ZoomMenu->menuAction()->isVisible());
    EXPECT_FALSE(st->FindMenu->menuAction()->isVisible());
    EXPECT_TRUE(st->N2xT->isChecked());
    emit st->STModeButton2->released();
    EXPECT_FALSE(st->StTableShown());
}

TEST(CardViewPages, ArrhythmiaClassesStStripAndHints)
{
    TWindowRig rig;
    LegacyCardWriter w(60);
    w.Fragments.push_back(CardViewTest::Fragment(7, 0x40));      // PAUSE
    w.Fragments.push_back(CardViewTest::Fragment(12, 0, 0x08));  // COUP
    w.Header.Arithm[1].Count[0] = 3; // PAUSE in minutes 5..9
    w.Header.Arithm[2].Count[8] = 2; // COUP in minutes 10..14
    TCardView *view = rig.Open(CardViewTest::WriteLegacy(w));
    view->show();
    view->ShowArrhythmiaTab();
    QApplication::processEvents();
    TArrhythmiaPage *ar = view->ArrhythmiaPage();
    ASSERT_EQ(ar->ComboBoxArithm->count(), 2);
    EXPECT_EQ(ar->ComboBoxArithm->ItemText(0), "PAUSE (3)");
    EXPECT_EQ(ar->GetArithmClassOfItem(1), 8);
    ar->ButtonArithmNext->click();
    ar->ButtonArithmNext->click(); // no wrap-around
    EXPECT_EQ(ar->ComboBoxArithm->currentIndex(), 1);
    ar->ButtonArithmPrev->click();
    EXPECT_EQ(ar->ComboBoxArithm->currentIndex(), 0);

    view->SetHrZoom(4);
    view->SetHrFirstMinute(0);
    const TGraphArea graph = ar->ChartAreas()[GraphPaint::LvGraph];
    EXPECT_EQ(ar->ChartHint(graph.Left + 7 * 4, graph.Top + 5), "Аритмия, PAUSE\nУровень = 3");
    ASSERT_GT(graph.Width, 100 * 4);
    EXPECT_EQ(ar->ChartHint(graph.Left + 100 * 4, graph.Top + 5), "Аритмия");
    EXPECT_EQ(ar->ChartHint(2, graph.Top + 5), "Уровень аритмии");

    // "Скрыть график ST" hides the strip and the four ST finds.
    ar->ComboBoxSt->setCurrentIndex(0);
    EXPECT_FALSE(ar->CheckBoxSt2->isEnabled());
    for (QAction *a : ar->StFindItems)
        EXPECT_FALSE(a->isVisible());
    ar->ComboBoxSt->setCurrentIndex(2);
    EXPECT_TRUE(ar->CheckBoxSt2->isEnabled());
    EXPECT_FALSE(ar->StFindItems[0]->isVisible());
    EXPECT_TRUE(ar->StFindItems[2]->isVisible());
    QApplication::processEvents();
    EXPECT_GT(ar->StForArithm->height(), 0);
    const TGraphArea strip = ar->StripAreas()[GraphPaint::LvGraph];
    EXPECT_EQ(ar->StripHint(strip.Left + 4 * 3 + 1, strip.Top + 2).left(6), "ST2 = ");

    // Print mark of the class follows the menu item.
    ar->PopupMenuArithmPopup();
    EXPECT_FALSE(ar->NSelectArithmForPrint->isChecked());
    ar->NSelectArithmForPrint->trigger();
    EXPECT_TRUE(view->IsArithmClassSelected(0));
}

TEST(CardViewPages, PageSwitchesShowOnePanel)
{
    TWindowRig rig;
    LegacyCardWriter w(90);
    TCardView *view = rig.Open(CardViewTest::WriteLegacy(w));
    view->show();
    QApplication::processEvents();
    view->ShowCircadianTab();
    EXPECT_TRUE(view->FullSizePanel()->isVisible());
    EXPECT_FALSE(view->MainPanel()->isVisible());
    EXPECT_EQ(view->FullSizePages()->currentWidget(), view->CircadianPage());
    view->ShowArrhythmiaTab();
    EXPECT_TRUE(view->MainPanel()->isVisible());
    EXPECT_FALSE(view->FullSizePanel()->isVisible());
    EXPECT_EQ(view->LowerPages()->currentWidget(), view->ArrhythmiaPage());
    view->ShowStTab();
    EXPECT_EQ(view->LowerPages()->currentWidget(), view->StPage());
    // The stub tab of the upper pages leads to the full-size page and back.
    view->UpperPages()->setCurrentIndex(1);
    EXPECT_TRUE(view->FullSizePanel()->isVisible());
    view->FullSizePages()->setCurrentIndex(0);
    EXPECT_TRUE(view->MainPanel()->isVisible());
    EXPECT_EQ(view->UpperPages()->currentWidget(), view->HrPage());

    // The display buttons name what their next click does.
    view->SetHrBarsMode(true);
    EXPECT_EQ(view->HrPage()->SpeedButton112->toolTip(), "Выводить уровень ЧСС в виде графика");
    view->SetHrFullLevelMode(true);
    EXPECT_EQ(view->HrPage()->SpeedButton113->toolTip(), "Выводить сокращенный уровень ЧСС");
    view->SetHrFullLevelMode(false);
    EXPECT_EQ(view->HrPage()->SpeedButton113->toolTip(), "Выводить полный уровень ЧСС");
}

TEST(CardViewPages, CircadianBoundsFollowMouseAndKeys)
{
    TWindowRig rig;
    LegacyCardWriter w(100, QDate(2024, 3, 21), QTime(8, 0));
    TCardView *view = rig.Open(CardViewTest::WriteLegacy(w));
    view->show();
    view->ShowCircadianTab();
    QApplication::processEvents();
    TCircadianPage *page = view->CircadianPage();
    view->SetMarkedPeriodBegin(20);
    view->SetMarkedPeriodEnd(39);
    view->CalcCircadianStats();
    const TGraphArea chart = page->ChartAreas()[HrGraph];
    ASSERT_GT(chart.Width, 200);
    auto xOf = [&](int minute) { return chart.Left + (minute * chart.Width + chart.Width / 2) / 100; };

    // A press left of the middle grabs the first bound.
    WidgetTest::Press(page->CircadeBox, {xOf(10), chart.Top + 5});
    EXPECT_EQ(page->ActivePeriodBound(), 1);
    EXPECT_EQ(view->GetMarkedPeriodBegin(), 10);
    WidgetTest::Move(page->CircadeBox, {xOf(0), chart.Top + 5});
    EXPECT_EQ(view->GetMarkedPeriodBegin(), 0);
    WidgetTest::Release(page->CircadeBox, {xOf(0), chart.Top + 5});
    EXPECT_TRUE(view->IsModified());

    // The bar grabs the last bound right of the middle; dragging it past the
    // first bound takes the first along.
    const TGraphArea bar = page->BarAreas()[DnBar];
    WidgetTest::Press(page->TimeBox, {bar.Left + (60 * bar.Width + bar.Width / 2) / 100, 5});
    EXPECT_EQ(page->ActivePeriodBound(), 2);
    EXPECT_EQ(view->GetMarkedPeriodEnd(), 60);
    WidgetTest::Release(page->TimeBox, {0, 5});

    Key(page->TimeBox, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view->GetMarkedPeriodEnd(), 70);
    Key(page->TimeBox, Qt::Key_Left);
    EXPECT_EQ(view->GetMarkedPeriodEnd(), 69);
    for (int i = 0; i < 5; ++i)
        Key(page->CircadeBox, Qt::Key_Right, Qt::ShiftModifier);
    // Never the whole recording: with the first bound at 0 the last stops at 98.
    EXPECT_EQ(view->GetMarkedPeriodEnd(), 98);
    EXPECT_EQ(view->CircadianStats().DayPeriodText, "(9:38 - 8:00)");
    EXPECT_TRUE(page->LabelCir1->text().startsWith("День:  9:38 - 8:00"));

    // The swap keeps the minutes and swaps the lines.
    const QString night = page->LabelCir2->text();
    page->MenuItem20->trigger();
    EXPECT_EQ(page->LabelCir1->text().mid(4), night.mid(4));
    EXPECT_EQ(view->GetMarkedPeriodEnd(), 98);
    page->MenuItem19->trigger();
    EXPECT_TRUE(page->CircadianZeroBasedHr());
}

TEST(CardViewPages, FragmentComboFiltersTheTrendMarks)
{
    TWindowRig rig;
    LegacyCardWriter w(60);
    w.Fragments.push_back(CardViewTest::Fragment(7, 0x40, 0, 0x80)); // PAUSE and ST
    w.Fragments.push_back(CardViewTest::Fragment(12, 0, 0x08));      // COUP
    w.Fragments.push_back(CardViewTest::Fragment(20, 0, 0, 0x80));   // ST
    TCardView *view = rig.Open(CardViewTest::WriteLegacy(w));
    TCountComboBox *combo = view->ComboBoxFrag;
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->ItemText(0), "Все (3)");
    EXPECT_EQ(combo->ItemText(3), "ST (2)");
    EXPECT_FALSE(view->IsFragmentFilterActive());
    EXPECT_EQ(view->GetFilterTypeOfItem(3), 14);

    view->ButtonFragTypePrevClick(); // already first: stays
    EXPECT_EQ(combo->currentIndex(), 0);
    for (int i = 0; i < 5; ++i)
        view->ButtonFragTypeNextClick(); // no wrap-around
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_TRUE(view->IsFragmentFilterActive());
    int byte = 0;
    uint8_t mask = 0;
    view->GetFilterFlagMask(byte, mask);
    EXPECT_EQ(byte, 3);
    EXPECT_EQ(mask, 0x80);
    EXPECT_EQ(view->FilteredToFragmentIndex(0), 0);
    EXPECT_EQ(view->FilteredToFragmentIndex(1), 2);
    EXPECT_EQ(view->FilteredToFragmentIndex(2), -1);
    EXPECT_TRUE(view->FragmentHasFlag(2, 3, 0x80));
    EXPECT_FALSE(view->FragmentHasFlag(1, 3, 0x80));
    EXPECT_FALSE(view->FragmentHasFlag(3, 3, 0x80));
    EXPECT_FALSE(view->FragmentHasFlag(0, 4, 0xFF));
    // The trend's fragment marks follow the filter.
    EXPECT_EQ(view->HrPage()->Data().FilteredToCard, (std::vector<int>{0, 2}));
    EXPECT_EQ(TCardView::FragTypeText3(0x40), "Кнопка ");
    EXPECT_EQ(TCardView::FragTypeText1(0x01), "NORMAL ");
}
