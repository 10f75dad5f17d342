#include "ScreenFit.h"

#include "X11Window.h"


#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>
#include <QtMath>

#include <algorithm>

namespace ScreenFit {

namespace {

// What a window manager's frame takes before one has been measured: a
// border on each side and a title bar, the largest seen on the desktops the
// program runs on.
constexpr QMargins kFrameGuess(8, 32, 8, 8);

bool IsFramedWindow(const QWidget *w)
{
    if (!w->isWindow())
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

// A button of a dialog's button row (not a tool button of its pages).
bool IsRowButton(const QWidget *w)
{
    return qobject_cast<const QPushButton *>(w) || qobject_cast<const QDialogButtonBox *>(w);
}

bool HoldsButtons(QLayoutItem *item)
{
    if (QWidget *w = item->widget()) {
        if (IsRowButton(w))
            return true;
        const auto children = w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        return std::any_of(children.begin(), children.end(), IsRowButton);
    }
    if (QLayout *l = item->layout()) {
        for (int i = 0; i < l->count(); ++i)
            if (HoldsButtons(l->itemAt(i)))
                return true;
    }
    return false;
}

// Moves a layout item taken from a dialog's layout into `target`, at the
// end of a box layout or at a grid position; its widgets go to the body.
void MoveItem(QLayoutItem *item, QBoxLayout *box, QGridLayout *grid, int row, int column, int rowSpan,
              int columnSpan, int stretch)
{
    if (QWidget *w = item->widget()) {
        const Qt::Alignment alignment = item->alignment();
        delete item;
        if (box)
            box->addWidget(w, stretch, alignment);
        else
            grid->addWidget(w, row, column, rowSpan, columnSpan, alignment);
    } else if (QLayout *l = item->layout()) {
        if (l->parent())
            l->setParent(nullptr);
        if (box)
            box->addLayout(l, stretch);
        else
            grid->addLayout(l, row, column, rowSpan, columnSpan);
    } else if (box) {
        box->addItem(item);
        box->setStretch(box->count() - 1, stretch);
    } else {
        grid->addItem(item, row, column, rowSpan, columnSpan);
    }
}

bool SplitBox(QWidget *dialog, QBoxLayout *top)
{
    if (top->direction() != QBoxLayout::TopToBottom)
        return false;
    int buttons = -1;
    for (int i = top->count() - 1; i > 0; --i)
        if (HoldsButtons(top->itemAt(i))) {
            buttons = i;
            break;
        }
    if (buttons <= 0)
        return false;
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(top->spacing());
    for (int i = 0; i < buttons; ++i) {
        const int stretch = top->stretch(0);
        MoveItem(top->takeAt(0), rows, nullptr, 0, 0, 1, 1, stretch);
    }
    auto *view = new TScrolledBody(dialog);
    view->setWidget(body);
    top->insertWidget(0, view, 1);
    // Made while the dialog is being shown: shown by hand.
    view->show();
    return true;
}

bool SplitGrid(QWidget *dialog, QGridLayout *top)
{
    // The button row: the first row holding a button row, counted from the
    // bottom; everything above it scrolls.
    int buttonsRow = -1;
    for (int i = 0; i < top->count(); ++i) {
        int row, column, rowSpan, columnSpan;
        top->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        if (HoldsButtons(top->itemAt(i)))
            buttonsRow = std::max(buttonsRow, row);
    }
    if (buttonsRow <= 0)
        return false;
    for (int i = 0; i < top->count(); ++i) {
        int row, column, rowSpan, columnSpan;
        top->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        if (row < buttonsRow && row + rowSpan > buttonsRow)
            return false; // an item beside the buttons reaches above them
    }
    auto *body = new QWidget;
    auto *cells = new QGridLayout(body);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(top->horizontalSpacing());
    cells->setVerticalSpacing(top->verticalSpacing());
    for (int c = 0; c < top->columnCount(); ++c) {
        cells->setColumnStretch(c, top->columnStretch(c));
        cells->setColumnMinimumWidth(c, top->columnMinimumWidth(c));
    }
    for (int r = 0; r < buttonsRow; ++r) {
        cells->setRowStretch(r, top->rowStretch(r));
        cells->setRowMinimumHeight(r, top->rowMinimumHeight(r));
        top->setRowStretch(r, 0);
        top->setRowMinimumHeight(r, 0);
    }
    for (int i = top->count() - 1; i >= 0; --i) {
        int row, column, rowSpan, columnSpan;
        top->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        if (row >= buttonsRow)
            continue;
        MoveItem(top->takeAt(i), nullptr, cells, row, column, rowSpan, columnSpan, 0);
    }
    auto *view = new TScrolledBody(dialog);
    view->setWidget(body);
    top->addWidget(view, 0, 0, 1, std::max(top->columnCount(), 1));
    top->setRowStretch(0, 1);
    view->show();
    return true;
}

class TSidewaysStrip : public QScrollArea
{
public:
    explicit TSidewaysStrip(QWidget *strip)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setWidget(strip);
        FitHeight();
    }
    QSize sizeHint() const override
    {
        const QSize strip = widget()->sizeHint();
        return {strip.width(), height()};
    }
    QSize minimumSizeHint() const override { return {0, height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        FitHeight();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            FitHeight();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // As high as the row, and the scroll bar's height more while the row is
    // wider than the strip.
    void FitHeight()
    {
        QWidget *strip = widget();
        if (!strip)
            return;
        const bool sideways = strip->minimumSizeHint().width() > width();
        const int h = strip->sizeHint().height() + (sideways ? horizontalScrollBar()->sizeHint().height() : 0);
        if (h != height())
            setFixedHeight(h);
    }
};

class TWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *obj, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            // The show event comes after the window took its size and before
            // it is mapped (and before a dialog centres itself over its
            // owner). Its frame is guessed until the window manager tells it.
            if (obj->isWidgetType()) {
                auto *w = static_cast<QWidget *>(obj);
                if (IsFramedWindow(w) && !w->testAttribute(Qt::WA_DontShowOnScreen)) {
                    Fit(w, AvailableArea(w));
                    Unframed.removeAll(w);
                    Unframed.append(w);
                }
            }
            break;
        case QEvent::Expose:
        case QEvent::Move: {
            // Framed and shown: the frame the window manager reports is
            // put inside the screen, once. The window leaves the list
            // first: putting it right sends events of its own.
            QPointer<QWidget> framed;
            for (qsizetype i = 0; i < Unframed.size(); ++i) {
                QWidget *w = Unframed.at(i);
                if (!w || !w->isVisible()) {
                    Unframed.removeAt(i--);
                } else if (obj == w || obj == w->windowHandle()) {
                    framed = w;
                    Unframed.removeAt(i);
                    break;
                }
            }
            if (framed && !KeepFrameInside(framed, AvailableArea(framed)) && framed)
                Unframed.append(framed);
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(obj, event);
    }

private:
    // Windows shown whose frame the window manager has not told yet.
    QList<QPointer<QWidget>> Unframed;
};

QPointer<TWatcher> Watcher;

} // namespace

TScrolledBody::TScrolledBody(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("ScrolledBody"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
}

QSize TScrolledBody::sizeHint() const
{
    // Unlike a plain scroll area, not bounded to a few dozen lines: on a
    // screen that holds the contents nothing scrolls.
    const QWidget *body = widget();
    if (!body)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return body->sizeHint().expandedTo(body->minimumSizeHint())
           + QSize(frame + verticalScrollBar()->sizeHint().width(), frame);
}

QSize TScrolledBody::minimumSizeHint() const
{
    const QWidget *body = widget();
    const QSize least = body ? body->minimumSizeHint() : QSize();
    const int lines = 4 * fontMetrics().height();
    return {std::min(least.width(), 120), std::min(least.height(), lines)};
}

QRect AvailableArea(const QWidget *window)
{
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = owner && owner->isVisible() ? owner->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins FrameAllowance(const QWidget *window)
{
    // The title bar as a shown window of the program has it. The borders
    // are not measured: a maximised window has lost them, and a window
    // manager gives a resizable dialog a grip below that a fixed one lacks.
    int title = 0;
    for (const QWidget *w : QApplication::topLevelWidgets()) {
        if (w == window || !w->isVisible() || !IsFramedWindow(w) || w->windowFlags().testFlag(Qt::FramelessWindowHint))
            continue;
        title = std::max(title, w->geometry().top() - w->frameGeometry().top());
    }
    return {kFrameGuess.left(), title > 0 ? title + kFrameGuess.bottom() / 4 : kFrameGuess.top(), kFrameGuess.right(),
            kFrameGuess.bottom()};
}

QSize Room(const QRect &available, const QMargins &frame)
{
    return QSize(available.width() - frame.left() - frame.right(), available.height() - frame.top() - frame.bottom())
        .expandedTo(QSize(0, 0));
}

bool ScrollContents(QWidget *dialog)
{
    if (dialog->findChild<TScrolledBody *>(QString(), Qt::FindDirectChildrenOnly))
        return true;
    QLayout *top = dialog->layout();
    if (!top)
        return false;
    const bool fixed = top->sizeConstraint() == QLayout::SetFixedSize;
    const QSize designed = dialog->maximumSize();
    bool split = false;
    if (auto *box = qobject_cast<QBoxLayout *>(top))
        split = SplitBox(dialog, box);
    else if (auto *grid = qobject_cast<QGridLayout *>(top))
        split = SplitGrid(dialog, grid);
    if (!split)
        return false;
    // A dialog of one size keeps it as its largest, and the scroll bar's
    // width beside its rows once they scroll (a page of fixed width would
    // otherwise scroll sideways too); smaller, it scrolls.
    top->setSizeConstraint(QLayout::SetDefaultConstraint);
    dialog->setMinimumSize(0, 0);
    if (fixed) {
        const auto *view = dialog->findChild<TScrolledBody *>(QString(), Qt::FindDirectChildrenOnly);
        const int bar = view ? view->verticalScrollBar()->sizeHint().width() : 0;
        dialog->setMaximumSize(designed + QSize(bar, 0));
    }
    top->activate();
    dialog->setMinimumSize(top->totalMinimumSize());
    return true;
}

QScrollArea *SidewaysStrip(QWidget *strip)
{
    return new TSidewaysStrip(strip);
}

namespace {

// Makes `window` no larger than `room`, scrolling its contents where needed.
void Shrink(QWidget *window, const QSize &room)
{
    if (QLayout *l = window->layout())
        l->activate();
    auto fits = [&](const QSize &s) { return s.width() <= room.width() && s.height() <= room.height(); };
    if (!fits(window->minimumSize()) && ScrollContents(window)) {
        if (QLayout *l = window->layout())
            l->activate();
        // Room for the view's scroll bar beside the contents, where the
        // screen has it.
        window->resize(window->size().expandedTo(window->sizeHint()).boundedTo(room));
    }
    // No rows to scroll, or still too large: the window's least size gives
    // way to the screen (its contents may then be cut, never its frame).
    if (!fits(window->minimumSize())) {
        if (QLayout *l = window->layout(); l && l->sizeConstraint() == QLayout::SetFixedSize)
            l->setSizeConstraint(QLayout::SetDefaultConstraint);
        window->setMinimumSize(window->minimumSize().boundedTo(room));
        window->setMaximumSize(window->maximumSize().expandedTo(window->minimumSize()));
    }
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return; // the window manager gives it the free area
    if (!fits(window->size()))
        window->resize(window->size().boundedTo(room));
}

// The top-left corner at which `client` lies within `inner`, as near its own
// as may be.
QPoint Inside(const QRect &client, const QRect &inner)
{
    return {std::clamp(client.x(), inner.left(), std::max(inner.left(), inner.right() + 1 - client.width())),
            std::clamp(client.y(), inner.top(), std::max(inner.top(), inner.bottom() + 1 - client.height()))};
}

// Points of the window's screen from the server's pixels and back (a
// screen's corner stands where it stands in both).
QPoint ToPoints(const QWidget *window, int x, int y)
{
    const QPoint origin = window->screen()->geometry().topLeft();
    return origin + (QPoint(x, y) - origin) / window->devicePixelRatio();
}

QPoint ToPixels(const QWidget *window, const QPoint &at)
{
    const QPoint origin = window->screen()->geometry().topLeft();
    return origin + (at - origin) * window->devicePixelRatio();
}

// Where a shown window stands and the frame the window manager put around
// it, in points: on X11 as the server has them (Qt's own idea of the place
// of a modal dialog lags or strays under some managers), elsewhere as Qt
// was told. False while the window has not been framed.
bool FramedPlace(const QWidget *window, QRect &client, QMargins &frame)
{
    if (X11Window::Connection() && X11Window::Native(window)) {
        X11Window::TPlace place;
        if (!X11Window::FramedPlace(window, place))
            return false;
        const qreal ratio = window->devicePixelRatio();
        client = QRect(ToPoints(window, place.X, place.Y), window->size());
        frame = QMargins(qCeil(place.Left / ratio), qCeil(place.Top / ratio), qCeil(place.Right / ratio),
                         qCeil(place.Bottom / ratio));
        return true;
    }
    const QRect outer = window->frameGeometry();
    client = window->geometry();
    frame = QMargins(client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
                     outer.bottom() - client.bottom());
    return !frame.isNull();
}

} // namespace

void Fit(QWidget *window, const QRect &available)
{
    if (available.isEmpty())
        return;
    const QMargins frame = FrameAllowance(window);
    Shrink(window, Room(available, frame));
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // A dialog not placed by the program opens over the middle of its owner
    // (as Qt would put it), every window inside the free area with its frame.
    QRect client(window->geometry().topLeft(), window->size());
    const bool unplaced = !window->testAttribute(Qt::WA_Moved);
    if (unplaced && !qobject_cast<QDialog *>(window))
        return; // the window manager places it
    if (unplaced) {
        const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        client.moveCenter(owner && owner->isVisible() ? owner->geometry().center() : available.center());
    }
    const QPoint at = Inside(client, available.marginsRemoved(frame));
    // The window's own place, not its frame's: until the window manager has
    // framed the window Qt knows no frame, and a frame's place handed to it
    // then becomes the place of the window, its title bar above.
    if (unplaced || at != client.topLeft())
        window->setGeometry(QRect(at, client.size()));
}

bool KeepFrameInside(QWidget *window, const QRect &available)
{
    QRect client;
    QMargins frame;
    if (available.isEmpty() || !FramedPlace(window, client, frame))
        return false;
    if (available.contains(client.marginsAdded(frame))
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return true;
    Shrink(window, Room(available, frame));
    client.setSize(window->size());
    const QPoint at = Inside(client, available.marginsRemoved(frame));
    if (at == client.topLeft())
        return true;
    if (X11Window::Connection()) {
        const QPoint pixels = ToPixels(window, at);
        X11Window::MoveTo(window, pixels.x(), pixels.y());
    } else {
        window->setGeometry(QRect(at, client.size()));
    }
    return true;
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

} // namespace ScreenFit
