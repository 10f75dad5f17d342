#pragma once
// The program's message boxes. Every window shows its questions and errors
// through Show() so that a test can answer them without a modal loop: a hook
// installed with SetHook() receives the request and returns the button.
#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace AppMessageBox {

enum TIcon { IconNone, IconInformation, IconWarning, IconError, IconQuestion };
enum TButtons { ButtonsOk, ButtonsOkCancel, ButtonsYesNo, ButtonsYesNoCancel };
// The modal results of the platform's message box.
enum TResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

struct TRequest {
    QWidget *Owner = nullptr;
    QString Text;
    QString Caption;
    TIcon Icon = IconNone;
    TButtons Buttons = ButtonsOk;
    // The button Enter presses; mrNone gives OK or Yes.
    int DefaultButton = mrNone;
};

using THook = std::function<int(const TRequest &)>;

// Shows the box (plain text, Russian button captions) and returns a TResult.
int Show(QWidget *owner, const QString &text, const QString &caption, TIcon icon,
         TButtons buttons = ButtonsOk, int defaultButton = mrNone);

// The text a box gives for a caught failure: its own message, or the
// program's word for a failure of unknown cause where it has none (`e` null:
// not even its kind is known). A box never stands empty.
QString FailureText(const std::exception *e);

// Shorthands for the four captions the program uses.
void ShowError(QWidget *owner, const QString &text);
void ShowInfo(QWidget *owner, const QString &text);

// Replaces the real box; an empty hook restores it. Returns the previous hook.
THook SetHook(THook hook);

// How many boxes are waiting for an answer right now (boxes shown from
// within a box's own event loop count too).
int OpenBoxCount();

} // namespace AppMessageBox
