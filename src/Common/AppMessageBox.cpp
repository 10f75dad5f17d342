#include "AppMessageBox.h"

#include <QMessageBox>
#include <QPushButton>

namespace AppMessageBox {

namespace {
THook &CurrentHook()
{
    static THook hook;
    return hook;
}

int OpenBoxes = 0;

struct TOpenBox {
    TOpenBox() { ++OpenBoxes; }
    ~TOpenBox() { --OpenBoxes; }
};
} // namespace

int OpenBoxCount()
{
    return OpenBoxes;
}

THook SetHook(THook hook)
{
    THook old = std::move(CurrentHook());
    CurrentHook() = std::move(hook);
    return old;
}

int Show(QWidget *owner, const QString &text, const QString &caption, TIcon icon, TButtons buttons,
         int defaultButton)
{
    const TOpenBox open;
    if (CurrentHook()) {
        TRequest r;
        r.Owner = owner;
        r.Text = text;
        r.Caption = caption;
        r.Icon = icon;
        r.Buttons = buttons;
        r.DefaultButton = defaultButton;
        return CurrentHook()(r);
    }

    QMessageBox box(owner);
    box.setWindowTitle(caption);
    // Texts carry file paths and card data: never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
    case IconInformation: box.setIcon(QMessageBox::Information); break;
    case IconWarning: box.setIcon(QMessageBox::Warning); break;
    case IconError: box.setIcon(QMessageBox::Critical); break;
    case IconQuestion: box.setIcon(QMessageBox::Question); break;
    case IconNone: break;
    }

    QPushButton *ok = nullptr, *cancel = nullptr, *yes = nullptr, *no = nullptr;
    if (buttons == ButtonsOk || buttons == ButtonsOkCancel)
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    if (buttons == ButtonsYesNo || buttons == ButtonsYesNoCancel) {
        yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    }
    if (buttons == ButtonsOkCancel || buttons == ButtonsYesNoCancel)
        cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(ok ? ok : yes);
    if (defaultButton == mrNo && no)
        box.setDefaultButton(no);
    else if (defaultButton == mrCancel && cancel)
        box.setDefaultButton(cancel);
    if (cancel)
        box.setEscapeButton(cancel);
    else if (no)
        box.setEscapeButton(no);
    else
        box.setEscapeButton(ok);

    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (clicked == nullptr)
        return cancel ? mrCancel : (no ? mrNo : mrOk);
    if (clicked == ok) return mrOk;
    if (clicked == yes) return mrYes;
    if (clicked == no) return mrNo;
    return mrCancel;
}

void ShowError(QWidget *owner, const QString &text)
{
    Show(owner, text, QStringLiteral("Ошибка"), IconError, ButtonsOk);
}

void ShowInfo(QWidget *owner, const QString &text)
{
    Show(owner, text, QStringLiteral("Инфо"), IconInformation, ButtonsOk);
}

} // namespace AppMessageBox
