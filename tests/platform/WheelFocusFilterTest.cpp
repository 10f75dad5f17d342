// The wheel over combo boxes, spin boxes and date/time edits: only the field
// with the keyboard focus turns; over any other the page under it scrolls.
#include "TestApp.h"
#include "WaitFor.h"
#include "WheelNotch.h"

#include "platform/WheelFocusFilter.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// A page taller than its window, with one field of each kind between
// spacers, as the wizard's and the dialogs' scrolled pages are.
struct ScrolledPage {
    QApplication *app = TestApp::EnsureApp();
    std::unique_ptr<QScrollArea> area = std::make_unique<QScrollArea>();
    QComboBox *combo = new QComboBox;
    QSpinBox *spin = new QSpinBox;
    QDateTimeEdit *time = new QDateTimeEdit;

    ScrolledPage()
    {
        auto *column = new QWidget;
        auto *v = new QVBoxLayout(column);
        combo->addItems({"Взрослый", "Детский", "Неонатальный"});
        spin->setRange(0, 999);
        spin->setValue(50);
        time->setDisplayFormat("HH:mm");
        time->setTime(QTime(7, 0));
        for (QWidget *w : std::initializer_list<QWidget *>{combo, spin, time}) {
            v->addSpacing(150);
            v->addWidget(w);
        }
        v->addSpacing(600);
        area->setWidget(column);
        area->setWidgetResizable(true);
        area->resize(300, 200);
        area->show();
        area->activateWindow();
    }
    int Scrolled() const { return area->verticalScrollBar()->value(); }
};

struct FieldCase {
    const char *name;
    std::function<QWidget *(ScrolledPage &)> field;
    std::function<std::string(ScrolledPage &)> value; // as shown
};

const FieldCase kFields[] = {
    {"combo box", [](ScrolledPage &p) { return p.combo; }, [](ScrolledPage &p) { return p.combo->currentText().toStdString(); }},
    {"spin box", [](ScrolledPage &p) { return p.spin; }, [](ScrolledPage &p) { return p.spin->text().toStdString(); }},
    {"time edit", [](ScrolledPage &p) { return p.time; }, [](ScrolledPage &p) { return p.time->text().toStdString(); }},
    // What lies under the pointer over a spin box is its line edit.
    {"spin box's text", [](ScrolledPage &p) { return p.spin->findChild<QLineEdit *>(); },
     [](ScrolledPage &p) { return p.spin->text().toStdString(); }},
};

} // namespace

TEST(WheelFocusFilter, ProgramAndTestsInstallItOnce)
{
    QApplication *app = TestApp::EnsureApp();
    ASSERT_TRUE(TWheelFocusFilter::IsInstalled(*app));
    TWheelFocusFilter::Install(*app);
    EXPECT_EQ(app->findChildren<TWheelFocusFilter *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(WheelFocusFilter, UnfocusedFieldKeepsItsValueAndThePageScrolls)
{
    for (const FieldCase &c : kFields) {
        SCOPED_TRACE(c.name);
        ScrolledPage page;
        QWidget *field = c.field(page);
        ASSERT_NE(field, nullptr);
        ASSERT_FALSE(field->hasFocus());
        const std::string before = c.value(page);
        EXPECT_TRUE(TestWheel::Notch(field, -1));
        EXPECT_EQ(c.value(page), before);
        EXPECT_GT(page.Scrolled(), 0);
        // The wheel gave it no focus either: a second notch scrolls on.
        const int once = page.Scrolled();
        TestWheel::Notch(field, -1);
        EXPECT_EQ(c.value(page), before);
        EXPECT_GT(page.Scrolled(), once);
    }
}

TEST(WheelFocusFilter, FocusedFieldTurnsAndThePageStays)
{
    // The line edit of a spin box is reached through the box itself.
    for (const FieldCase &c : std::vector<FieldCase>(std::begin(kFields), std::end(kFields) - 1)) {
        SCOPED_TRACE(c.name);
        ScrolledPage page;
        QWidget *field = c.field(page);
        field->setFocus();
        ASSERT_TRUE(TestWait::WaitFor([&] { return field->hasFocus(); }));
        const int scrolled = page.Scrolled();
        const std::string before = c.value(page);
        TestWheel::Notch(field, -1);
        EXPECT_NE(c.value(page), before);
        EXPECT_EQ(page.Scrolled(), scrolled);
    }
}

TEST(WheelFocusFilter, FieldsTakeTheFocusByClickAndTabOnly)
{
    ScrolledPage page;
    EXPECT_EQ(page.combo->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(page.spin->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(page.time->focusPolicy(), Qt::StrongFocus);
}
