#include "MessageFormUnit.h"

#include "CommonUnit.h"
#include "GuiHelpersUnit.h"

#include "platform/BlockedCloseRequests.h"
#include "platform/ModalStacking.h"

#include <QApplication>
#include <QFontMetrics>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {
// The texts and the bar; the row of the "Прервать" button below them.
constexpr int kPaintBoxHeight = 73;
constexpr int kAbortRowHeight = 37;

// While a progress window is due but not yet shown, what its modal window
// would hold back is held here: the input and the window manager's close of
// the windows on screen when the wait began. Windows that come later (a
// question the wait's end asks) take their input as they would above it.
class TDueHold : public QObject
{
public:
    static void Take()
    {
        static TDueHold *hold = new TDueHold; // for the process: the application may be made again
        if (hold->Count++ > 0)
            return;
        hold->Held.clear();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                hold->Held << w;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            hold->App = app;
            app->installEventFilter(hold);
        }
        Current = hold;
    }
    static void Give()
    {
        TDueHold *hold = Current;
        if (!hold || --hold->Count > 0)
            return;
        if (hold->App)
            hold->App->removeEventFilter(hold);
        hold->Held.clear();
        Current = nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (auto *w = qobject_cast<QWidget *>(watched))
                return IsHeld(w->window());
            return false;
        case QEvent::Shortcut:
            // Sent to the action or shortcut, for the window the key came to.
            return IsHeld(QApplication::activeWindow());
        case QEvent::Close: {
            if (!event->spontaneous())
                return false;
            QWidget *window = WindowOf(watched);
            if (!window || !IsHeld(window))
                return false;
            event->ignore();
            BlockedCloseRequests::Heard(window);
            return true;
        }
        default:
            return false;
        }
    }

private:
    bool IsHeld(const QWidget *window) const
    {
        if (!window)
            return false;
        for (const QPointer<QWidget> &w : Held)
            if (w == window)
                return true;
        return false;
    }
    static QWidget *WindowOf(QObject *watched)
    {
        if (auto *w = qobject_cast<QWidget *>(watched))
            return w->isWindow() ? w : nullptr;
        if (auto *window = qobject_cast<QWindow *>(watched))
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->windowHandle() == window)
                    return w;
        return nullptr;
    }

    static inline TDueHold *Current = nullptr;
    int Count = 0;
    QPointer<QCoreApplication> App;
    QList<QPointer<QWidget>> Held;
};

int ShowAfterMs = TMessageForm::kShowAfterMs;

const QElapsedTimer &WaitClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock;
}

// The window of a wait just over, until the event loop next runs.
QPointer<TMessageForm> &LingeringForm()
{
    static QPointer<TMessageForm> form;
    return form;
}

} // namespace

class TMessagePaintBox : public QWidget
{
public:
    TMessagePaintBox(TMessageForm *form) : QWidget(form), m_form(form)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_form->PaintBoxMsgPaint(p, width(), height());
    }

private:
    TMessageForm *m_form;
};

TMessageForm::TMessageForm(QWidget *owner)
    // A frame without title bar: no caption and no buttons to minimise,
    // maximise or close the window while the job behind it runs.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint)
{
    // The frame shows no caption, but window lists name every window by its
    // title, and Qt gives an untitled one the executable's name.
    setWindowTitle(QString::fromLatin1(kProgramTitle));
    ModalStacking::Install(); // questions must not open behind this window
    setModal(false);
    setFixedSize(392, kPaintBoxHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, VclColor::ToQColor(VclColor::clBtnFace));
    setPalette(pal);
    m_paintBox = new TMessagePaintBox(this);
    m_paintBox->setGeometry(rect());
}

TMessageForm::~TMessageForm()
{
    if (m_holding)
        TDueHold::Give();
}

