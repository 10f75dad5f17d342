/*
 * Sends a window the WM_DELETE_WINDOW message and watches for its arrival in Qt's native event
 * stream. The watcher is active from construction to destruction, so create it before sending.
 */
#include "WindowCloseRequest.h"

#include "platform/X11Window.h"

#include <QCoreApplication>

void SendCloseRequest(xcb_window_t window)
{
    xcb_connection_t *c = X11Window::Connection();
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = X11Window::Atom("WM_PROTOCOLS");
    event.data.data32[0] = X11Window::Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the X server delivers the message to the client that created the
    // window.
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
}

TCloseRequestSeen::TCloseRequestSeen(xcb_window_t window) : Window(window)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TCloseRequestSeen::~TCloseRequestSeen()
{
    // The application object may already be gone when the watcher is destroyed.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TCloseRequestSeen::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    const auto *event = static_cast<const xcb_client_message_event_t *>(message);
    // The mask removes the top bit, which the server sets on events sent by clients.
    if (eventType == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
        && event->window == Window && event->data.data32[0] == X11Window::Atom("WM_DELETE_WINDOW"))
        Seen = true;
    // False lets Qt handle the message too.
    return false;
}
