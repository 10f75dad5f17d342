#include "Cp1251Validator.h"

#include "AppMessageBox.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Told once the edit is over: a box opened from inside the field's own key
// or paste handling would run under it.
// `owed` (when given) may be cleared before then.
void TellRefused(QWidget *field, const QString &refused, const std::shared_ptr<const bool> &owed = {})
{
    // An input box may be gone by then; the box is still owed.
    const QPointer<QWidget> window(field->window());
    QMetaObject::invokeMethod(
        qApp,
        [window, refused, owed] {
            if (owed && !*owed)
                return;
            AppMessageBox::Show(window, TypedText::RefusedText(refused), QStringLiteral("Ошибка"),
                                AppMessageBox::IconWarning);
        },
        Qt::QueuedConnection);
}

bool HoldsAll(const QString &text, const QString &chars)
{
    const QList<uint> shown = text.toUcs4();
    const QList<uint> wanted = chars.toUcs4();
    return std::all_of(wanted.begin(), wanted.end(), [&](uint c) { return shown.contains(c); });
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
    // A text the program sets (a card's stored name) is rejected as well, but
    // kept and shown as it is: it changes the field's text right after its
    // rejection, which an edit taken back never does. Only the latter is
    // told, whether or not the field is still there when the box is due.
    auto lastOwed = std::make_shared<std::shared_ptr<bool>>();
    auto lastRefused = std::make_shared<QString>();
    QObject::connect(edit, &QLineEdit::textChanged, validator, [lastOwed, lastRefused](const QString &text) {
        if (*lastOwed && HoldsAll(text, *lastRefused))
            **lastOwed = false;
    });
    QObject::connect(edit, &QLineEdit::inputRejected, validator, [edit, validator, lastOwed, lastRefused] {
        const QString refused = validator->TakeRefused();
        if (refused.isEmpty())
            return;
        *lastRefused = refused;
        *lastOwed = std::make_shared<bool>(true);
        TellRefused(edit, refused, *lastOwed);
    });
}

bool TTextMemo::Takes(const QString &text)
{
    QString refused = TypedText::Refused(text, Store, false);
    if (RefusesNul && text.contains(QChar(0)))
        refused.prepend(QChar(0));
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
