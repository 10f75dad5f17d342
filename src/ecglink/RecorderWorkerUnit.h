#pragma once
// What the recorder worker threads (read-out and live test) share: the
// status line the wait dialogs poll, the port named in it, and the COM
// connection step.
#include "BthStack.h"
#include "LinkClock.h"

#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class TComVornDevice;
class TFtdiDevice;
class TBthLink;

// A text written by the worker and copied out whole by the GUI thread.
class TLockedText
{
public:
    void Set(const QString &text);
    QString Get() const;

private:
    mutable QMutex m_lock;
    QString m_text;
};

// "COM5", "USB0" or "BTH " + address, as the status lines name the port.
QString RecorderPortText(int portKind, int comPort, int usbIndex, const QString &bthAddress);

// Opens "\\.\com" + n, empties the line and identifies the recorder; closes
// the port again when any of it fails. The client's result code (0: ready).
int ComOpenRecorder(TComVornDevice &device, int portNumber);

// The client's text for a failed connection to COM n. A port that would not
// open or take its settings is named with the device behind it
// ("... порт COM3 (/dev/ttyUSB0)"), which is where the user looks and whose
// access rights decide.
QString ComConnectErrorText(int resultCode, int portNumber);

// The part of a recorder worker thread the window fills before start(): the
// port to reach the recorder on, its clients, and the status and terminate
// request both sides share while it runs. Each thread stops and waits for
// itself in its own destructor, while its members still exist.
class TRecorderWorker : public QThread
{
public:
    explicit TRecorderWorker(TLinkClock &clock) : m_clock(clock) {}

    void SetStatusText(const QString &text) { m_statusText.Set(text); }
    QString GetStatusText() const { return m_statusText.Get(); }

    void Terminate() { m_terminated.store(true); }
    bool Terminated() const { return m_terminated.load(); }

    QString ErrorText;
    int PortKind = 0; // 1 COM, 2 USB, 3 Bluetooth
    int ComPortNumber = 0;
    QString BthAddress;
    QString BthRadioStack;
    int BthTime = 15;
    int BthRegister = 0;
    QString BthPin;
    TComVornDevice *ComDevice = nullptr;
    TFtdiDevice *UsbDevice = nullptr;
    // Makes the Bluetooth stack on this thread, so its events come here.
    std::function<std::unique_ptr<TBthStack>()> MakeBthStack;

protected:
    // "<text>: порт <port>" into the status line.
    void StepOnPort(const char *text, int usbIndex);
    // Closes the port of PortKind; on Bluetooth the link, when there is one.
    void CloseRecorderLink(TBthLink *bthLink);

    TLinkClock &m_clock;
    std::atomic<bool> m_terminated{false};
    TLockedText m_statusText;
};
