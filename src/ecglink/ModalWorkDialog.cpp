#include "ModalWorkDialog.h"

#include <QCloseEvent>
#include <QTimer>

TModalWorkDialog::TModalWorkDialog(QWidget *owner) : QDialog(owner)
{
    WorkTimer = new QTimer(this);
    WorkTimer->setSingleShot(true);
    WorkTimer->setInterval(100);
}

void TModalWorkDialog::FinishWork(bool succeeded)
{
    Finished = true;
    done(succeeded ? QDialog::Accepted : QDialog::Rejected);
}

void TModalWorkDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!Finished)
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
    if (Finished)
        QDialog::reject();
}
