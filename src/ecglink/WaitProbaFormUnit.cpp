/*
 * Shows the wait before a live test and turns the thread's condition into one dialog result.
 * Showing the form starts the timer, and each tick copies the status text and then looks for a
 * reason to end. The cancel button, Escape and the close box merely set a flag, so the dialog is
 * ended from the tick alone.
 */
#include "WaitProbaFormUnit.h"

#include "ProbaThreadUnit.h"
#include "ProcessStripUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

// The thread is borrowed: it is used on each tick without a null test and is not deleted here, so
// it must outlive the polling.
TWaitProbaForm::TWaitProbaForm(QWidget *owner, TProbaThread *thread) : QDialog(owner), Thread(thread)
{
    setWindowTitle(QStringLiteral("Функциональная проба"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(470, 114);
    PanelInfo = new QWidget(this);
    PanelInfo->setGeometry(0, 0, 470, 114);
    LabelInfo = new QLabel(QStringLiteral("Подключение устройства..."), PanelInfo);
    QFont bold = LabelInfo->font();
    bold.setBold(true);
    LabelInfo->setFont(bold);
    LabelInfo->adjustSize();
    LabelInfo->move((PanelInfo->width() - LabelInfo->width()) / 2, 16);
    PaintBoxProcess = new TProcessStrip(PanelInfo);
    PaintBoxProcess->setGeometry(9, 44, 452, 16);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), PanelInfo);
    ButtonCancel->setGeometry((470 - 90) / 2, 74, 90, 26);
    connect(ButtonCancel, &QPushButton::clicked, this, &TWaitProbaForm::ButtonCancelClick);
    TimerCheckThread = new QTimer(this);
    TimerCheckThread->setInterval(100);
    connect(TimerCheckThread, &QTimer::timeout, this, &TWaitProbaForm::TimerCheckThreadTimer);
}

void TWaitProbaForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    TimerCheckThread->start();
    PaintBoxProcess->Start();
}

void TWaitProbaForm::reject()
{
    // Escape and the close box cancel like the button.
    ButtonCancelClick();
}

void TWaitProbaForm::SetInfoText(const QString &text)
{
    // Ticks come ten times a second; an unchanged text skips the resizing and centring of the
    // label.
    if (text == LabelInfo->text())
        return;
    LabelInfo->setText(text);
    LabelInfo->adjustSize();
    LabelInfo->move((PanelInfo->width() - LabelInfo->width()) / 2, LabelInfo->y());
}

void TWaitProbaForm::ButtonCancelClick()
{
    CancelRequested = true;
}

void TWaitProbaForm::TimerCheckThreadTimer()
{
    SetInfoText(Thread->GetStatusText());
    // Tested first, so a cancel wins even if the stream began or the thread ended since the last
    // tick.
    if (CancelRequested) {
        TimerCheckThread->stop();
        Thread->Terminate();
        done(mrCancelled);
    } else if (Thread->Terminated()) {
        TimerCheckThread->stop();
        done(mrFailed);
    } else if (Thread->State() == TProbaThread::stReceive) {
        TimerCheckThread->stop();
        done(mrStreaming);
    }
}
