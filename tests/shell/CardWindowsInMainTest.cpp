// The card windows as the user meets them, open in the main window's MDI
// area: Ctrl+Tab and Ctrl+Shift+Tab with the focus on a table, a graph or a
// field of a page, tables that fill their width, and a window on a small
// screen whose every tab the mouse can reach.
#include "shell/MainUnit.h"

#include "BpCardBuilder.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/GraphControlUnit.h"
#include "Common/ConfigUnit.h"
#include "Common/StringGridUnit.h"
#include "bpview/PresExamTablePage.h"
#include "bpdata/PresCardDocument.h"
#include "bpview/PresMorningPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "card/EcgCard.h"
#include "cardview/ListPages.h"
#include "cardview/CardViewUnit.h"
#include "cardview/HrPage.h"
#include "cardview/HrTrendPainter.h"
#include "cardview/InfoPage.h"
#include "PageKeys.h"
#include "ShellTestSupport.h"
#include "TestApp.h"
#include "TestPaths.h"

#include <QApplication>
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QTest>
#include <QPaintEvent>
#include <QRegion>

#include <functional>

#include <gtest/gtest.h>

using namespace ShellTest;
using TestKeys::CtrlTab;

namespace {

class CardWindowsInMain : public TMainWindowTest {
protected:
    template <class T>
    T *StartOn(const QString &card)
    {
        Start({card});
        Form->activateWindow();
        return FirstChildWindow<T>(*Form);
    }

    // Gives `control` the focus as a click would.
    static bool Focus(QWidget *control)
    {
        control->setFocus(Qt::MouseFocusReason);
        return TestWait::WaitFor([control] { return control->hasFocus(); });
    }

    // An ECG card, and a blood-pressure card of one measurement.
    static bool WriteBothCards(const QString &ecg, const QString &bp)
    {
        BpCardBuilder builder = BpCardBuilder::Kx40Card();
        builder.Records.push_back(
            BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
        return WriteEcgCard(ecg) && builder.WriteTo(QFileInfo(bp).absolutePath(), QFileInfo(bp).fileName()) == bp;
    }

    static bool HoldsFocus(const QWidget *pages)
    {
        return pages->isVisible() && pages->isAncestorOf(QApplication::focusWidget());
    }
};

} // namespace

TEST_F(CardWindowsInMain, EcgCardWindowLowerPagesTurnFromATableAndWrap)
{
    const QString card = Dir + QStringLiteral("/card.vorn");
    ASSERT_TRUE(WriteEcgCard(card));
    TCardView *view = StartOn<TCardView>(card);
    ASSERT_NE(view, nullptr);
    TColorPageControl *lower = view->LowerPages();
    lower->setCurrentWidget(view->ArrhythmiaList());
    ASSERT_TRUE(Focus(view->ArrhythmiaList()));

    CtrlTab();
    EXPECT_EQ(lower->currentWidget(), view->StHourList());
    EXPECT_TRUE(HoldsFocus(lower));
    CtrlTab(true);
    EXPECT_EQ(lower->currentWidget(), view->ArrhythmiaList());

    // The first page turns back to the last one shown and over again.
    int last = lower->count() - 1;
    while (!lower->isTabVisible(last))
        --last;
    lower->setCurrentIndex(0);
    ASSERT_TRUE(Focus(view->InfoPage()->ButtonChangeInfo));
    CtrlTab(true);
    EXPECT_EQ(lower->currentIndex(), last);
    EXPECT_TRUE(HoldsFocus(lower));
    CtrlTab();
    EXPECT_EQ(lower->currentIndex(), 0);
}

TEST_F(CardWindowsInMain, BloodPressureCardWindowPagesTurnFromTheMeasurementTableAndWrap)
{
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    builder.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
    TPressureViewForm *view = StartOn<TPressureViewForm>(builder.WriteTo(Dir, QStringLiteral("exam.bpm")));
    ASSERT_NE(view, nullptr);
    TColorPageControl *pages = view->PageControlCommon();
    pages->setCurrentWidget(view->ExamTablePage());
    ASSERT_TRUE(Focus(view->ExamTablePage()->StringGridExam()));

    CtrlTab();
    EXPECT_EQ(pages->currentWidget(), view->PageControlAnalyseTypes());
    EXPECT_TRUE(HoldsFocus(pages));
    CtrlTab();
    CtrlTab();
    EXPECT_EQ(pages->currentIndex(), pages->count() - 1);
    CtrlTab();
    EXPECT_EQ(pages->currentIndex(), 0);
    CtrlTab(true);
    EXPECT_EQ(pages->currentIndex(), pages->count() - 1);
}

// The morning table's columns reach its right edge as soon as the card is
// open and the page shown, not only after an edit refills the table.
TEST_F(CardWindowsInMain, BloodPressureMorningTableColumnsFillItsWidthFromTheStart)
{
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    const QDateTime first(QDate(2026, 3, 1), QTime(9, 30));
    for (int i = 0; i < 48; ++i)
        builder.Records.push_back(BpCardBuilder::Measurement(first.addSecs(i * 1800), 120 + i % 9, 78 + i % 5, 66));
    TPressureViewForm *view = StartOn<TPressureViewForm>(builder.WriteTo(Dir, QStringLiteral("two-days.bpm")));
    ASSERT_NE(view, nullptr);
    auto *morning = view->findChild<TPresMorningPage *>();
    ASSERT_NE(morning, nullptr);
    view->PageControlCommon()->setCurrentWidget(view->PageControlAnalyseTypes());
    view->PageControlAnalyseTypes()->setCurrentWidget(morning);
    ASSERT_TRUE(TestWait::WaitFor([morning] { return morning->isVisible(); }));
    Settle();
    const TStringGrid *grid = morning->StringGridMorningDynamic();
    ASSERT_EQ(grid->RowCount(), 5);
    int columns = 0;
    for (int c = 0; c < grid->ColCount(); ++c)
        columns += grid->ColWidths(c) + grid->GridLineWidth();
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
    EXPECT_EQ(grid->viewport()->width(), grid->width() - 2 * grid->frameWidth());
    EXPECT_EQ(columns, grid->viewport()->width());
}

namespace {

// Makes every page around `w` the current one of its page control.
void ShowPageOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (QWidget *stack = p->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()); tabs && tabs->indexOf(p) >= 0)
                tabs->setCurrentWidget(p);
}

