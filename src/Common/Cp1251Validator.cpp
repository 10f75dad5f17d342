#include "Cp1251Validator.h"

#include "AppMessageBox.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace {

// Told once the edit is over: a box opened from inside the field's own key
// or paste handling would run under it.
void TellRefused(QWidget *field, const QString &refused, QLineEdit *edit = nullptr)
{
    // An input box may be gone by then; the box is still owed.
    const QPointer<QWidget> window(field->window());
    const QPointer<QLineEdit> line(edit);
    QMetaObject::invokeMethod(
        qApp,
        [window, refused, line] {
            // A field's text set by the program (a card's stored name) is
            // shown as it is, not refused: only an edit that was taken back
            // is told.
            if (line) {
                const QList<uint> shown = line->text().toUcs4();
                const QList<uint> chars = refused.toUcs4();
                if (std::all_of(chars.begin(), chars.end(), [&](uint c) { return shown.contains(c); }))
                    return;
            }
            AppMessageBox::Show(window, TypedText::RefusedText(refused), QStringLiteral("Ошибка"),
                                AppMessageBox::IconWarning);
        },
        Qt::QueuedConnection);
}

} // namespace

TTypedTextValidator::TTypedTextValidator(TypedText::TStore store, QObject *parent) : QValidator(parent), Store(store)
{
}

QValidator::State TTypedTextValidator::validate(QString &input, int &) const
{
    Refused.clear();
    QString fresh;
    for (const char32_t c : TypedText::Refused(input, Store, true).toUcs4())
        if (!Held.toUcs4().contains(c))
            fresh += QString::fromUcs4(&c, 1);
    if (fresh.isEmpty())
        return Acceptable;
    Refused = fresh;
    return Invalid;
}

QString TTypedTextValidator::TakeRefused()
{
    return std::exchange(Refused, QString());
}

void TTypedTextValidator::SetShown(const QString &text)
{
    Held = TypedText::Refused(text, Store, true);
}

void GuardTypedText(QLineEdit *edit, TypedText::TStore store)
{
    if (auto *guarded = qobject_cast<TTypedTextValidator *>(const_cast<QValidator *>(edit->validator()))) {
        guarded->SetStore(store);
        guarded->SetShown(edit->text());
        return;
    }
    auto *validator = new TTypedTextValidator(store, edit);
    validator->SetShown(edit->text());
    edit->setValidator(validator);
    QObject::connect(edit, &QLineEdit::textChanged, validator, &TTypedTextValidator::SetShown);
    QObject::connect(edit, &QLineEdit::inputRejected, validator, [edit, validator] {
        const QString refused = validator->TakeRefused();
        if (!refused.isEmpty())
            TellRefused(edit, refused, edit);
    });
}

bool TTextMemo::Takes(const QString &text)
{
    const QString refused = TypedText::Refused(text, Store, false);
    if (refused.isEmpty())
        return true;
    TellRefused(this, refused);
    return false;
}

void TTextMemo::keyPressEvent(QKeyEvent *event)
{
    // Keys that paste come through insertFromMimeData; a key's own text is
    // checked here.
    if (!event->text().isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        && !Takes(event->text())) {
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
