// The card windows as the user meets them, open in the main window's MDI
// area: Ctrl+Tab and Ctrl+Shift+Tab with the focus on a table, a graph or a
// field of a page, and tables that fill their width.
#include "shell/MainUnit.h"

#include "BpCardBuilder.h"
#include "Common/ColorPageControlUnit.h"
#include "Common/ConfigUnit.h"
#include "Common/StringGridUnit.h"
#include "bpview/PresExamTablePage.h"
#include "bpdata/PresCardDocument.h"
#include "bpview/PresMorningPage.h"
#include "bpview/PressureViewFormUnit.h"
#include "card/EcgCard.h"
#include "cardview/ListPages.h"
#include "cardview/CardViewUnit.h"
#include "cardview/InfoPage.h"
#include "PageKeys.h"
#include "ShellTestSupport.h"
#include "TestApp.h"
#include "TestPaths.h"

#include <QApplication>
#include <QAction>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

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

// Ctrl+F4 closes the active card window as the close box of its frame does:
// a changed card asks its save question first, and "Отмена" keeps it. The
// frame's own "close" follows the desktop's key scheme: the offscreen
// platform's gives it Ctrl+F4 too (the key must still close once), an X11
// desktop's Ctrl+W.
TEST_F(CardWindowsInMain, CtrlF4ClosesTheActiveCardWindowAfterItsSaveQuestion)
{
    const QString ecg = Dir + QStringLiteral("/card.vorn");
    ASSERT_TRUE(WriteEcgCard(ecg));
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    builder.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 131, 84, 66));
    const QString bp = builder.WriteTo(Dir, QStringLiteral("exam.bpm"));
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
