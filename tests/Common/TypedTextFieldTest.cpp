// A one-line field whose text goes to a line-based or single-byte store:
// what it cannot hold is refused as pasted, with one box for one paste.
#include "Common/AppMessageBox.h"
#include "Common/Cp1251Validator.h"
#include "Common/MailDialogUnit.h"
#include "Common/SampleFormsUnit.h"
#include "MemoDraws.h"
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

// Every memo refuses what its store cannot keep with the same box, each
// refused character named so that it can be seen: one that draws nothing
// alone (a combining accent typed with a dead key, a zero-width joiner, a
// NUL, a form feed) by its code, so no name in the box is blank. The BP
// memos keep XML text; the ECG conclusion and the mail body code page 1251;
// every memo refuses the same control characters.
TEST(TypedTextField, MemoBoxNamesEveryRefusedCharacterVisibly)
{
    TestApp::EnsureApp();
    QStringList boxes;
    const AppMessageBox::THook old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    using TypedText::TStore;
    const QString acute(QChar(0x0301)), joiner(QChar(0x200D)), nul(QChar(0)), feed(QChar(0x0C));
    const struct {
        const char *Name;
        TStore Store;
        bool Typed; // else pasted
        QString Text;
        QString Named; // the box's line of refused characters; empty: taken
    } cases[] = {
        {"accent typed into the 1251 memo", TStore::Cp1251, true, acute, QStringLiteral("U+0301")},
        {"accent pasted into the 1251 memo", TStore::Cp1251, false, QStringLiteral("е") + acute, QStringLiteral("U+0301")},
        {"joiner typed into the 1251 memo", TStore::Cp1251, true, joiner, QStringLiteral("U+200D")},
        {"NUL pasted into the 1251 memo", TStore::Cp1251, false, QStringLiteral("a") + nul + QStringLiteral("b"),
         QStringLiteral("U+0000")},
        {"all three pasted into the 1251 memo", TStore::Cp1251, false, acute + joiner + nul + QStringLiteral("Ω"),
         QStringLiteral("U+0000  U+0301  U+200D  Ω")},
        {"NUL pasted into the XML memo", TStore::Xml10, false, QStringLiteral("a") + nul, QStringLiteral("U+0000")},
        {"form feed pasted into the XML memo", TStore::Xml10, false, feed, QStringLiteral("U+000C")},
        // The ECG conclusion and the mail body refuse the same controls.
        {"form feed pasted into the 1251 memo", TStore::Cp1251, false, QStringLiteral("a") + feed,
         QStringLiteral("U+000C")},
        {"form feed pasted into a memo of any text", TStore::Unicode, false, feed, QStringLiteral("U+000C")},
        {"tab and line feed kept by the 1251 memo", TStore::Cp1251, false, QStringLiteral("a\tb\nc"), QString()},
        {"accent and joiner kept by the XML memo", TStore::Xml10, false, QStringLiteral("е") + acute + joiner,
         QString()},
        // What 1251 cannot hold, whatever its class: a C1 control, a byte
        // order mark, a line separator (told apart from the line feed the
        // memo takes).
        {"NEL pasted into the 1251 memo", TStore::Cp1251, false, QStringLiteral("a\u0085b"), QStringLiteral("U+0085")},
        {"byte order mark pasted into the 1251 memo", TStore::Cp1251, false, QStringLiteral("a\uFEFFb"),
         QStringLiteral("U+FEFF")},
        {"line separator pasted into the 1251 memo", TStore::Cp1251, false, QStringLiteral("a\u2028b"),
         QStringLiteral("перевод строки (U+2028)")},
        {"no-break space kept by the 1251 memo", TStore::Cp1251, false, QStringLiteral("a\u00A0b"), QString()},
        {"NEL, mark and line separator kept by the XML memo", TStore::Xml10, false,
         QStringLiteral("a\u0085\uFEFF\u2028b"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TTextMemo memo;
        memo.SetStore(c.Store);
        memo.show();
        memo.setPlainText(QStringLiteral("abc"));
        memo.moveCursor(QTextCursor::End);
        boxes.clear();
        if (c.Typed) {
            QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, c.Text, Qt::NoModifier);
        } else {
            QApplication::clipboard()->setText(c.Text);
            memo.paste();
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (c.Named.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(MemoText(memo), QStringLiteral("abc") + c.Text);
            continue;
        }
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0], QStringLiteral("Введённый текст не принят: эти символы нельзя сохранить в этом поле:\n")
                                + c.Named);
        EXPECT_EQ(memo.toPlainText(), QStringLiteral("abc"));
    }
    AppMessageBox::SetHook(old);
}

// Every memo's check, whatever its store, over code points drawn from every
// plane and class, typed key by key and pasted (CESU-8 bytes among them):
// each is taken and held code point for code point, or refused with the box
// naming exactly what the memo cannot keep; the 66 noncharacters (U+FDD0 and
// U+FDD1 the memo's document would make line breaks of) and halves of
// surrogate pairs are refused by every memo.
TEST(TypedTextField, EveryMemoTakesDrawnTextWholeOrRefusesItByName)
{
    TestApp::EnsureApp();
    QStringList boxes;
    const AppMessageBox::THook old = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    using TypedText::TStore;
    const QList<MemoDraws::TDraw> draws = MemoDraws::Draws(20261218, 400);
    // The mail's body and a conclusion template's text as their windows
    // make them, and a memo of each store.
    TMailForm mail;
    TSampleEditForm sample;
    TTextMemo cp1251, xml, any;
    cp1251.SetStore(TStore::Cp1251);
    xml.SetStore(TStore::Xml10);
    const struct {
        const char *Name;
        TTextMemo *Memo;
    } memos[] = {
        {"the mail's body", qobject_cast<TTextMemo *>(mail.MemoMailBody)},
        {"a template's text", qobject_cast<TTextMemo *>(sample.Memo1)},
        {"a memo of code page 1251", &cp1251},
        {"a memo of XML", &xml},
        {"a memo of any text", &any},
    };
    for (const auto &m : memos) {
        SCOPED_TRACE(m.Name);
        ASSERT_NE(m.Memo, nullptr);
        TTextMemo &memo = *m.Memo;
        const TStore store = memo.GetStore();
        memo.window()->show();
        memo.setPlainText(QStringLiteral("Заключение"));
        int taken = 0, refused = 0;
        for (const MemoDraws::TDraw &draw : draws) {
            SCOPED_TRACE(draw.Name().toStdString());
            const MemoDraws::TExpected expected = MemoDraws::Expected(draw, store);
            const QString before = MemoText(memo);
            boxes.clear();
            MemoDraws::Enter(&memo, draw);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            for (QString &b : boxes)
                b.remove(QChar(0x200E));
            QStringList wanted = expected.Boxes;
            for (QString &b : wanted)
                b.remove(QChar(0x200E));
            EXPECT_EQ(boxes.join(QLatin1Char('|')).toStdString(), wanted.join(QLatin1Char('|')).toStdString());
            EXPECT_EQ(MemoDraws::Codes(MemoText(memo)), MemoDraws::Codes(before + expected.Added));
            (expected.Boxes.isEmpty() ? taken : refused)++;
        }
        // The draws hold both (code page 1251 takes few of them whole).
        EXPECT_GT(taken, 10);
        EXPECT_GT(refused, 50);
    }
    AppMessageBox::SetHook(old);
}
