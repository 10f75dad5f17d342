#include "PageSwitchKeys.h"

#include "AppFilters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>

TPageSwitchKeysFilter::TPageSwitchKeysFilter(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("TPageSwitchKeysFilter"));
}

void TPageSwitchKeysFilter::Install(QApplication &app)
{
    auto *filter = AppFilters::Find<TPageSwitchKeysFilter>(app);
    if (!filter)
        filter = new TPageSwitchKeysFilter(&app);
    // The application asks its filters newest first: installed again, the
    // filter hears the keys before those that came since.
    app.removeEventFilter(filter);
    app.installEventFilter(filter);
}

bool TPageSwitchKeysFilter::IsInstalled(const QApplication &app)
{
    return AppFilters::Find<TPageSwitchKeysFilter>(app) != nullptr;
}

int TPageSwitchKeysFilter::PageStep(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier)))
        return 0;
    if (key.key() == Qt::Key_Backtab)
        return -1;
    if (key.key() == Qt::Key_Tab)
        return (mods & Qt::ShiftModifier) ? -1 : 1;
    return 0;
}

QTabWidget *TPageSwitchKeysFilter::PageControlOf(QWidget *focus)
{
    QTabWidget *outermost = nullptr;
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (auto *pages = qobject_cast<QTabWidget *>(w))
            outermost = pages;
        if (w->isWindow())
            break;
    }
    return outermost;
}

QTabWidget *TPageSwitchKeysFilter::RowToTurn(QWidget *focus) const
{
    if (WorkingRow && focus && WorkingRow->window() == focus->window() && WorkingRow->isVisible() &&
        WorkingRow->isEnabled())
        return WorkingRow;
    return PageControlOf(focus);
}

void TPageSwitchKeysFilter::NoteClick(QObject *watched)
{
    // A click outside every page control (a tool button, the window's
    // frame, the press passed on to the window) leaves the row as it was.
    if (watched->isWidgetType())
        if (QTabWidget *row = PageControlOf(static_cast<QWidget *>(watched)))
            WorkingRow = row;
}

bool TPageSwitchKeysFilter::TurnPage(QTabWidget *pages, int step)
{
    const int count = pages->count();
    const int current = pages->currentIndex();
    for (int i = 1; i < count; ++i) {
        const int page = ((current + step * i) % count + count) % count;
        if (pages->isTabVisible(page) && pages->isTabEnabled(page)) {
            pages->setCurrentIndex(page);
            return true;
        }
    }
    return false;
}

void TPageSwitchKeysFilter::FocusCurrentPage(QTabWidget *pages)
{
    QWidget *page = pages->currentWidget();
    if (!page) {
        pages->tabBar()->setFocus();
        return;
    }
    QWidget *last = page->focusWidget();
    if (last && last->isVisibleTo(page) && last->isEnabled()) {
        last->setFocus();
        return;
    }
    const QList<QWidget *> controls = page->findChildren<QWidget *>();
    for (QWidget *w : controls) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isVisibleTo(page) &&
            w->isEnabled()) {
            w->setFocus();
            return;
        }
    }
    pages->tabBar()->setFocus();
}

bool TPageSwitchKeysFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        NoteClick(watched);
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const int step = PageStep(*key);
    // Only the first delivery, to the focused control: the copies passed on
    // to its parents are the same key.
    if (watched != QApplication::focusWidget())
        return false;
    // The user moves the focus with Tab: the row is where it lands.
    if (step == 0 && event->type() == QEvent::KeyPress && !(key->modifiers() & Qt::ControlModifier) &&
        (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab))
        WorkingRow.clear();
    if (step == 0)
        return false;
    QTabWidget *pages = RowToTurn(QApplication::focusWidget());
    if (!pages)
        return false;
    key->accept();
    // Accepting the override keeps window shortcuts (the MDI area's window
    // switching among them) from taking the key before it arrives here.
    if (event->type() == QEvent::KeyPress) {
        // Whatever the new page does with the focus, the user goes on in this row.
        WorkingRow = pages;
        TurnPage(pages, step);
    }
    return true;
}
