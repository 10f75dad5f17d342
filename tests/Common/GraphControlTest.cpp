#include "GraphControlUnit.h"
#include "TestApp.h"
#include "WidgetTestUtil.h"

#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace WidgetTest;

class GraphControlTest : public ::testing::Test
{
protected:
    void SetUp() override { TestApp::EnsureApp(); }
};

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

    g.SetColor(QColor(200, 100, 50));
    EXPECT_FALSE(g.ParentColor());
    img = Render(&g);
    EXPECT_EQ(img.pixel(52, 52), qRgb(200, 100, 50));

    // The handler draws on the sender's canvas, over the erased background.
    int paints = 0;
    g.OnPaint = [&](TGraphCustomControl *sender) {
        ++paints;
        ASSERT_EQ(sender, &g);
        ASSERT_NE(sender->Canvas(), nullptr);
        sender->Canvas()->fillRect(QRect(10, 10, 5, 5), QColor(0, 255, 0));
    };
    img = Render(&g);
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(img.pixel(12, 12), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(20, 20), qRgb(200, 100, 50));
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
        focusedAtMouseDown = s->hasFocus();
        button = b;
        at = QPoint(x, y);
    };
    Press(graph, QPoint(7, 9), Qt::RightButton);
    Release(graph, QPoint(7, 9), Qt::RightButton);
    EXPECT_TRUE(focusedAtMouseDown);
    EXPECT_EQ(button, Qt::RightButton);
    EXPECT_EQ(at, QPoint(7, 9));
    EXPECT_EQ(gotFocus, 1);

    std::vector<int> keys;
    graph->OnKeyDown = [&](TGraphCustomControl *, int &key, Qt::KeyboardModifiers) {
        keys.push_back(key);
    };
    QString typed;
    graph->OnKeyPress = [&](TGraphCustomControl *, QChar &ch) { typed += ch; };
    for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(graph, k);
    QTest::keyClick(graph, Qt::Key_A);
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                                      Qt::Key_A}));
    EXPECT_EQ(typed, "a");
    EXPECT_TRUE(graph->hasFocus()) << "arrow keys must not move the focus";

    // Esc still reaches the dialog.
    QTest::keyClick(graph, Qt::Key_Escape);
    EXPECT_EQ(keys.back(), int(Qt::Key_Escape));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(lostFocus, 1);
}
