#include "AppMessageBox.h"

#include "platform/ModalStacking.h"
#include "platform/SerialPort.h"
#include "platform/TextBreaks.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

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

    // The box belongs to the window the user is working in, so it opens over it
    // (and over the program's stay-on-top windows, see ModalStacking). That
    // window may go while the box waits; the box is then gone with it.
    ModalStacking::Install();
    QPointer<QMessageBox> guard = new QMessageBox(ModalStacking::DialogOwner(owner));
    QMessageBox &box = *guard;
    box.setWindowTitle(caption);
    // Texts carry file paths and card data: never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(SerialPortNames::KeepPortCaptionsWhole(TextBreaks::KeepPathLinesWhole(text)));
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
    if (!guard)
        return cancel ? mrCancel : (no ? mrNo : mrOk);
    QAbstractButton *clicked = box.clickedButton();
    const std::unique_ptr<QMessageBox> done(guard.data());
    if (clicked == nullptr)
        return cancel ? mrCancel : (no ? mrNo : mrOk);
    if (clicked == ok) return mrOk;
    if (clicked == yes) return mrYes;
    if (clicked == no) return mrNo;
    return mrCancel;
}

QString FailureText(const std::exception *e)
{
    const QString text = e ? QString::fromUtf8(e->what()).trimmed() : QString();
    return text.isEmpty() ? QStringLiteral("Неизвестная ошибка") : text;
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
