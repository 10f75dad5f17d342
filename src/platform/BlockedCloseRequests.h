#pragma once
// The window manager's request to close a window (its close button, Alt+F4)
// while a modal window blocks that window: Qt drops such a request and tells
// nobody. A window that must not lose it (the main window, which then asks
// its exit question once the dialog is over) hears of it here.
#include <functional>

class QObject;
class QWidget;

namespace BlockedCloseRequests {

// `heard` runs for each close request the window system sends `window`
// while a modal window is up, for as long as `window` lives (and `context`,
// when one is given: a watch for the length of one task). Requests that Qt
// delivers itself reach the window's close event as always.
void Watch(QWidget *window, std::function<void()> heard, const QObject *context = nullptr);

// A close request the program held back itself, the way a modal window
// holds it: told to the watchers of `window` as a blocked one is.
void Heard(QWidget *window);

} // namespace BlockedCloseRequests
