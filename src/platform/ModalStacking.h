#pragma once
// Message boxes and modal dialogs above the program's own stay-on-top windows.
//
// On the original platform a message box or modal dialog never opened behind
// one of the program's stay-on-top windows (the voice-note list, the progress
// window, the conclusion editor): while it was up those windows gave up their
// place on top and took it back when it closed, and a box belonged to the
// window the user was working in. Users rely on that: a question hidden behind
// a tool window makes the program look frozen. The same here, for every modal
// window the program shows, however it is shown.
class QWidget;

namespace ModalStacking {

// Watches the program's windows from now on; calling it again does nothing.
// Every window that stays on top calls it when it is made.
void Install();

// The window a message box should belong to: the modal window or the active
// window of the program when there is one, else `owner`.
QWidget *DialogOwner(QWidget *owner);

// True while `window` (a stay-on-top window) has given up its place for a modal window.
bool IsLowered(const QWidget *window);

} // namespace ModalStacking
