/*
 * Exercises a custom drawing control through its public handlers: painting, focus, keyboard and
 * mouse. Each test hangs lambdas on the control, sends it events and compares what they recorded,
 * with order mattering as much as content. The focus tests first wait for an active window,
 * because Qt gives keyboard focus only to widgets in one. Handlers that count focus changes are
 * attached after the starting focus is settled, so that only later changes are counted.
 */
#include "Common/GraphControlUnit.h"
#include "TestApp.h"
#include "WidgetTestUtil.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace WidgetTest;

// Makes sure that the application object exists before a test builds a widget, which Qt requires.
class GraphControlTest : public ::testing::Test
{
protected:
    void SetUp() override { TestApp::EnsureApp(); }
};

// Follows the background from the parent's colour to the control's own colour, then lets a handler
// draw on top of it.
TEST_F(GraphControlTest, BackgroundAndOwnerDrawing)
{
    QWidget parent;
    QPalette pal = parent.palette();
    pal.setColor(QPalette::Window, QColor(12, 34, 56));
    parent.setPalette(pal);
    TGraphCustomControl g(&parent);
    EXPECT_EQ(g.size(), QSize(105, 105));
    EXPECT_FALSE(g.TabStop());

    // Without a handler only the background shows: the parent's colour first.
    QImage img = Render(&g);
    EXPECT_EQ(img.pixel(0, 0), qRgb(12, 34, 56));
    EXPECT_EQ(img.pixel(104, 104), qRgb(12, 34, 56));

    // Setting an own colour also ends the use of the parent's colour; no separate call is needed.
    g.SetColor(QColor(200, 100, 50));
    EXPECT_FALSE(g.ParentColor());
    img = Render(&g);
    EXPECT_EQ(img.pixel(52, 52), qRgb(200, 100, 50));

    // The handler draws on the sender's canvas, over the erased background.
    int paints = 0;
    // ASSERT inside a lambda leaves only the lambda. A failed check here skips the drawing, and
    // the test itself carries on to the pixel checks.
    g.OnPaint = [&](TGraphCustomControl *sender) {
        ++paints;
        ASSERT_EQ(sender, &g);
        ASSERT_NE(sender->Canvas(), nullptr);
        sender->Canvas()->fillRect(QRect(10, 10, 5, 5), QColor(0, 255, 0));
    };
    img = Render(&g);
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(img.pixel(12, 12), qRgb(0, 255, 0));
    // A pixel outside the handler's square still shows the control's own colour, so the background
    // was erased before the handler ran.
    EXPECT_EQ(img.pixel(20, 20), qRgb(200, 100, 50));
    // The canvas exists only while OnPaint runs; a handler must not keep the pointer for later.
    EXPECT_EQ(g.Canvas(), nullptr);
}

TEST_F(GraphControlTest, ClickFocusesFirstAndArrowsStayInDialog)
{
    QDialog dialog;
    auto *edit = new QLineEdit(&dialog);
    auto *graph = new TGraphCustomControl(&dialog);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(graph);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The focus starts in the line edit, so the graph can get it only through the press below.
    edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(edit->hasFocus());

    int gotFocus = 0, lostFocus = 0;
    bool focusedAtMouseDown = false;
    Qt::MouseButton button = Qt::NoButton;
    QPoint at;
    graph->OnGetFocus = [&](TGraphCustomControl *) { ++gotFocus; };
    graph->OnLostFocus = [&](TGraphCustomControl *) { ++lostFocus; };
    graph->OnMouseDown = [&](TGraphCustomControl *s, Qt::MouseButton b, Qt::KeyboardModifiers,
                             int x, int y) {
        // Read inside the handler, because the order matters: code that reacts to a press may rely
        // on the control having the focus already.
        focusedAtMouseDown = s->hasFocus();
        button = b;
        at = QPoint(x, y);
    };
    // The right button is used to show that taking the focus is not tied to the left one.
    Press(graph, QPoint(7, 9), Qt::RightButton);
    Release(graph, QPoint(7, 9), Qt::RightButton);
    EXPECT_TRUE(focusedAtMouseDown);
    EXPECT_EQ(button, Qt::RightButton);
    EXPECT_EQ(at, QPoint(7, 9));
    EXPECT_EQ(gotFocus, 1);

    std::vector<int> keys;
    // The key arrives by reference, as does the character in OnKeyPress; these handlers only
    // record it.
    graph->OnKeyDown = [&](TGraphCustomControl *, int &key, Qt::KeyboardModifiers) {
        keys.push_back(key);
    };
    QString typed;
    graph->OnKeyPress = [&](TGraphCustomControl *, QChar &ch) { typed += ch; };
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(graph, k);
    QTest::keyClick(graph, Qt::Key_A);
    // All five keys reach OnKeyDown, but only A carries text, so OnKeyPress adds a single "a".
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                                      Qt::Key_A}));
    EXPECT_EQ(typed, "a");
    EXPECT_TRUE(graph->hasFocus()) << "arrow keys must not move the focus";

    // Esc still reaches the dialog.
    QTest::keyClick(graph, Qt::Key_Escape);
    // The control reports Esc to its handler and still lets the dialog have it, which closes the
    // dialog and so takes the focus from the graph.
    EXPECT_EQ(keys.back(), int(Qt::Key_Escape));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(lostFocus, 1);
}

