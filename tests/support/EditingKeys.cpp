/*
 * Checks text fields that guard what their store can hold, by sending them Qt key, clipboard and
 * input-method events. CheckedFields picks the candidates, and Drive takes one through its stages
 * in a fixed order: editing steps, Tab, refusals, Escape. The text the editing steps leave is what
 * the later stages expect to find unchanged. The caller's `boxes` list is emptied after each
 * editing step and before each refusal, so that a box counts against the step that raised it.
 * Drive and TypeWhole both call Reveal before they take the focus, since keys are meant for a
 * shown, active window.
 */
#include "EditingKeys.h"

#include "WaitFor.h"

#include "Common/Cp1251Validator.h"
#include "Common/TypedText.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace EditingKeys {

namespace {

// Null for a memo, for a line without a validator and for one with a validator of another kind;
// CheckedFields relies on this to leave such lines out. The cast drops the const that
// QLineEdit::validator() adds.
TTypedTextValidator *CheckOf(QWidget *field)
{
    auto *line = qobject_cast<QLineEdit *>(field);
    return line ? qobject_cast<TTypedTextValidator *>(const_cast<QValidator *>(line->validator())) : nullptr;
}

QString TextOf(QWidget *field)
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(field))
        return memo->toPlainText();
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return line->text();
    return QString();
}

void Key(QWidget *w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(w, key, mods);
}

// The key as a keyboard types it: its text, no key code Qt knows.
void TypeText(QWidget *w, const QString &text)
{
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

void Sequence(QWidget *w, QKeySequence::StandardKey standard)
{
    // Takes the first key of the platform's first binding, so undo, redo and paste follow the
    // platform's own shortcuts.
    const QKeyCombination k = QKeySequence::keyBindings(standard).value(0)[0];
    QTest::keyClick(w, k.key(), k.keyboardModifiers());
}

QString Shown(const QString &s)
{
    // Line breaks and tabs are written out as \n and \t, so that a failed comparison shows them on
    // one line.
    QString out = s;
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return out;
}

// What the field's store cannot hold, as the keyboard, the clipboard or an
// input method may bring it; empty for a field that holds everything.
QString BadFor(QWidget *field)
{
    TypedText::TStore store = TypedText::TStore::Unicode;
    if (auto *memo = qobject_cast<TTextMemo *>(field))
        store = memo->GetStore();
    else if (TTypedTextValidator *check = CheckOf(field))
        store = check->GetStore();
    switch (store) {
    case TypedText::TStore::Unicode: return QString();
    // U+FFFE is a noncharacter that XML 1.0 does not allow in a document.
    case TypedText::TStore::Xml10: return QString(QChar(0xFFFE));
    // The Cyrillic schwa is a letter, so it can be typed, but Windows-1251 has no place for it.
    default: return QStringLiteral("Ә");
    }
}

} // namespace

QList<QWidget *> CheckedFields(QWidget *window)
{
    // Memos come first, then lines. Disabled and read-only fields are left out, because Drive
    // could not edit them.
    QList<QWidget *> fields;
    for (TTextMemo *memo : window->findChildren<TTextMemo *>())
        if (memo->isEnabled() && !memo->isReadOnly())
            fields << memo;
    for (QLineEdit *line : window->findChildren<QLineEdit *>())
        if (CheckOf(line) && line->isEnabled() && !line->isReadOnly())
            fields << line;
    return fields;
}

void Reveal(QWidget *field)
{
    // Climbs from the field to its window and opens whatever hides it on the way, so nested pages
    // and tabs are handled level by level.
    for (QWidget *w = field; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        if (auto *stack = qobject_cast<QStackedWidget *>(parent)) {
            // A tab widget keeps its pages in a stack of its own. The page is chosen through the
            // tab widget, because switching the inner stack directly would leave the tab bar on
            // the old tab.
            if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
                tabs->setCurrentWidget(w);
            else
                stack->setCurrentWidget(w);
        } else if (parent && !w->isVisibleTo(parent)) {
            w->show();
        }
    }
    QWidget *window = field->window();
    window->show();
    window->activateWindow();
    // A window that does not become active is reported, but the caller goes on.
    EXPECT_TRUE(TestWait::WaitFor([window] { return QApplication::activeWindow() == window; }));
}

