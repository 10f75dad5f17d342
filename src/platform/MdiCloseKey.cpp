/*
 * Closes one MDI window on Ctrl+F4 from an event filter on the whole application. Install adds the
 * filter, owned by the application, unless one is found there already. eventFilter then tests each
 * key event with IsCloseKey, asks WindowToClose for the frame, and swallows the event only when
 * there is one.
 */
#include "MdiCloseKey.h"

#include "AppFilters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

TMdiCloseKeyFilter::TMdiCloseKeyFilter(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("TMdiCloseKeyFilter"));
}

void TMdiCloseKeyFilter::Install(QApplication &app)
{
    if (!AppFilters::Find<TMdiCloseKeyFilter>(app))
        app.installEventFilter(new TMdiCloseKeyFilter(&app));
}

bool TMdiCloseKeyFilter::IsInstalled(const QApplication &app)
{
    return AppFilters::Find<TMdiCloseKeyFilter>(app) != nullptr;
}

bool TMdiCloseKeyFilter::IsCloseKey(const QKeyEvent &key)
{
    // The keypad bit is ignored, but another modifier spoils the match: Ctrl+Shift+F4 is not the
    // close key.
    return key.key() == Qt::Key_F4 && (key.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

QMdiSubWindow *TMdiCloseKeyFilter::WindowToClose(QWidget *focus)
{
    if (!focus)
        return nullptr;
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(w); frame && frame->mdiArea())
            return frame;
        // Stopping at the first real window keeps Ctrl+F4 in a dialog from closing the MDI window
        // that is the dialog's parent.
        if (w->isWindow())
            break;
    }
    const auto *area = focus->window()->findChild<QMdiArea *>();
    return area ? area->activeSubWindow() : nullptr;
}

bool TMdiCloseKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Only the first delivery, to the focused control.
    if (!IsCloseKey(*key) || watched != QApplication::focusWidget())
        return false;
    QMdiSubWindow *frame = WindowToClose(QApplication::focusWidget());
    if (!frame)
        return false;
    key->accept();
    // Taking the override keeps the frame's own "close" shortcut, where the
    // desktop binds it to the same key, from closing the window a second time.
    if (event->type() == QEvent::KeyPress)
        frame->close();
    return true;
}
