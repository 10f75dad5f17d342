/*
 * Shows the wait during a recorder read-out and ends with a result taken from the thread. The
 * timer started by showEvent drives it: a tick updates the bar and the text, swaps the strip for
 * the bar, then checks for a cancel and for the thread's end. Cancelling sets a flag that the next
 * tick acts on.
 */
#include "WaitReadFormUnit.h"

#include "ProcessStripUnit.h"
#include "ReadDeviceThreadUnit.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TWaitReadForm::TWaitReadForm(QWidget *owner, TReadDeviceThread *thread) : QDialog(owner), Thread(thread)
{
    setWindowTitle(QStringLiteral("Считывание данных"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    LabelInfo = new QLabel(this);
    LabelInfo->setAlignment(Qt::AlignCenter);
    LabelInfo->setMinimumWidth(360);
    Strip = new TProcessStrip(this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(14);
    // Light blue ground, dark blue bar (0xFFD0D0 and 0x602020 as BGR).
    ProgressBar->setStyleSheet(QStringLiteral("QProgressBar { background: #D0D0FF; border: 1px solid #202060; }"
                                              "QProgressBar::chunk { background: #202060; }"));
    ProgressBar->hide();
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    connect(ButtonCancel, &QPushButton::clicked, this, &TWaitReadForm::ButtonCancelClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelInfo);
    layout->addWidget(Strip);
    layout->addWidget(ProgressBar);
    layout->addWidget(ButtonCancel, 0, Qt::AlignHCenter);

    TimerCheck = new QTimer(this);
    TimerCheck->setInterval(100);
    connect(TimerCheck, &QTimer::timeout, this, &TWaitReadForm::TimerCheckTimer);
}

void TWaitReadForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    TimerCheck->start();
    Strip->Start();
}

void TWaitReadForm::reject()
{
    // Escape and the close box cancel like the button; the dialog itself
    // ends only from the check timer.
    ButtonCancelClick();
}

void TWaitReadForm::ButtonCancelClick()
{
    Cancelled = true;
}

void TWaitReadForm::TimerCheckTimer()
{
    // Read once into a local, so the zero test and the division use the same value while the
    // thread runs.
    const int total = Thread->Total;
    if (ProgressBar->isVisible() && total != 0) {
        const qint64 done = Thread->Done;
        // Rounds to the nearest step: with a total of 3, one done gives 203 / 6 = 33 and two done
        // give 403 / 6 = 67. The 64-bit `done` keeps the product from overflowing on large reads.
        ProgressBar->setValue(int((done * ProgressBar->maximum() * 2 + total) / (2 * qint64(total))));
    }
    const QString text = Thread->GetStatusText();
    if (text != ShownText) {
        ShownText = text;
        LabelInfo->setText(text);
    }
    // Happens once, because the strip is hidden afterwards. The bar gets its first value on the
    // following tick, as the update above needs it visible.
    if (Thread->State > 1 && Strip->isVisible()) {
        Strip->Stop();
        Strip->hide();
        ProgressBar->show();
    }
    // Checked before the thread's end, so a cancel wins over a read that finished within the same
    // tick.
    if (Cancelled) {
        TimerCheck->stop();
        Thread->Terminate();
        done(mrCancelled);
        return;
    }
    if (Thread->Terminated()) {
        TimerCheck->stop();
        const int result = Thread->Result;
        // A result other than 1 or 2 is reported as cancelled, which covers a thread that ended
        // without setting either.
        done(result == 1 ? mrSuccess : result == 2 ? mrError : mrCancelled);
    }
}
