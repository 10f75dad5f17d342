#pragma once
// "Поиск устройств...": the modal search for recorders on the COM ports,
// the FTDI USB devices and Bluetooth, run on the GUI thread from a one-shot
// timer 100 ms after the dialog shows; pending events are let through in
// every loop so "Отмена" works. Only the search ends the dialog, always
// with 1 and the recorders found so far.
#include "Common/BusyDialog.h"
#include <QList>
#include <QStringList>

class QLabel;
class QPushButton;
class TBthStack;
class TComVornDevice;
class TFtdiDevice;
class TLinkClock;
class TProcessStrip;

struct TFoundRecorder
{
    int PortKind = 0; // 1 COM, 2 USB, 3 Bluetooth
    int ComPort = 0;
    int UsbIndex = 0;
    QString BthAddress;
    QString BthStackName;
    QString DisplayName;
};

// A found recorder as the recorder window lists it: " Ворн [COM 3]" with
// the device behind the number ("COM 3 (/dev/ttyUSB0)"), so that the user
// can find the adapter; " Ворн [USB 0]"; " Ворн [BTH "name"]".
QString FoundRecorderRowText(const TFoundRecorder &d);
// Its hint in the list: the display name, the Bluetooth address, and for a
// COM recorder the device path, which a narrow list cuts off.
QString FoundRecorderHint(const TFoundRecorder &d);

class TDevicesSearchForm : public TBusyDialog
{
    Q_OBJECT
public:
    TDevicesSearchForm(QWidget *owner, TLinkClock &clock);

    // Given before exec().
    bool SearchCom = false;
    bool SearchUsb = false;
    bool SearchBth = false;
    int BthTime = 15;
    int BthIdentify = 0;
    int BthRegister = 0;
    QString BthPin;
    TComVornDevice *ComDevice = nullptr;
    TFtdiDevice *UsbDevice = nullptr;
    TBthStack *BthStack = nullptr;

    // The result.
    QList<TFoundRecorder> Found;
    int RadioCount = -1;
    // The USB step found no FTDI device at all, or one it may not open (on
    // Linux, the device node's permissions).
    bool UsbNoDevice = false;
    bool UsbNoAccess = false;

    void ButtonCancelClick() { Cancel = true; }
    void TimerOnStartTimer();
    void SetInfo(const QString &text, const QString &port);
    bool IsCancelled() const { return Cancel; }

    QLabel *LabelInfo = nullptr;
    TProcessStrip *Strip = nullptr;
    QPushButton *ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool Busy() const override { return Searching; }

private:
    void SearchComPorts();
    void SearchUsbDevices();
    void SearchBthDevices();
    void DiscoveryComplete(const QString &stackName, const QStringList &addresses);
    void IdentifyBthCandidates();
    void Turn(int ms);

    TLinkClock &Clock;
    bool Cancel = false;
    bool Searching = true;
    bool Started = false;
    bool Discovering = false;
    QStringList CandidateAddress, CandidateStack, CandidateName;
};
