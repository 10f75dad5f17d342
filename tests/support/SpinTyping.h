#pragma once
// Types a whole entry into a spin edit as a user does: focus, select all,
// the keys, Enter. Returns the value the edit then holds.
#include <QSpinBox>
#include <QTest>

inline int TypeIntoSpin(QSpinBox *edit, const char *text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
    QTest::keyClick(edit, Qt::Key_Return);
    return edit->value();
}