// Scrolls every scroll area around `rect` of `w` so that it shows, as the
// user would with their scroll bars, and tells whether a click on its middle
// then lands on `w`.
bool UnderTheMouse(QWidget &top, QWidget *w, const QRect &rect)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
            const QPoint at = w->mapTo(scroll->widget(), rect.center());
            scroll->ensureVisible(at.x(), at.y(), rect.width() / 2, rect.height() / 2);
        }
    Settle();
    const QPoint centre = w->mapTo(&top, rect.center());
    return top.rect().contains(centre) && top.childAt(centre) == w;
}

// Whether the mouse reaches a tab: at once, or after clicks on the arrow of
// a tab bar too narrow for its tabs, the arrow itself within reach.
bool TabWithinReach(QWidget &top, QTabBar *bar, int index)
{
    for (int click = 0; click <= bar->count(); ++click) {
        if (UnderTheMouse(top, bar, bar->tabRect(index)))
            return true;
        const bool left = bar->tabRect(index).center().x() < bar->width() / 2;
        auto *arrow = bar->findChild<QToolButton *>(left ? QStringLiteral("ScrollLeftButton")
                                                         : QStringLiteral("ScrollRightButton"));
        if (!arrow || !arrow->isVisible() || !arrow->isEnabled() || !UnderTheMouse(top, arrow, arrow->rect()))
            return false;
        arrow->click();
    }
    return false;
}

} // namespace

