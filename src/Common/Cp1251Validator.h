#pragma once
// Text fields whose text reaches a file: what the stored format cannot hold
// (TypedText) is refused as it is typed or pasted, with a box that says
// why, rather than turned into '?' or split into two records when stored.
#include "TypedText.h"

#include <QPlainTextEdit>
#include <QValidator>

class QLineEdit;

// Refuses an edit that brings in a character the field's store cannot hold
// or, the field being one line, a control character. What the edit brings
// is judged, whatever the text held before: a card written elsewhere is
// shown as stored (a text the program sets is never refused), and a
// character it held is not refused again where it stays, but nothing new
// comes in because the stored text had something of its kind.
class TTypedTextValidator : public QValidator
{
    Q_OBJECT
public:
    TTypedTextValidator(TypedText::TStore store, QLineEdit *field);
    State validate(QString &input, int &pos) const override;
    void SetStore(TypedText::TStore store) { Store = store; }
    TypedText::TStore GetStore() const { return Store; }
    // The field's text changed: `edited` when by the user (typing, pasting,
    // undoing), else set by the program.
    void Shown(const QString &text, bool edited);
    // The characters the last refused edit brought in, once: the field
    // reports one edit as rejected more than once (a paste longer than the
    // field is cut, then refused), and the user is told once.
    QList<char32_t> TakeRefused();

private:
    QLineEdit *Field;
    TypedText::TStore Store;
    QString Previous;       // the text before the edit under judgement
    QStringList SinceSet;   // every text shown since the program set one: undo and redo go back to them
    mutable QList<char32_t> Refused;
};

// Gives `edit` the validator of `store` and the box that tells a refusal.
void GuardTypedText(QLineEdit *edit, TypedText::TStore store);

// The text a memo's store keeps: what the memo shows (TypedText::MemoStoredText).
QString MemoText(const QPlainTextEdit &memo);

// A memo (the conclusion) whose text is kept in `Store`: typed or pasted
// text it cannot hold, or that the memo itself would not give back as typed
// (TypedText::MemoRefused), is refused whole, with the box. Keys that edit or move
// (Backspace, Delete, Escape, Enter, the arrows, undo) work as in any memo,
// and Tab moves the focus on.
class TTextMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TTextMemo(QWidget *parent = nullptr);
    void SetStore(TypedText::TStore store) { Store = store; }
    TypedText::TStore GetStore() const { return Store; }
    // A memo's text may not carry a NUL, whatever its store: the card's
    // texts and MIME text hold none, and their readers end the text there.
    void SetRefusesNul(bool refuses) { RefusesNul = refuses; }
    // Whether the memo would insert the key's text (a printable character,
    // a tab), as against a key that edits, moves or is a shortcut.
    static bool KeyInsertsText(const QKeyEvent &event);
    // Whether the key's text is only characters no text holds (a
    // noncharacter, half a surrogate pair), which the memo would not insert
    // and must refuse with the box.
    static bool KeyTypesNoCharacter(const QKeyEvent &event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    bool Takes(const QString &text);
    TypedText::TStore Store = TypedText::TStore::Unicode;
    bool RefusesNul = true;
};
