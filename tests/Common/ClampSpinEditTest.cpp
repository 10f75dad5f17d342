// The parameter dialogs' spin edit: what a typed entry becomes, and the two
// edits of one threshold lit together.
#include "SpinTyping.h"
#include "TestApp.h"

#include "Common/ClampSpinEditUnit.h"
#include "Common/TwinEditUnit.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <limits>

// Text that is no whole number becomes the minimum, not zero: "-" within -10 to 10 gives -10, and
// "4.5" is not cut to 4. A number too large for an int still ends at the maximum, and blanks
// around a number are ignored.
TEST(ClampSpinEdit, EntryRule)
{
    const struct {
        const char *Text;
        int Min, Max, Value;
    } cases[] = {{"abc", 0, 300, 0}, {"350", 0, 300, 300}, {"135", 0, 300, 135}, {"-15", -10, 10, -10},
                 {"15", -10, 10, 10},  {"", 0, 10, 0},       {"-", -10, 10, -10},   {" 7 ", 0, 10, 7},
                 {"99999999999", 0, 300, 300}, {"4.5", 0, 10, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ClampSpinText(QString::fromLatin1(c.Text), c.Min, c.Max), c.Value) << c.Text;
}

// The edits are children of the stack widget, which deletes them at the end of the test.
// TypeIntoSpin returns the value left after the entry, already brought into range.
TEST(ClampSpinEdit, TypedEntriesEndInRange)
{
    TestApp::EnsureApp();
    QWidget parent;
    auto *edit = new TCSpinEdit(&parent, 0, 300);
    auto *correction = new TCSpinEdit(&parent, -10, 10);
    auto *free = new TCSpinEdit(&parent);
    parent.show();
    edit->setValue(120);
    EXPECT_EQ(TypeIntoSpin(edit, "abc"), 0);
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    EXPECT_EQ(TypeIntoSpin(edit, "350"), 300);
    EXPECT_EQ(TypeIntoSpin(edit, "135"), 135);
    EXPECT_EQ(TypeIntoSpin(correction, "-15"), -10);
    EXPECT_EQ(TypeIntoSpin(correction, "-5"), -5);
    // Bounds of 0 and 0 are no bounds.
    EXPECT_EQ(TypeIntoSpin(free, "-4000"), -4000);
    EXPECT_EQ(free->maximum(), std::numeric_limits<int>::max());
    // The rule on demand, for a text put there without an entry.
    edit->findChild<QLineEdit *>()->setText(QStringLiteral("xyz"));
    // Setting the inner line edit's text is no user entry, so the rule has to be called for here.
    edit->ClampSpinEdit();
    EXPECT_EQ(edit->value(), 0);
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
}

TEST(TwinEdits, MirrorAndLightInTheGivenColour)
{
    TestApp::EnsureApp();
    QWidget parent;
    auto *a = new TCSpinEdit(&parent, 0, 300);
    auto *b = new TCSpinEdit(&parent, 0, 300);
    auto *other = new TCSpinEdit(&parent, 0, 300);
    const QColor light(232, 192, 224);
    new TTwinEdits(a, b, &parent, light);
    parent.show();
    b->setValue(135);
    EXPECT_EQ(a->value(), 135);
    a->setValue(140);
    EXPECT_EQ(b->value(), 140);
    parent.activateWindow();
    // A widget gets the keyboard focus when its window is active, so the window is activated
    // before setFocus.
    QApplication::setActiveWindow(&parent);
    a->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(a->palette().color(QPalette::Base), light);
    EXPECT_EQ(b->palette().color(QPalette::Base), light);
    other->setFocus();
    QApplication::processEvents();
    // The edit b never had the focus itself. Its light must go out when its twin a loses the
    // focus.
    EXPECT_NE(b->palette().color(QPalette::Base), light);
}