// An RT22M card with Korotkoff values (the widest measurement table) in the
// main window on a 1024 x 600 screen: the window stays inside the MDI area
// and every tab of every page control can be brought under the mouse.
TEST_F(CardWindowsInMain, BloodPressureCardWindowOnASmallScreenFitsAndReachesEveryTab)
{
    BpCardBuilder builder = BpCardBuilder::Rt22mCard();
    const QDateTime first(QDate(2026, 3, 1), QTime(9, 30));
    for (int i = 0; i < 30; ++i) {
        BpRecord r = BpCardBuilder::Measurement(first.addSecs(i * 1800), 124 + i % 7, 80 + i % 4, 66);
        r.AnalyseMode = std::string("2");
        for (BpValues *v : {&r.Data, &r.Source}) {
            v->HasKorotkoff = true;
            v->KorSad = v->Sad - 2, v->KorDad = v->Dad + 1, v->KorHr = v->Hr, v->KorError = 0;
        }
        builder.Records.push_back(r);
    }
    TPressureViewForm *view = StartOn<TPressureViewForm>(builder.WriteTo(Dir, QStringLiteral("rt22m.bpm")));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->HasKorotkoff());
    // The main window as a 1024 x 600 screen leaves it below its title bar.
    Form->setWindowState(Qt::WindowNoState);
    Form->setGeometry(0, 0, 1024, 581);
    Settle();
    const QWidget *area = Form->MdiArea->viewport();
    ASSERT_LT(area->height(), 600);
    EXPECT_LE(view->Frame()->width(), area->width());
    EXPECT_LE(view->Frame()->height(), area->height());

    for (TColorPageControl *pages : view->findChildren<TColorPageControl *>()) {
        auto *bar = pages->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(bar, nullptr);
        ShowPageOf(pages);
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->isTabVisible(i)) {
                EXPECT_TRUE(TabWithinReach(*Form, bar, i)) << pages->tabText(i).toStdString();
            }
        }
    }
}

// Ctrl+F4 closes the active card window as the close box of its frame does:
// a changed card asks its save question first, and "Отмена" keeps it. The
// frame's own "close" follows the desktop's key scheme: the offscreen
// platform's gives it Ctrl+F4 too (the key must still close once), an X11
// desktop's Ctrl+W.
TEST_F(CardWindowsInMain, CtrlF4ClosesTheActiveCardWindowAfterItsSaveQuestion)
{
    const QString ecg = Dir + QStringLiteral("/card.vorn"), bp = Dir + QStringLiteral("/exam.bpm");
    ASSERT_TRUE(WriteBothCards(ecg, bp));
    const struct {
        const char *Name;
        QString Card;
        std::function<TMdiChildForm *(TVornDesk_MainForm &)> Window;
        std::function<void(TMdiChildForm *)> Change;
    } cards[] = {
        {"ECG card", ecg, [](TVornDesk_MainForm &form) { return FirstChildWindow<TCardView>(form); },
         [](TMdiChildForm *w) {
             static_cast<TCardView *>(w)->Card()->SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Изменено"));
         }},
        {"blood-pressure card", bp,
         [](TVornDesk_MainForm &form) { return FirstChildWindow<TPressureViewForm>(form); },
         [](TMdiChildForm *w) { static_cast<TPressureViewForm *>(w)->Card()->CardModified = true; }},
    };
    for (const auto &card : cards)
        for (bool x11Scheme : {false, true}) {
            SCOPED_TRACE(card.Name);
            SCOPED_TRACE(x11Scheme ? "close is Ctrl+W" : "the platform's close");
            Start({card.Card});
            Form->activateWindow();
            QPointer<TMdiChildForm> window = card.Window(*Form);
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(TestWait::WaitFor([&] { return window->isAncestorOf(QApplication::focusWidget()); }));
            if (x11Scheme)
                for (QAction *action : window->Frame()->actions())
                    if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_F4))
                        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
            card.Change(window);
            Boxes.Boxes.clear();

            Boxes.Answers = {AppMessageBox::mrCancel};
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
            Settle();
            ASSERT_EQ(Boxes.Texts(), QStringList{QStringLiteral("Сохранить изменения в карте?")});
            ASSERT_FALSE(window.isNull());

            Boxes.Answers = {AppMessageBox::mrNo};
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
            Settle();
            EXPECT_EQ(Boxes.Boxes.size(), 2);
            EXPECT_TRUE(window.isNull());
            EXPECT_TRUE(ChildWindows<TMdiChildForm>(*Form).isEmpty());
            Form.reset();
            Settle();
        }
}

