#pragma once
// What the recorder worker threads (read-out and live test) share: the
// status line the wait dialogs poll, the port named in it, and the COM
// connection step.
#include <QMutex>
#include <QString>

class TComVornDevice;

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
