// The recorder window's side of a live test: the start with its wait dialog,
// the monitor that drains the stream into the graph page, stop, and the way
// back to the card face.
#include "RegEcgFormUnit.h"

#include "ComVornUnit.h"
#include "ProbaPanelUnit.h"
#include "ProbaThreadUnit.h"
#include "RecorderLinksUnit.h"
#include "UsbDeviceUnit.h"
#include "WaitProbaFormUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"

#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

// Builds the test panel hidden and wires its stop button and monitor timer to this form, returning
// it for the caller to place.
QWidget *TRegEcgForm::CreateProbaPanel()
{
    PanelProba = new TProbaPanel(this);
    PanelProba->hide();
    ButtonStartProba->setToolTip(QStringLiteral("Запуск функциональной пробы для выбранного прибора"));
    connect(ButtonStartProba, &QPushButton::clicked, this, &TRegEcgForm::ButtonStartProbaClick);
    connect(PanelProba->ButtonStopProba, &QPushButton::clicked, this, &TRegEcgForm::ButtonStopProbaClick);
    connect(PanelProba->TimerProbaMonitor, &QTimer::timeout, this, &TRegEcgForm::TimerProbaMonitorTimer);
    return PanelProba;
}

// Swaps the card and test panels. The device list and link mode buttons stay disabled while the
// test shows, so the selection cannot change under a running thread.
void TRegEcgForm::ShowProbaPanel(bool shown)
{
    ButtonUpdateDevicesList->setEnabled(!shown);
    ComboBoxDevicesList->setEnabled(!shown);
    PNGButtonComMode->setEnabled(!shown);
    PNGButtonUsbMode->setEnabled(!shown);
    PNGButtonBthMode->setEnabled(!shown);
    PanelProba->setVisible(shown);
    PanelCard->setVisible(!shown);
}

void TRegEcgForm::ButtonStartProbaClick()
{
    const int row = ComboBoxDevicesList->currentIndex();
    // An empty selection gives row -1. The row indexes ShownDeviceList, whose entries are in turn
    // indexes into DeviceList.
    if (ProbaThread || ReadThread || row < 0 || row >= ShownDeviceList.size())
        return;
    // Taken by value, because the wait dialog below runs an event loop and the entry is used again
    // after it.
    const TFoundRecorder device = DeviceList.at(ShownDeviceList.at(row));
    auto *thread = new TProbaThread(true, *Clock);
    thread->PortKind = device.PortKind;
    thread->ComPortNumber = device.ComPort;
    thread->UsbDeviceNumber = device.UsbIndex;
    thread->BthAddress = device.BthAddress;
    thread->BthRadioStack = device.BthStackName;
    thread->BthTime = BthTimeout;
    thread->BthRegister = BthRegister;
    thread->BthPin = Settings ? Settings->BthPinCode : QString();
    // The thread only borrows both clients and the panel's FIFO, so they must outlive it.
    thread->ComDevice = ComClient.get();
    thread->UsbDevice = UsbClient.get();
    thread->ProbaDataFifo = &PanelProba->ProbaDataFifo;
    thread->MakeBthStack = RecorderLinks().MakeBthStack;
    // Stored before the dialog opens, so a second start is refused while the first still waits.
    ProbaThread = thread;
    thread->start();

    int result = TWaitProbaForm::mrCancelled;
    {
        TWaitProbaForm wait(this, thread);
        result = wait.exec();
    }
    // On success the thread keeps running and stays in ProbaThread; from here
    // TimerProbaMonitorTimer watches for its end.
    if (result == TWaitProbaForm::mrStreaming) {
        // Variant and configuration were published with the state the
        // dialog saw.
        PanelProba->StartProba(device.PortKind, thread->StreamVariant == TProbaThread::svFramed,
                               thread->Configuration);
        ShowProbaPanel(true);
        PanelProba->ButtonStopProba->setFocus();
        return;
    }
    if (result == TWaitProbaForm::mrFailed) {
        // The thread has ended: its error text may be read now.
        thread->wait();
        AppMessageBox::Show(this, QStringLiteral("Сбой при запуске функциональной пробы") + QLatin1Char('\n') + thread->ErrorText,
                            QStringLiteral("Ошибка"), AppMessageBox::IconError);
    } else {
        AppMessageBox::Show(this, QStringLiteral("Отменено пользователем"), QStringLiteral("Инфо"),
                            AppMessageBox::IconInformation);
    }
    // Failure and cancellation both end here; the test panel was never shown, so only the thread
    // needs clearing.
    EndProbaThread();
}

// Only asks the thread to stop. The next monitor tick that sees Terminated() joins it and restores
// the card panel.
void TRegEcgForm::ButtonStopProbaClick()
{
    if (ProbaThread)
        ProbaThread->Terminate();
}

void TRegEcgForm::TimerProbaMonitorTimer()
{
    if (!ProbaThread)
        return;
    // Decoding precedes the check, so the closing tick also handles queued data, and the thread's
    // fields are read before EndProbaThread deletes it.
    PanelProba->Decode(ProbaThread->PortKind, ProbaThread->StreamVariant);
    if (!ProbaThread->Terminated())
        return;
    EndProbaThread();
    PanelProba->EndProba();
    ShowProbaPanel(false);
    ButtonStartProba->setFocus();
}

// Does nothing without a thread. Otherwise the order matters: request the stop, wait for run to
// finish, then delete, and clear the pointer so that a new start is accepted.
void TRegEcgForm::EndProbaThread()
{
    if (!ProbaThread)
        return;
    ProbaThread->Terminate();
    ProbaThread->wait();
    delete ProbaThread;
    ProbaThread = nullptr;
}
