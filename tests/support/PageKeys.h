#pragma once
// Ctrl+Tab (or Ctrl+Shift+Tab when `back`) pressed on the control that has the
// keyboard focus, as the window system delivers it.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace TestKeys {

inline void CtrlTab(bool back = false)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    if (back)
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    else
        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
}

} // namespace TestKeys
