/*
 * Gives dialogs a border with a close button only, or with no buttons, and leaves other windows as
 * they are. An application-wide watcher calls Apply for each window about to be shown. Apply picks
 * the icons from the window's flags, brings the flags of the widget and its platform window into
 * line, then writes matching Motif hints to the X11 window. ReadHints reads the same property
 * back.
 */
#include "WindowBorderIcons.h"
#include "X11Window.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace WindowBorderIcons {

namespace {

// FlagsFor clears all of these before adding back what it wants, and IconsFor takes a customized
// dialog with none of them as one without icons.
constexpr Qt::WindowFlags kButtons = Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                     Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint |
                                     Qt::WindowFullscreenButtonHint;

bool WriteHints(const QWidget *window, const TMotifHints &hints)
{
    xcb_connection_t *c = X11Window::Connection();
    const xcb_window_t native = X11Window::Native(window);
    if (!c || !native)
        return false;
    const xcb_atom_t atom = X11Window::Atom("_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE)
        return false;
    // The property is five 32-bit values in this order; ReadHints fills its result in the same
    // order.
    const uint32_t data[5] = {hints.Flags, hints.Functions, hints.Decorations, hints.InputMode, hints.Status};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, native, atom, atom, 32, 5, data);
    // Until flushed, the request may stay in xcb's own buffer and not reach the server.
    xcb_flush(c);
    return true;
}

class TWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *obj, QEvent *event) override
    {
        // The show event comes before the window is mapped: the manager
        // reads the hints as it takes the window on.
        if (event->type() == QEvent::Show && obj->isWidgetType()) {
            auto *w = static_cast<QWidget *>(obj);
            if (w->isWindow())
                Apply(w);
        }
        return QObject::eventFilter(obj, event);
    }
};

// Turns null by itself when the application deletes the watcher, so Install can work again for a
// later application.
QPointer<TWatcher> Watcher;

} // namespace

// Gives the same answer for flags that FlagsFor has already changed, so a dialog shown again keeps
// its icons: None leaves the customize hint without buttons, CloseOnly leaves it with the close
// button.
TIcons IconsFor(Qt::WindowFlags flags)
{
    const Qt::WindowFlags type = flags & Qt::WindowType_Mask;
    // The whole type is compared because Qt's window types share bits: Qt::Tool contains the bits
    // of Qt::Dialog, and testFlag would take it for a dialog.
    if (type != Qt::Dialog && type != Qt::Sheet)
        return TIcons::Own;
    if (flags.testFlag(Qt::FramelessWindowHint))
        return TIcons::None;
    if (flags.testFlag(Qt::CustomizeWindowHint) && !(flags & kButtons))
        return TIcons::None;
    return TIcons::CloseOnly;
}

Qt::WindowFlags FlagsFor(Qt::WindowFlags flags, TIcons icons)
{
    switch (icons) {
    case TIcons::Own:
        return flags;
    case TIcons::None:
        return (flags & ~(kButtons | Qt::WindowSystemMenuHint)) | Qt::CustomizeWindowHint;
    case TIcons::CloseOnly:
        return (flags & ~(kButtons | Qt::FramelessWindowHint)) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    return flags;
}

TMotifHints HintsFor(TIcons icons, Qt::WindowFlags flags, bool resizable)
{
    TMotifHints h;
    if (icons == TIcons::Own)
        return h;
    h.Flags = MWM_HINTS_FUNCTIONS | MWM_HINTS_DECORATIONS;
    // A window without buttons is sized by the program alone.
    const bool resize = resizable && icons == TIcons::CloseOnly;
    // Without MWM_FUNC_ALL the bits list what is allowed, so minimize and maximize are denied by
    // being left out.
    h.Functions = MWM_FUNC_MOVE;
    if (resize)
        h.Functions |= MWM_FUNC_RESIZE;
    if (icons == TIcons::CloseOnly)
        h.Functions |= MWM_FUNC_CLOSE;
    if (!flags.testFlag(Qt::FramelessWindowHint)) {
        h.Decorations = MWM_DECOR_BORDER;
        if (icons == TIcons::CloseOnly || flags.testFlag(Qt::WindowTitleHint))
            h.Decorations |= MWM_DECOR_TITLE;
        if (icons == TIcons::CloseOnly)
            h.Decorations |= MWM_DECOR_MENU;
        if (resize)
            h.Decorations |= MWM_DECOR_RESIZEH;
    }
    return h;
}

bool IsResizable(const QWidget *window)
{
    if (!window || window->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint))
        return false;
    const QSize min = window->minimumSize(), max = window->maximumSize();
    // Room in one direction is enough: a width fixed at 300 with a free height still counts as
    // resizable.
    return min.width() < max.width() || min.height() < max.height();
}

void Install(QApplication &app)
{
    if (Watcher)
        return;
    Watcher = new TWatcher(&app);
    app.installEventFilter(Watcher);
}

bool IsInstalled()
{
    return !Watcher.isNull();
}

void Apply(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    const TIcons icons = IconsFor(window->windowFlags());
    if (icons == TIcons::Own)
        return;
    const Qt::WindowFlags wanted = FlagsFor(window->windowFlags(), icons);
    // setWindowFlags would hide the window, here in the middle of its being shown;
    // overrideWindowFlags only changes the widget's record, which is why the platform window is
    // handled separately below.
    if (wanted != window->windowFlags())
        window->overrideWindowFlags(wanted);
    // The platform window may differ from the widget for a while (a
    // stay-on-top window lowered under a modal one): only its buttons change.
    if (QWindow *handle = window->windowHandle()) {
        const Qt::WindowFlags platform = FlagsFor(handle->flags(), icons);
        if (platform != handle->flags())
            handle->setFlags(platform);
    }
    // Comes last because Qt's xcb platform writes this same property when window flags are set and
    // would replace these hints.
    WriteHints(window, HintsFor(icons, window->windowFlags(), IsResizable(window)));
}

bool ReadHints(const QWidget *window, TMotifHints &hints)
{
    xcb_connection_t *c = X11Window::Connection();
    const xcb_window_t native = X11Window::Native(window);
    if (!c || !native)
        return false;
    const xcb_atom_t atom = X11Window::Atom("_MOTIF_WM_HINTS");
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, native, atom, atom, 0, 5), nullptr);
    if (!reply)
        return false;
    bool ok = false;
    // A property that is not there comes back with format 0 and fails here, leaving `hints`
    // untouched. Three values (12 bytes) are enough; InputMode and Status then stay 0.
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= int(3 * sizeof(uint32_t))) {
        uint32_t v[5] = {};
        std::memcpy(v, xcb_get_property_value(reply),
                    std::min<size_t>(sizeof v, size_t(xcb_get_property_value_length(reply))));
        hints = {v[0], v[1], v[2], v[3], v[4]};
        ok = true;
    }
    // xcb allocates the reply with malloc and leaves it to the caller to free.
    std::free(reply);
    return ok;
}

} // namespace WindowBorderIcons
