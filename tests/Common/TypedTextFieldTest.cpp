// A one-line field whose text goes to a line-based or single-byte store:
// what it cannot hold is refused as pasted, with one box for one paste.
#include "Common/AppMessageBox.h"
#include "Common/Cp1251Validator.h"
#include "TestApp.h"
#include "WaitFor.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

// A pasted text of several lines, longer than the field takes: the field
// reports the paste rejected twice (cut to its length, then refused), and the
// user is told once, each time; a paste it takes is told nothing.
TEST(TypedTextField, OnePasteOfSeveralLinesGivesOneBox)
{
    TestApp::EnsureApp();
    QStringList boxes;
    const AppMessageBox::THook old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    QLineEdit name;
    name.setMaxLength(128);
    GuardTypedText(&name, TypedText::TStore::Cp1251);
    name.show();
    name.setText(QStringLiteral("Иванов"));
    const QString line = QString(60, QLatin1Char('x'));
    struct TCase {
        QString Pasted;
        int Boxes;
        QString Text;
    };
    const QString lines = line + QLatin1Char('\n') + line + QLatin1Char('\n') + line;
    for (const TCase &c : {TCase{lines, 1, QStringLiteral("Иванов")}, TCase{lines, 1, QStringLiteral("Иванов")},
                           TCase{lines, 1, QStringLiteral("Иванов")}, TCase{QStringLiteral("Ω"), 1, QStringLiteral("Иванов")},
                           TCase{QStringLiteral(" Иван"), 0, QStringLiteral("Иванов Иван")}}) {
        boxes.clear();
        QApplication::clipboard()->setText(c.Pasted);
        name.end(false);
        QTest::keyClick(&name, Qt::Key_V, Qt::ControlModifier);
        if (c.Boxes > 0) {
            EXPECT_TRUE(TestWait::WaitFor([&] { return !boxes.isEmpty(); }));
        }
        // Both reports of the paste were queued by the key: all of them are
        // handled now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.size(), c.Boxes) << boxes.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(name.text(), c.Text);
    }
    AppMessageBox::SetHook(old);
}

// What a key types into a memo is judged as the memo would insert it: the
// keys that edit or move carry a control character (Backspace U+0008,
// Escape U+001B, Ctrl+letters) and insert nothing, so they are never
// refused; a letter typed with AltGr (Ctrl+Alt) is inserted, so it is judged.
TEST(TypedTextField, MemoJudgesWhatAKeyInserts)
{
    TestApp::EnsureApp();
    QStringList boxes;
    const AppMessageBox::THook old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    TTextMemo memo;
    memo.SetStore(TypedText::TStore::Cp1251);
    memo.show();
    const struct {
        const char *Name;
        Qt::Key Key;
        QString Text;
        Qt::KeyboardModifiers Mods;
        bool Inserts;
    } keys[] = {
        {"letter", Qt::Key_unknown, QStringLiteral("ж"), Qt::NoModifier, true},
        {"Backspace", Qt::Key_Backspace, QStringLiteral("\b"), Qt::NoModifier, false},
        {"Shift+Backspace", Qt::Key_Backspace, QStringLiteral("\b"), Qt::ShiftModifier, false},
        {"Escape", Qt::Key_Escape, QStringLiteral("\x1b"), Qt::NoModifier, false},
        {"Return", Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier, false},
        {"Ctrl+A", Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier, false},
        {"Ctrl+Shift+Z", Qt::Key_Z, QStringLiteral("\x1a"), Qt::ControlModifier | Qt::ShiftModifier, false},
        {"AltGr letter", Qt::Key_unknown, QStringLiteral("Ә"), Qt::ControlModifier | Qt::AltModifier, true},
        {"tab", Qt::Key_Tab, QStringLiteral("\t"), Qt::NoModifier, true},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.Name);
        QKeyEvent press(QEvent::KeyPress, k.Key, k.Mods, k.Text);
        EXPECT_EQ(TTextMemo::KeyInsertsText(press), k.Inserts);
    }
    // The AltGr letter outside the code page, typed: refused with the box.
    memo.setPlainText(QStringLiteral("abc"));
    QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, QStringLiteral("Ә"), Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(TestWait::WaitFor([&] { return !boxes.isEmpty(); }));
    EXPECT_EQ(boxes, QStringList{TypedText::RefusedText(QStringLiteral("Ә"))});
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("abc"));
    AppMessageBox::SetHook(old);
}
