#include "Cp1251Validator.h"

#include "AppMessageBox.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Told once the edit is over: a box opened from inside the field's own key
// or paste handling would run under it.
void TellRefused(QWidget *field, const QList<char32_t> &refused)
{
    // An input box may be gone by then; the box is still owed.
    const QPointer<QWidget> window(field->window());
    QMetaObject::invokeMethod(
        qApp,
        [window, refused] {
            AppMessageBox::Show(window, TypedText::RefusedText(refused), QStringLiteral("Ошибка"),
                                AppMessageBox::IconWarning);
        },
        Qt::QueuedConnection);
}

} // namespace

TTypedTextValidator::TTypedTextValidator(TypedText::TStore store, QLineEdit *field)
    : QValidator(field), Field(field), Store(store), Previous(field->text()), SinceSet{field->text()}
{
}

QValidator::State TTypedTextValidator::validate(QString &input, int &) const
{
    Refused.clear();
    // Setting a text clears the field's undo history, to which every edit
    // adds before it is judged: a text the program sets (a card's stored
    // name) is shown as it is. Judged, it would also switch the field's
    // check off: a line edit takes back a refused edit only when the text
    // before it was accepted.
    if (!Field->isUndoAvailable() || SinceSet.contains(input))
        return Acceptable;
    const QList<char32_t> before = TypedText::CodePoints(Previous);
    const QList<char32_t> after = TypedText::CodePoints(input);
    QList<char32_t> fresh;
    for (const char32_t c : TypedText::CodePoints(TypedText::Refused(input, Store, true)))
        if (after.count(c) > before.count(c))
            fresh << c;
    if (fresh.isEmpty())
        return Acceptable;
    Refused = fresh;
    return Invalid;
}

QList<char32_t> TTypedTextValidator::TakeRefused()
{
    return std::exchange(Refused, QList<char32_t>());
}

void TTypedTextValidator::Shown(const QString &text, bool edited)
{
    Previous = text;
    if (!edited)
        SinceSet.clear();
    if (!SinceSet.contains(text))
        SinceSet << text;
}

void GuardTypedText(QLineEdit *edit, TypedText::TStore store)
{
    if (auto *guarded = qobject_cast<TTypedTextValidator *>(const_cast<QValidator *>(edit->validator()))) {
        guarded->SetStore(store);
        return;
    }
    auto *validator = new TTypedTextValidator(store, edit);
    edit->setValidator(validator);
    // A user's edit tells textEdited just before textChanged; a text the
    // program sets tells textChanged alone.
    auto edited = std::make_shared<bool>(false);
    QObject::connect(edit, &QLineEdit::textEdited, validator, [edited] { *edited = true; });
    QObject::connect(edit, &QLineEdit::textChanged, validator, [validator, edited](const QString &text) {
        validator->Shown(text, std::exchange(*edited, false));
    });
    QObject::connect(edit, &QLineEdit::inputRejected, validator, [edit, validator] {
        const QList<char32_t> refused = validator->TakeRefused();
        if (!refused.isEmpty())
            TellRefused(edit, refused);
    });
}

bool TTextMemo::Takes(const QString &text)
{
    QList<char32_t> refused = TypedText::MemoRefused(text, Store);
    if (RefusesNul && text.contains(QChar(0))) {
        refused.removeAll(0);
        refused.prepend(0);
    }
    if (refused.isEmpty())
        return true;
    TellRefused(this, refused);
    return false;
}

QString MemoText(const QPlainTextEdit &memo)
{
    return TypedText::MemoStoredText(memo.document()->toRawText());
}

TTextMemo::TTextMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    // A memo among other fields passes the focus on with Tab, as the
    // platform's memo does unless told to take tabs.
    setTabChangesFocus(true);
}

bool TTextMemo::KeyInsertsText(const QKeyEvent &event)
{
    // The rule the memo itself follows before it inserts a key's text: keys
    // that edit or move (Backspace, Escape, Ctrl+letters) carry a control
    // character, or a letter under Ctrl, and insert nothing.
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    // Exactly these two (AltGr, Ctrl+Alt, types a letter).
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse
           || (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) || c == u'\t';
}

bool TTextMemo::KeyTypesNoCharacter(const QKeyEvent &event)
{
    // A key the memo would let pass without a word (its text is no
    // printable character), though it types something the memo cannot keep
    // at all: said as for a pasted one, rather than dropped unsaid.
    const QString text = event.text();
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (text.isEmpty() || mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    const QList<char32_t> codes = TypedText::CodePoints(text);
    return std::all_of(codes.begin(), codes.end(), [](char32_t c) {
        return QChar::isNonCharacter(c) || QChar::isSurrogate(c);
    });
}

void TTextMemo::keyPressEvent(QKeyEvent *event)
{
    // Tab comes here when no other field takes the focus (the memo alone in
    // its window): it stays a key that moves, and types nothing.
    if (tabChangesFocus() && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->ignore();
        return;
    }
    // Keys that paste come through insertFromMimeData; the text a key
    // inserts is checked here, and only that: a key that edits or moves
    // is the memo's own business.
    if ((KeyInsertsText(*event) || KeyTypesNoCharacter(*event)) && !Takes(event->text())) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TTextMemo::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && !Takes(event->commitString())) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TTextMemo::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText() && !Takes(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}