TEST_F(GraphControlTest, DoubleClickIsAPressAndClickPrecedesMouseUp)
{
    QWidget parent;
    auto *graph = new TGraphCustomControl(&parent);
    auto *other = new QLineEdit(&parent);
    // Moved below the graph, which is 105 pixels high, so that the two do not overlap.
    other->move(0, 120);
    parent.show();
    parent.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    std::vector<std::string> log;
    auto at = [](const char *what, int x, int y) {
        return std::string(what) + " " + std::to_string(x) + "," + std::to_string(y);
    };
    graph->OnMouseDown = [&](TGraphCustomControl *s, Qt::MouseButton b, Qt::KeyboardModifiers,
                             int x, int y) {
        // A press that arrives before the control has the focus would be logged with " unfocused"
        // and break the comparison at the end.
        log.push_back(at(b == Qt::LeftButton ? "down" : "rdown", x, y) +
                      (s->hasFocus() ? "" : " unfocused"));
    };
    graph->OnMouseUp = [&](TGraphCustomControl *, Qt::MouseButton, Qt::KeyboardModifiers, int x,
                           int y) { log.push_back(at("up", x, y)); };
    graph->OnClick = [&](TGraphCustomControl *) { log.push_back("click"); };
    graph->OnDblClick = [&](TGraphCustomControl *) { log.push_back("dbl"); };

    Press(graph, QPoint(10, 10));
    Release(graph, QPoint(10, 10));
    // Taking the focus away between the two presses forces the double click to win it back by
    // itself.
    other->setFocus();
    // The second press of a double click moves a cursor like any press does.
    Mouse(graph, QEvent::MouseButtonDblClick, QPoint(30, 40), Qt::LeftButton, Qt::LeftButton);
    Release(graph, QPoint(30, 40));
    Mouse(graph, QEvent::MouseButtonDblClick, QPoint(5, 6), Qt::RightButton, Qt::RightButton);
    Release(graph, QPoint(5, 6), Qt::RightButton);
    // The first click logs down, click, up. The second press logs dbl and then down at its own
    // position, with no further click on release. A right double click is a plain rdown and up,
    // without dbl or click.
    EXPECT_EQ(log, (std::vector<std::string>{"down 10,10", "click", "up 10,10", "dbl", "down 30,40",
                                             "up 30,40", "rdown 5,6", "up 5,6"}));
}

TEST_F(GraphControlTest, PointerMovesWithoutAButtonReachOnMouseMove)
{
    // Graph windows show hints for the point under a hovering pointer, so a
    // move with no button held must reach the handler like a drag does.
    QWidget parent;
    auto *graph = new TGraphCustomControl(&parent);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    std::vector<QPoint> moves;
    graph->OnMouseMove = [&](TGraphCustomControl *, Qt::KeyboardModifiers, int x, int y) {
        moves.push_back(QPoint(x, y));
    };
    // Qt passes on a move with no button held only if the widget has mouse tracking switched on,
    // so the control has to enable it.
    Move(graph, QPoint(20, 30), Qt::NoButton);
    Move(graph, QPoint(21, 31), Qt::LeftButton);
    EXPECT_EQ(moves, (std::vector<QPoint>{QPoint(20, 30), QPoint(21, 31)}));
}

TEST_F(GraphControlTest, PopupMenuLeavesTheFocusWhereItIs)
{
    // A context menu over a graph does not take the focus from it: no
    // OnLostFocus/OnGetFocus pair, so a keyboard cursor is not hidden and
    // shown again around every menu.
    QWidget parent;
    auto *graph = new TGraphCustomControl(&parent);
    parent.show();
    parent.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    graph->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(graph->hasFocus());
    int got = 0, lost = 0;
    // Attached after the graph has the focus, so both counts start from a settled state.
    graph->OnGetFocus = [&](TGraphCustomControl *) { ++got; };
    graph->OnLostFocus = [&](TGraphCustomControl *) { ++lost; };

    QMenu menu;
    menu.addAction("Удалить текущую");
    // popup() returns at once, unlike exec(), so the test can look at the graph while the menu
    // opens and closes. Qt sends the focus widget a focus-out event with a popup reason here,
    // which the control must not report.
    menu.popup(graph->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QCoreApplication::processEvents();
    menu.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(graph->hasFocus());

    // A real focus change still reports.
    auto *edit = new QLineEdit(&parent);
    // A child added to a parent that is already visible stays hidden until shown, and a hidden
    // widget cannot take the focus.
    edit->show();
    edit->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(lost, 1);
}
