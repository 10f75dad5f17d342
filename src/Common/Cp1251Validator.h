#pragma once
// Text fields whose text reaches a file: what the stored format cannot hold
// (TypedText) is refused as it is typed or pasted, with a box that says
// why, rather than turned into '?' or split into two records when stored.
#include "TypedText.h"

#include <QPlainTextEdit>
#include <QValidator>

class QLineEdit;

// Refuses an edit that brings in a character the field's store cannot hold
// or, the field being one line, a control character. Characters the text
// already held when it was set stay (a card written elsewhere is shown as
// stored); only new ones are refused.
class TTypedTextValidator : public QValidator
{
    Q_OBJECT
public:
    TTypedTextValidator(TypedText::TStore store, QObject *parent);
    State validate(QString &input, int &pos) const override;
    void SetStore(TypedText::TStore store) { Store = store; }
    // The text the field now shows: what it holds is not refused again.
    void SetShown(const QString &text);
    // The characters the last refused edit brought in, once: the field
    // reports one edit as rejected more than once (a paste longer than the
    // field is cut, then refused), and the user is told once.
    QString TakeRefused();

private:
    TypedText::TStore Store;
    QString Held;
    mutable QString Refused;
};

// Gives `edit` the validator of `store` and the box that tells a refusal.
void GuardTypedText(QLineEdit *edit, TypedText::TStore store);

// A memo (the conclusion) whose text is kept in `Store`: typed or pasted
// text it cannot hold is refused whole, with the box.
class TTextMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TTextMemo(QWidget *parent = nullptr) : QPlainTextEdit(parent) {}
    void SetStore(TypedText::TStore store) { Store = store; }
    TypedText::TStore GetStore() const { return Store; }
    // A mail's text goes as 8-bit MIME text, which may not carry a NUL.
    void SetRefusesNul(bool refuses) { RefusesNul = refuses; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    bool Takes(const QString &text);
    TypedText::TStore Store = TypedText::TStore::Unicode;
    bool RefusesNul = false;
};
