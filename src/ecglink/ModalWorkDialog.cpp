/*
 * Keeps a dialog open around one job on another thread. Showing it starts a one-shot timer, and
 * closing or Escape is refused until FinishWork sets Finished. StopWork gives the job up only
 * while it is not yet placing its result.
 */
#include "ModalWorkDialog.h"

#include "Common/QuitState.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>

TModalWorkDialog::TModalWorkDialog(QWidget *owner) : QDialog(owner)
{
    WorkTimer = new QTimer(this);
    WorkTimer->setSingleShot(true);
    WorkTimer->setInterval(100);
}

// Nothing the work still hands over reaches the dialog once it is gone.
TModalWorkDialog::~TModalWorkDialog() = default;

void TModalWorkDialog::ArmStop(const TPost &post)
{
    // Told on the work's thread; the button goes on the window's.
    Stop->OnPlacing = [post, self = this] {
        post([self] {
            if (QPushButton *button = self->StopButton())
                button->setEnabled(false);
        });
    };
}

bool TModalWorkDialog::StopWork()
{
    if (!Stop->Stop())
        return false;
    // There is no peer yet when the stop comes before RunWork.
    if (Peer)
        Peer->Drop();
    return true;
}

void TModalWorkDialog::FinishWork(bool succeeded)
{
    // Set first: reject and closeEvent hold the dialog while it is false.
    Finished = true;
    WorkTimer->stop();
    done(succeeded ? QDialog::Accepted : QDialog::Rejected);
}

void TModalWorkDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!Finished && !Peer)
        WorkTimer->start();
}

void TModalWorkDialog::closeEvent(QCloseEvent *event)
{
    if (!Finished)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TModalWorkDialog::reject()
{
    if (Finished) {
        QDialog::reject();
        return;
    }
    if (!QuitState::WithoutQuestions())
        return;
    // A disabled button means the result is being placed, so nothing is pressed then.
    QPushButton *button = StopButton();
    if (button && button->isEnabled())
        button->click();
}
