/*
 * Refuses rejection and window closing for as long as Busy() returns true.
 */
#include "BusyDialog.h"

#include <QCloseEvent>

void TBusyDialog::reject()
{
    if (!Busy())
        QDialog::reject();
}

void TBusyDialog::closeEvent(QCloseEvent *event)
{
    if (Busy())
        event->ignore();
    else
        QDialog::closeEvent(event);
}
