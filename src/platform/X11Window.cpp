#include "X11Window.h"

#include <QGuiApplication>
#include <QHash>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>

namespace X11Window {

xcb_connection_t *Connection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const char *name)
{
    xcb_connection_t *c = Connection();
    if (!c)
        return XCB_ATOM_NONE;
    // One connection for the program's life; a new one (a test's second
    // application) asks again.
    static xcb_connection_t *askedOn = nullptr;
    static QHash<QByteArray, xcb_atom_t> atoms;
    if (askedOn != c) {
        atoms.clear();
        askedOn = c;
    }
    const QByteArray key(name);
    const auto known = atoms.constFind(key);
    if (known != atoms.constEnd())
        return known.value();
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    if (atom != XCB_ATOM_NONE)
        atoms.insert(key, atom);
    return atom;
}

xcb_window_t Native(const QWidget *window)
{
    if (!window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return 0;
    const QWindow *handle = window->windowHandle();
    return handle ? xcb_window_t(handle->winId()) : 0;
}

} // namespace X11Window