void Drive(QWidget *field, QStringList &boxes)
{
    auto *memo = qobject_cast<QPlainTextEdit *>(field);
    auto *line = qobject_cast<QLineEdit *>(field);
    // A failed ASSERT leaves Drive only; the test that called it runs on unless it checks for the
    // failure.
    ASSERT_TRUE(memo || line);
    // The plain field of the same kind, as the platform makes it.
    QPlainTextEdit plainMemo;
    plainMemo.setTabChangesFocus(true);
    QLineEdit plainLine;
    QWidget *plain = memo ? static_cast<QWidget *>(&plainMemo) : &plainLine;
    if (memo) {
        // Setting the text also clears the undo history, here and for the line below, so undo
        // starts as empty as in the new plain field.
        memo->setPlainText(QString());
    } else {
        line->setText(QString());
    }

    Reveal(field);
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(TestWait::WaitFor([field] { return field->hasFocus() || field->window()->focusWidget() == field; }));
    // The widget that takes the keys (an edit inside a combo box passes
    // the focus to its box).
    QWidget *keys = QApplication::focusWidget();
    ASSERT_NE(keys, nullptr);

    using TDo = std::function<void(QWidget *)>;
    // The steps build on each other's text and cursor, so their order matters. Memo and Line tell
    // which kind of field a step is for: Return and Up need a field with several lines.
    const struct {
        const char *Name;
        TDo Do;
        bool Memo = true, Line = true;
    } steps[] = {
        {"typing", [](QWidget *w) { QTest::keyClicks(w, QStringLiteral(" abc def")); }},
        {"a letter of the code page", [](QWidget *w) { TypeText(w, QStringLiteral("ж")); }},
        {"Backspace", [](QWidget *w) { Key(w, Qt::Key_Backspace); }},
        {"Shift+Backspace", [](QWidget *w) { Key(w, Qt::Key_Backspace, Qt::ShiftModifier); }},
        {"Home, Delete", [](QWidget *w) { Key(w, Qt::Key_Home); Key(w, Qt::Key_Delete); }},
        {"End, Left, Left, Backspace",
         [](QWidget *w) {
             // From "abc de" the cursor goes to just before "d", so Backspace takes the space and
             // leaves "abcde": an edit inside the text, not at its end.
             Key(w, Qt::Key_End);
             Key(w, Qt::Key_Left);
             Key(w, Qt::Key_Left);
             Key(w, Qt::Key_Backspace);
         }},
        {"Right, typing", [](QWidget *w) { Key(w, Qt::Key_Right); QTest::keyClicks(w, QStringLiteral("x")); }},
        {"Return, typing", [](QWidget *w) { Key(w, Qt::Key_Return); QTest::keyClicks(w, QStringLiteral("e")); },
         true, false},
        {"Up, typing, Down",
         [](QWidget *w) {
             Key(w, Qt::Key_Up);
             QTest::keyClicks(w, QStringLiteral("u"));
             Key(w, Qt::Key_Down);
         },
         true, false},
        {"undo", [](QWidget *w) { Sequence(w, QKeySequence::Undo); }},
        {"undo", [](QWidget *w) { Sequence(w, QKeySequence::Undo); }},
        {"redo", [](QWidget *w) { Sequence(w, QKeySequence::Redo); }},
        {"Ctrl+Y", [](QWidget *w) { Key(w, Qt::Key_Y, Qt::ControlModifier); }},
        {"select all, typing",
         [](QWidget *w) {
             Key(w, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(w, QStringLiteral("z"));
         }},
        {"undo", [](QWidget *w) { Sequence(w, QKeySequence::Undo); }},
    };
    for (const auto &s : steps) {
        if (!(memo ? s.Memo : s.Line))
            continue;
        SCOPED_TRACE(s.Name);
        s.Do(keys);
        // The plain field is never shown or focused; the events are sent straight to it.
        s.Do(plain);
        // Lets queued work, such as a box raised late, happen before the comparison, so it is put
        // down to this step.
        QCoreApplication::processEvents();
        EXPECT_EQ(Shown(TextOf(field)).toStdString(), Shown(TextOf(plain)).toStdString());
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        boxes.clear();
    }
    const QString edited = TextOf(field);

    // Tab passes the focus on and Shift+Tab brings it back; no tab is
    // typed, even where no other field takes the focus.
    {
        SCOPED_TRACE("Tab, Shift+Tab");
        bool others = false;
        // Looks for another visible, enabled field that Tab can reach. The field's own ancestors
        // and children do not count, since a combo box and its edit are one stop. Without another
        // field the focus may stay where it is, so only its return is checked.
        for (QWidget *w : field->window()->findChildren<QWidget *>())
            others = others
                     || (w != keys && w != field && !field->isAncestorOf(w) && !w->isAncestorOf(field)
                         && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus);
        Key(keys, Qt::Key_Tab);
        if (others) {
            EXPECT_NE(QApplication::focusWidget(), keys);
        }
        // Shift+Tab goes to the widget that has the focus now, as from a keyboard, and must lead
        // back to the first one.
        if (QWidget *next = QApplication::focusWidget())
            Key(next, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), keys);
        EXPECT_EQ(TextOf(field), edited);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    }

    // What the store cannot hold is refused however it comes, with one box.
    const QString bad = BadFor(field);
    if (!bad.isEmpty()) {
        // The wording is taken from the same function the program's check offers, so the box is
        // compared whole with the text for this character.
        const QString refused = TypedText::RefusedText(bad);
        const struct {
            const char *Name;
            std::function<void()> Do;
        } ways[] = {
            {"pasted",
             [&] {
                 // The good letters around the bad one show that the paste is refused as a whole:
                 // were only the bad character dropped, "xy" would be added to the text.
                 QApplication::clipboard()->setText(QStringLiteral("x") + bad + QStringLiteral("y"));
                 Sequence(keys, QKeySequence::Paste);
             }},
            {"committed by an input method",
             [&] {
                 QInputMethodEvent commit;
                 commit.setCommitString(QStringLiteral("x") + bad);
                 QApplication::sendEvent(keys, &commit);
             }},
            {"typed", [&] { TypeText(keys, bad); }},
        };
        for (const auto &w : ways) {
            // No key types a noncharacter.
            if (bad.at(0).isNonCharacter() && std::string(w.Name) == "typed")
                continue;
            SCOPED_TRACE(w.Name);
            boxes.clear();
            w.Do();
            // The box may come after the event has returned, so it is waited for. The posted
            // events are then run, so that a second box would also be in the list when exactly one
            // is expected.
            EXPECT_TRUE(TestWait::WaitFor([&] { return !boxes.isEmpty(); }));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(boxes, QStringList{refused});
            EXPECT_EQ(TextOf(field), edited);
        }
        boxes.clear();
    }

    // Escape edits nothing; in a dialog it cancels the dialog.
    {
        SCOPED_TRACE("Escape");
        // Null when the field's window is not a dialog; then only the text and the boxes are
        // checked.
        auto *dialog = qobject_cast<QDialog *>(field->window());
        Key(keys, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(TextOf(field), edited);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        if (dialog && memo) {
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
        }
        boxes.clear();
    }
}

// Replaces the whole text as a user would. The focus must have arrived before Ctrl+A, or the test
// stops here.
void TypeWhole(QDateTimeEdit *edit, const QString &keys)
{
    Reveal(edit);
    edit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(TestWait::WaitFor([edit] { return edit->hasFocus(); }));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, keys);
    // Leaving the field makes the edit take the typed text as its value; the events run afterwards
    // let whatever that sets off finish before the caller looks.
    QTest::keyClick(edit, Qt::Key_Tab);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace EditingKeys