void TMessageForm::ShowWhenLong()
{
    if (isVisible() || m_due)
        return;
    m_due = true;
    m_dueSince = WaitClock().elapsed();
    m_holding = true;
    TDueHold::Take();
    m_showTimer = new QTimer(this);
    m_showTimer->setSingleShot(true);
    connect(m_showTimer, &QTimer::timeout, this, &TMessageForm::ShowDueNow);
    m_showTimer->start(ShowAfterMs);
}

void TMessageForm::ShowDueNow()
{
    if (!m_due)
        return;
    m_showTimer->stop();
    // Shown before the hold ends: the windows under it never take input
    // in between. Its first paint has the texts set meanwhile.
    show();
    m_due = false;
    if (std::exchange(m_holding, false))
        TDueHold::Give();
}

void TMessageForm::ShowIfDue()
{
    if (m_due && WaitClock().elapsed() - m_dueSince >= ShowAfterMs)
        ShowDueNow();
}

int TMessageForm::SetShowAfterMs(int ms)
{
    return std::exchange(ShowAfterMs, ms);
}

bool TMessageForm::Waiting() const
{
    return m_due || isVisible();
}

bool TMessageForm::Lingers() const
{
    return LingeringForm() == this;
}

void TMessageForm::Linger(std::unique_ptr<TMessageForm> form)
{
    if (!form)
        return;
    if (!form->Waiting())
        return;
    // Its work is over: a press meanwhile does nothing, and a window still
    // due does not show for a wait that has ended (the next may go on).
    if (form->m_onAbort)
        form->m_onAbort = [] {};
    if (form->m_due)
        form->m_showTimer->stop();
    // The windows under it take input again at once; the next wait holds
    // them anew.
    if (std::exchange(form->m_holding, false))
        TDueHold::Give();
    // A window on screen stays until it could be read; the windows under it
    // still take no input, the wait's result not yet being theirs to show.
    const qint64 shownFor = form->isVisible() ? WaitClock().elapsed() - form->m_shownSince : qint64(kReadableMs);
    const int left = int(std::clamp<qint64>(kReadableMs - shownFor, 0, kReadableMs));
    delete LingeringForm().data();
    const QPointer<TMessageForm> kept = form.release();
    LingeringForm() = kept;
    QTimer::singleShot(left, [kept] {
        // Unless the next wait took it back meanwhile.
        if (kept && LingeringForm() == kept)
            delete kept.data();
    });
}

void TMessageForm::EndLinger()
{
    delete std::exchange(LingeringForm(), nullptr).data();
}

std::unique_ptr<TMessageForm> TMessageForm::Continue(QWidget *owner)
{
    const QPointer<TMessageForm> kept = std::exchange(LingeringForm(), nullptr);
    if (kept && kept->parentWidget() == owner) {
        std::unique_ptr<TMessageForm> form(kept.data());
        form->m_first.clear();
        form->m_second.clear();
        form->m_total = 0;
        form->m_position = 0;
        if (form->m_due && !std::exchange(form->m_holding, true))
            TDueHold::Take();
        if (form->m_due)
            form->m_showTimer->start(int(std::max<qint64>(0, ShowAfterMs - (WaitClock().elapsed() - form->m_dueSince))));
        return form;
    }
    delete kept.data();
    return std::make_unique<TMessageForm>(owner);
}

void TMessageForm::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    m_paintBox->setGeometry(0, 0, width(), m_abort ? kPaintBoxHeight : height());
    PlaceAbort();
}

void TMessageForm::PlaceAbort()
{
    // As wide as a caption other than "Прервать" needs.
    if (m_abort) {
        const int w = std::min(std::max(100, m_abort->sizeHint().width()), width() - 12);
        m_abort->setGeometry((width() - w) / 2, kPaintBoxHeight + 6, w, 25);
    }
}

