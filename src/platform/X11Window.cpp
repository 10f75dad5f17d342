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

bool FramedPlace(const QWidget *window, TPlace &place)
{
    xcb_connection_t *c = Connection();
    const xcb_window_t own = Native(window);
    if (!c || !own)
        return false;
    // The window's ancestor that is a child of the root: the manager's frame
    // once it has framed the window, the window itself before.
    xcb_window_t root = 0, top = own;
    for (xcb_window_t w = own;;) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!tree)
            return false;
        const xcb_window_t parent = tree->parent;
        root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE)
            break;
        top = w = parent;
    }
    if (top == own)
        return false;
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, own), nullptr);
    xcb_translate_coordinates_reply_t *at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, own, root, 0, 0), nullptr);
    xcb_get_geometry_reply_t *outer = xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr);
    const bool known = g && at && outer;
    if (known) {
        place.X = at->dst_x;
        place.Y = at->dst_y;
        place.Width = g->width;
        place.Height = g->height;
        const int border = outer->border_width;
        place.Left = place.X - (outer->x);
        place.Top = place.Y - (outer->y);
        place.Right = outer->x + outer->width + 2 * border - (place.X + place.Width);
        place.Bottom = outer->y + outer->height + 2 * border - (place.Y + place.Height);
    }
    std::free(g);
    std::free(at);
    std::free(outer);
    if (!known)
        return false;
    // What the manager says its frame is, where it says so (it may draw
    // parts of it apart from the window it reparents to).
    const xcb_atom_t extents = Atom("_NET_FRAME_EXTENTS");
    if (extents != XCB_ATOM_NONE) {
        xcb_get_property_reply_t *told =
            xcb_get_property_reply(c, xcb_get_property(c, 0, own, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (told && told->format == 32 && xcb_get_property_value_length(told) == 16) {
            const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(told));
            place.Left = int(v[0]);
            place.Right = int(v[1]);
            place.Top = int(v[2]);
            place.Bottom = int(v[3]);
        }
        std::free(told);
    }
    return true;
}

void MoveTo(const QWidget *window, int x, int y)
{
    xcb_connection_t *c = Connection();
    const xcb_window_t own = Native(window);
    TPlace place;
    if (!c || !own || !FramedPlace(window, place))
        return;
    // The manager reads the place asked for by the window's gravity: the
    // window's own place for static gravity, its frame's for north-west,
    // which is also what it takes where the window names none.
    bool ownPlace = false;
    xcb_get_property_reply_t *hints = xcb_get_property_reply(
        c, xcb_get_property(c, 0, own, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18), nullptr);
    if (hints && hints->format == 32 && xcb_get_property_value_length(hints) >= 18 * 4) {
        const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(hints));
        constexpr uint32_t kGravityGiven = 1u << 9;
        ownPlace = (v[0] & kGravityGiven) && v[17] == XCB_GRAVITY_STATIC;
    }
    std::free(hints);
    if (!ownPlace) {
        x -= place.Left;
        y -= place.Top;
    }
    const uint32_t values[] = {uint32_t(x), uint32_t(y)};
    xcb_configure_window(c, own, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(c);
}

} // namespace X11Window
