/*
 * Runs a recorder exchange on the GUI thread behind a small progress window. Showing the window
 * starts two timers: one fires once and calls the derived class's RunWork(), the other moves the
 * strip. While RunWork() holds the thread, repainting, the animation and "Отмена" depend on the
 * work pumping messages, and a click just sets a flag that the work reads through PollContext().
 * The result of RunWork() becomes the dialog's result.
 */
#include "BpLinkProgressDialog.h"

#include "Common/QuitState.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

// 640 × 20, a pattern that repeats every 16 pixels, so that shifting it by
// 2 pixels at a time and jumping back after 8 steps looks like steady motion.
QImage MakeStrip()
{
    QImage img(640, 20, QImage::Format_RGB32);
    img.fill(QColor(255, 255, 255));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(64, 64, 160));
    // Starts one period before the left edge so that the slanted stripes cover both ends; each is
    // 8 pixels wide with 8 white pixels after it.
    for (int x = -16; x < 640 + 16; x += 16) {
        const QPointF poly[4] = {{double(x), 20}, {double(x + 8), 20}, {double(x + 16), 0}, {double(x + 8), 0}};
        p.drawPolygon(poly, 4);
    }
    return img;
}

} // namespace

TBpLinkProgressDialog::TBpLinkProgressDialog(QWidget *owner, const QString &caption)
    : TBusyDialog(owner)
    , m_strip(MakeStrip())
{
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(468, 114);
    PanelInfo = new QWidget(this);
    PanelInfo->setGeometry(0, 0, 468, 114);
    PanelInfo->setAutoFillBackground(true);
    QPalette pal = PanelInfo->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 255));
    PanelInfo->setPalette(pal);
    LabelInfo = new QLabel(PanelInfo);
    QFont bold = LabelInfo->font();
    bold.setBold(true);
    bold.setPixelSize(13);
    LabelInfo->setFont(bold);
    LabelInfo->move(8, 20);
    PaintBoxProcess = new QWidget(PanelInfo);
    PaintBoxProcess->setGeometry(8, 48, 452, 16);
    PaintBoxProcess->installEventFilter(this);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), PanelInfo);
    ButtonCancel->setGeometry((468 - 90) / 2, 76, 90, 27);
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    TimerOnStart = new QTimer(this);
    TimerOnStart->setInterval(100);
    connect(TimerOnStart, &QTimer::timeout, this, [this] { TimerOnStartTimer(); });
    TimerProcess = new QTimer(this);
    TimerProcess->setInterval(50);
    connect(TimerProcess, &QTimer::timeout, this, [this] { TimerProcessTimer(); });
    ShowText(caption);
}

void TBpLinkProgressDialog::ShowText(const QString &text)
{
    LabelInfo->setText(text);
    LabelInfo->adjustSize();
    LabelInfo->move((PanelInfo->width() - LabelInfo->width()) / 2, LabelInfo->y());
    // Lets the new text appear at once, since the caller may be RunWork(), which keeps the event
    // loop from running.
    QCoreApplication::processEvents();
}

// The offset runs 15, 13, ... 1; the next step gives -1 and wraps to 15, which in a 16-pixel
// pattern is again a shift of 2.
void TBpLinkProgressDialog::TimerProcessTimer()
{
    AnimationOffset -= 2;
    if (AnimationOffset < 0)
        AnimationOffset = 15;
    PaintBoxProcess->update();
}

bool TBpLinkProgressDialog::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == PaintBoxProcess && e->type() == QEvent::Paint) {
        QPainter p(PaintBoxProcess);
        p.drawImage(-AnimationOffset, 0, m_strip);
        // The paint event counts as handled, so the widget's own painting does not follow.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TBpLinkProgressDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    TimerOnStart->start();
    TimerProcess->start();
}


TBpPollContext TBpLinkProgressDialog::PollContext() const
{
    TBpPollContext ctx;
    // A pointer, not a copy: a later click is seen by a running exchange, and the context must not
    // outlive the dialog.
    ctx.Cancelled = &Cancelled;
    return ctx;
}

void TBpLinkProgressDialog::TimerOnStartTimer()
{
    // Stopped before the work starts: the work pumps messages, and another tick would start a
    // second exchange inside the first.
    TimerOnStart->stop();
    int result = 0;
    {
        // The program's end at the system's word stops the exchange as
        // "Отмена" does.
        const QuitState::TWaitStop stopOnQuit([this] { ButtonCancel->click(); });
        result = RunWork();
    }
    // Busy() must turn false before done(), because the window refuses to close while the work
    // counts as running.
    m_working = false;
    TimerProcess->stop();
    done(result);
}