// A card saved beside a file that took its place lives in that new file from
// then on: the status bar names it, as the window's caption does.
TEST_F(CardWindowsInMain, StatusBarFollowsACardSavedBesideAFileThatTookItsPlace)
{
    const QString ecg = Dir + QStringLiteral("/card.vorn"), bp = Dir + QStringLiteral("/exam.bpm");
    ASSERT_TRUE(WriteBothCards(ecg, bp));
    const struct {
        const char *Name;
        QString Card;
        QString Beside;
        std::function<TMdiChildForm *(TVornDesk_MainForm &)> Window;
        std::function<bool(TMdiChildForm *)> ChangeAndSave;
    } cards[] = {
        {"ECG card", ecg, Dir + QStringLiteral("/card (сохранено).vorn"),
         [](TVornDesk_MainForm &form) { return FirstChildWindow<TCardView>(form); },
         [](TMdiChildForm *w) {
             auto *view = static_cast<TCardView *>(w);
             view->Card()->SetInfoValue(QStringLiteral("Имя"), QStringLiteral("Изменено"));
             return view->SaveCardChanges();
         }},
        {"blood-pressure card", bp, Dir + QStringLiteral("/exam (сохранено).bpm"),
         [](TVornDesk_MainForm &form) { return FirstChildWindow<TPressureViewForm>(form); },
         [](TMdiChildForm *w) {
             auto *view = static_cast<TPressureViewForm *>(w);
             view->Card()->CardModified = true;
             return view->SavePresCard() == 0;
         }},
    };
    for (const auto &card : cards) {
        SCOPED_TRACE(card.Name);
        Start({card.Card});
        QPointer<TMdiChildForm> window = card.Window(*Form);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(TestWait::WaitFor([&] { return Form->StatusPanel1->text() == QLatin1Char(' ') + card.Card; }));
        {
            QFile other(card.Card);
            ASSERT_TRUE(other.open(QIODevice::Append));
            ASSERT_EQ(other.write("\n"), 1);
        }
        Boxes.Boxes.clear();
        ASSERT_TRUE(card.ChangeAndSave(window));
        EXPECT_EQ(Boxes.Boxes.size(), 1); // where the card went
        EXPECT_EQ(window->windowTitle(), card.Beside);
        EXPECT_EQ(Form->StatusPanel1->text(), QLatin1Char(' ') + card.Beside);
        Form.reset();
        Settle();
    }
}

// "Каскадом" and then "Черепицей": the heart-rate trend takes its page's new
// width, its right-hand scale at the right edge, and is painted over the
// whole of it, without the page being turned.
TEST_F(CardWindowsInMain, HeartRateTrendFollowsItsWindowThroughCascadeAndTile)
{
    const QString ecg = Dir + QStringLiteral("/card.vorn");
    ASSERT_TRUE(WriteEcgCard(ecg));
    TCardView *view = StartOn<TCardView>(ecg);
    ASSERT_NE(view, nullptr);
    THrPage *hr = view->HrPage();
    TGraphCustomControl *box = hr->PaintBoxHSS;
    // What the box painted since the last arrangement.
    struct TPaints : QObject {
        QRegion Painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                Painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } paints;
    box->installEventFilter(&paints);
    auto fitsPage = [&] {
        const int w = box->width();
        return hr->isVisible() && w == hr->width() - 8 && hr->View().HrTrendAreas[HrRightAxis].Left == w - 37;
    };
    auto followsPage = [&] { return fitsPage() && (QRegion(box->rect()) - paints.Painted).isEmpty(); };
    ASSERT_TRUE(WaitUntil(fitsPage));
    for (QAction *arrange : {Form->MainMenuCascadeWindow, Form->MainMenuTileWindow}) {
        SCOPED_TRACE(arrange->text().toStdString());
        const QSize before = box->size();
        paints.Painted = QRegion();
        arrange->trigger();
        EXPECT_TRUE(WaitUntil(followsPage, 3000))
            << box->width() << " in " << hr->width() << ", painted " << paints.Painted.boundingRect().width();
        EXPECT_NE(box->size(), before);
    }
}
