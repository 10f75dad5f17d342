/*
 * Takes stay-on-top windows down while a modal window is up, and raises them after the last one
 * hides. Install puts one watcher on the application; its filter calls Lower on a modal window's
 * Show and RestoreUnlessModalLeft on its Hide. Both work on the shared list Lowered, which
 * IsLowered also reads.
 */
#include "ModalStacking.h"
#include "WindowBorderIcons.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace ModalStacking {

namespace {

bool IsModalWindow(const QWidget *w)
{
    return w && w->isWindow() && w->windowModality() != Qt::NonModal;
}

class TWatcher : public QObject
{
public:
    using QObject::QObject;

    bool IsLowered(const QWidget *w) const
    {
        for (const QPointer<QWidget> &p : Lowered)
            if (p == w)
                return true;
        return false;
    }

protected:
    bool eventFilter(QObject *obj, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::Hide) {
            auto *w = qobject_cast<QWidget *>(obj);
            if (IsModalWindow(w)) {
                if (type == QEvent::Show)
                    Lower(w);
                else
                    RestoreUnlessModalLeft(w);
            }
        }
        return QObject::eventFilter(obj, event);
    }

private:
    // The platform window's flags change, not the widget's: the window stays a
    // stay-on-top window and is put back on top as it was.
    void Lower(QWidget *modal)
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // The widget keeps its stay-on-top flag while lowered, so the list must be asked too:
            // a second modal window would otherwise add the same widget twice.
            if (w == modal || !w->isVisible() || !(w->windowFlags() & Qt::WindowStaysOnTopHint) || IsLowered(w))
                continue;
            QWindow *handle = w->windowHandle();
            if (!handle)
                continue;
            handle->setFlags(handle->flags() & ~Qt::WindowStaysOnTopHint);
            // New flags make Qt rewrite the window-manager hints.
            WindowBorderIcons::Apply(w);
            Lowered.emplace_back(w);
        }
    }

    void RestoreUnlessModalLeft(QWidget *closing)
    {
        // With a dialog and a message box over it, hiding the box returns here because the dialog
        // is still visible; hiding the dialog then restores. The closing window is left out
        // whatever its visibility says at this moment.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != closing && w->isVisible() && IsModalWindow(w))
                return;
        for (const QPointer<QWidget> &w : Lowered) {
            // A widget destroyed meanwhile reads as null, and one whose own flags lost stay-on-top
            // is not raised.
            if (!w || !(w->windowFlags() & Qt::WindowStaysOnTopHint))
                continue;
            if (QWindow *handle = w->windowHandle()) {
                handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
                WindowBorderIcons::Apply(w);
            }
        }
        Lowered.clear();
    }

    std::vector<QPointer<QWidget>> Lowered;
};

// Parented to the application, so it goes with it (tests make one per process, but need not).
QPointer<TWatcher> Watcher;

} // namespace

void Install()
{
    // The pointer clears itself when the application deletes the watcher, so a later application
    // can install a new one.
    if (Watcher || !qApp)
        return;
    Watcher = new TWatcher(qApp);
    qApp->installEventFilter(Watcher);
}

QWidget *DialogOwner(QWidget *owner)
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return owner;
}

bool IsLowered(const QWidget *window)
{
    return Watcher && Watcher->IsLowered(window);
}

} // namespace ModalStacking
