// Twin spin edits: one value shown in two places, lit together while either
// has the focus.
#include "Common/TwinEditUnit.h"

#include "TestApp.h"

#include <QApplication>
#include <QFocusEvent>
#include <QSignalSpy>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

TEST(TwinEdits, EitherEditMirrorsTheOtherOnceWithoutEcho)
{
    TestApp::EnsureApp();
    QWidget parent;
    // The parent owns both edits. The twins object is declared after it and so is destroyed first,
    // while the edits still exist.
    auto *a = new QSpinBox(&parent);
    auto *b = new QSpinBox(&parent);
    // A spin box goes only up to 99 by default and would cut the 140 below.
    a->setRange(0, 300);
    b->setRange(0, 300);
    TTwinEdits twins(a, b, &parent);
    QSignalSpy aChanged(a, &QSpinBox::valueChanged);
    QSignalSpy bChanged(b, &QSpinBox::valueChanged);

    a->setValue(140);
    EXPECT_EQ(b->value(), 140);
    EXPECT_EQ(aChanged.count(), 1); // the copy back found the value already there
    EXPECT_EQ(bChanged.count(), 1);

    // The same the other way round; the spies keep counting, so one more signal from each edit
    // makes 2.
    b->setValue(95);
    EXPECT_EQ(a->value(), 95);
    EXPECT_EQ(aChanged.count(), 2);
    EXPECT_EQ(bChanged.count(), 2);
}

TEST(TwinEdits, FocusOnEitherLightsBothAndLeavingRestoresThem)
{
    TestApp::EnsureApp();
    QWidget parent;
    auto *a = new QSpinBox(&parent);
    auto *b = new QSpinBox(&parent);
    TTwinEdits twins(a, b, &parent);
    const QColor normal = a->palette().color(QPalette::Base);
    // If the normal colour were already the lit one, the checks below could not tell lit from
    // restored.
    ASSERT_NE(normal, QColor(0xC0, 0xFF, 0xC0));

    for (QSpinBox *focused : {a, b}) {
        QFocusEvent in(QEvent::FocusIn);
        // Sent directly, as the edits are never shown and could not take real focus.
        QApplication::sendEvent(focused, &in);
        EXPECT_EQ(a->palette().color(QPalette::Base), QColor(0xC0, 0xFF, 0xC0));
        EXPECT_EQ(b->palette().color(QPalette::Base), QColor(0xC0, 0xFF, 0xC0));
        QFocusEvent out(QEvent::FocusOut);
        // Both must be back to normal here, since the pass for the second edit starts from this
        // state.
        QApplication::sendEvent(focused, &out);
        EXPECT_EQ(a->palette().color(QPalette::Base), normal);
        EXPECT_EQ(b->palette().color(QPalette::Base), normal);
    }
}
