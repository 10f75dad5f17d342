#include "BlockedCloseRequests.h"
#include "X11Window.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace BlockedCloseRequests {

namespace {

struct TWatched {
    QPointer<QWidget> Window;
    std::function<void()> Heard;
    bool Bound = false; // to a context, which ends the watch when it goes
    QPointer<const QObject> Context;

    bool Over() const { return Window.isNull() || (Bound && Context.isNull()); }
};

class TFilter : public QAbstractNativeEventFilter {
public:
    std::vector<TWatched> Watched;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->format != 32 || client->type != X11Window::Atom("WM_PROTOCOLS")
            || client->data.data32[0] != X11Window::Atom("WM_DELETE_WINDOW"))
            return false;
        const QWindow *modal = QGuiApplication::modalWindow();
        if (!modal)
            return false;
        std::erase_if(Watched, [](const TWatched &w) { return w.Over(); });
        // A copy: the handler may watch another window.
        const std::vector<TWatched> watched = Watched;
        for (const TWatched &w : watched)
            if (!w.Over() && w.Window->windowHandle() != modal && X11Window::Native(w.Window) == client->window)
                w.Heard();
        // Qt goes on with the request as it would have.
        return false;
    }
};

TFilter *Filter = nullptr;

} // namespace

void Watch(QWidget *window, std::function<void()> heard, const QObject *context)
{
    if (!window || !QCoreApplication::instance())
        return;
    if (!Filter) {
        // Lives as long as the process: the application may be made again
        // (tests), and the filter is installed on each.
        Filter = new TFilter;
    }
    QCoreApplication::instance()->installNativeEventFilter(Filter);
    std::erase_if(Filter->Watched, [](const TWatched &w) { return w.Over(); });
    Filter->Watched.push_back({window, std::move(heard), context != nullptr, context});
}

void Heard(QWidget *window)
{
    if (!Filter || !window)
        return;
    std::erase_if(Filter->Watched, [](const TWatched &w) { return w.Over(); });
    const std::vector<TWatched> watched = Filter->Watched;
    for (const TWatched &w : watched)
        if (!w.Over() && w.Window == window)
            w.Heard();
}

} // namespace BlockedCloseRequests
