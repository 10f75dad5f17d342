#pragma once
// The X11 side of the program's windows, for the few things Qt does not
// expose: the connection, named atoms and a widget's native window. Every
// call answers "none" (null, XCB_ATOM_NONE, 0) off X11.
#include <xcb/xcb.h>

class QWidget;

namespace X11Window {

xcb_connection_t *Connection();
// Asked of the server once per name and connection.
xcb_atom_t Atom(const char *name);
// The native window of a top-level widget that has one.
xcb_window_t Native(const QWidget *window);

} // namespace X11Window