void TMessageForm::SetAbort(std::function<void()> onAbort)
{
    m_onAbort = std::move(onAbort);
    if (!m_onAbort) {
        delete m_abort;
        m_abort = nullptr;
        setFixedSize(392, kPaintBoxHeight);
        return;
    }
    if (!m_abort) {
        m_abort = new QPushButton(QStringLiteral("Прервать"), this);
        connect(m_abort, &QPushButton::clicked, this, [this] {
            m_abort->setEnabled(false);
            if (m_onAbort)
                m_onAbort();
        });
        m_abort->show();
    }
    m_abort->setEnabled(true);
    setFixedSize(392, kPaintBoxHeight + kAbortRowHeight);
    m_paintBox->setGeometry(0, 0, width(), kPaintBoxHeight);
}

void TMessageForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_shownSince = WaitClock().elapsed();
    m_mapped = false;
    m_mapWaited = false;
    PlaceAbort();
    CenterOnScreen(this);
}

void TMessageForm::keyPressEvent(QKeyEvent *e)
{
    // Only the caller ends the window; Esc must not hide it mid-job the way it
    // dismisses other dialogs.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TMessageForm::closeEvent(QCloseEvent *e)
{
    // The window manager's close (Alt+F4, a taskbar menu) would hide the
    // window while the job goes on; the caller ends it by freeing it.
    e->ignore();
}

void TMessageForm::SetText(const QString &text)
{
    m_first = text;
    PaintNow();
}

void TMessageForm::SetProgress(const QString &text, int32_t total, int32_t position)
{
    m_second = text;
    m_total = total;
    m_position = position;
    PaintNow();
}

void TMessageForm::PaintNow()
{
    // A window just shown can be drawn only once the window system has
    // reported it mapped, and that report comes through the event loop, which
    // a caller busy with its long job does not run: every repaint would be
    // lost and the window stay empty throughout. So, until the report is in,
    // let window-system events through (no user input, no network traffic):
    // for up to a second on the first text, one pass on later ones.
    // What those events run may close the window (its platform window goes
    // with it) or end the job that owns the form: neither is touched then.
    const QPointer<TMessageForm> self(this);
    const QPointer<QWindow> w = isVisible() ? windowHandle() : nullptr;
    if (w && !m_mapped) {
        QElapsedTimer clock;
        clock.start();
        const int budgetMs = m_mapWaited ? 0 : 1000;
        m_mapWaited = true;
        while (!w->isExposed()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::ExcludeSocketNotifiers);
            if (!self)
                return;
            if (!w || w->isExposed() || clock.elapsed() >= budgetMs)
                break;
            QThread::msleep(2);
        }
        m_mapped = w && w->isExposed();
    }
    m_paintBox->repaint();
}

int TMessageForm::BarRight(int width, int32_t total, int32_t position)
{
    const int64_t divisor = total > 1 ? total : 1;
    const int64_t num = int64_t(width - 1) * position;
    // Nearest integer, halves away from zero.
    int64_t q = num / divisor;
    const int64_t r = num % divisor;
    if (2 * (r < 0 ? -r : r) >= divisor)
        q += num < 0 ? -1 : 1;
    return int(q);
}

void TMessageForm::PaintBoxMsgPaint(QPainter &p, int W, int H)
{
    p.fillRect(QRect(0, 0, W, H), VclColor::ToQColor(0xFFC0C0));
    p.setPen(QColor(0, 0, 0));

    QFont first = MakeVornFont("MS Sans Serif", 10);
    first.setBold(true);
    p.setFont(first);
    const QFontMetrics fm1(first);
    const int left1 = (W - fm1.horizontalAdvance(m_first)) / 2;
    const int top1 = H / 2 - fm1.height();
    p.drawText(left1, top1 + fm1.ascent(), m_first);

    if (m_second.isEmpty() && m_total == 0)
        return;
    QFont second = MakeVornFont("Arial", 9);
    second.setItalic(true);
    p.setFont(second);
    const QFontMetrics fm2(second);
    const int left2 = (W - fm2.horizontalAdvance(m_second)) / 2;
    p.drawText(left2, H / 2 + 2 + fm2.ascent(), m_second);

    if (m_position == 0)
        return;
    GdiFillRect(p, 1, H - 12, BarRight(W, m_total, m_position), H - 1, VclColor::ToQColor(0x800040));
}
