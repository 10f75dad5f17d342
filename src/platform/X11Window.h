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

// Where a shown top-level widget's window stands on the root window and the
// frame the window manager put around it, in the server's pixels, as the
// server has them: false while the manager has not framed it. The frame is
// the one the manager reports (_NET_FRAME_EXTENTS), else the manager's
// window around the widget's.
struct TPlace
{
    int X = 0, Y = 0, Width = 0, Height = 0;
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
bool FramedPlace(const QWidget *window, TPlace &place);

// Asks for a shown top-level widget's window (not its frame) to stand at
// x, y of the root window, in the server's pixels.
void MoveTo(const QWidget *window, int x, int y);

} // namespace X11Window
