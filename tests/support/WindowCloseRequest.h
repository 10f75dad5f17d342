#pragma once
// The window manager's close of a window (its close button, Alt+F4) as the
// X server delivers it to the program, and a watch that says it came in.
#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

// What the window manager sends when the user clicks a window's close button.
void SendCloseRequest(xcb_window_t window);

// Says whether the window manager's close request for a window has come in.
class TCloseRequestSeen : public QAbstractNativeEventFilter {
public:
    explicit TCloseRequestSeen(xcb_window_t window);
    ~TCloseRequestSeen() override;
    bool Seen = false;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override;

private:
    xcb_window_t Window;
};
