/*
 * Branches on the port kind to name or close a link, and takes a COM port through open, purge and
 * identify under one result code that can be turned into an error text. The status text passes
 * between threads under a mutex.
 */
#include "RecorderWorkerUnit.h"

#include "BthLinkUnit.h"
#include "ComVornUnit.h"
#include "UsbDeviceUnit.h"
#include "platform/SerialPort.h"

#include <QMutexLocker>

void TLockedText::Set(const QString &text)
{
    QMutexLocker lock(&m_lock);
    m_text = text;
}

QString TLockedText::Get() const
{
    QMutexLocker lock(&m_lock);
    return m_text;
}

QString RecorderPortText(int portKind, int comPort, int usbIndex, const QString &bthAddress)
{
    switch (portKind) {
    case 1: return QStringLiteral("COM") + QString::number(comPort);
    case 2: return QStringLiteral("USB") + QString::number(usbIndex);
    default: return QStringLiteral("BTH ") + bthAddress;
    }
}

void TRecorderWorker::StepOnPort(const char *text, int usbIndex)
{
    SetStatusText(QString::fromUtf8(text) + QStringLiteral(": порт ")
                  + RecorderPortText(PortKind, ComPortNumber, usbIndex, BthAddress));
}

void TRecorderWorker::CloseRecorderLink(TBthLink *bthLink)
{
    switch (PortKind) {
    case 1: ComDevice->Close(); break;
    case 2: UsbDevice->Close(); break;
    default:
        if (bthLink)
            bthLink->BthDisconnect();
        break;
    }
}

int ComOpenRecorder(TComVornDevice &device, int portNumber)
{
    int rc = device.Open(QStringLiteral("\\\\.\\com") + QString::number(portNumber));
    // rc is reused: a 0 from Open is replaced by Identify's code, so one check closes the port
    // after either failure.
    if (rc == 0) {
        device.Purge();
        rc = device.Identify();
    }
    if (rc != 0)
        device.Close();
    return rc;
}

QString ComConnectErrorText(int resultCode, int portNumber)
{
    QString text = TComVornDevice::GetErrorText(resultCode);
    // Codes 200 to 205, both ends included, get the port's caption appended; any other keeps the
    // plain text.
    if (resultCode >= 200 && resultCode <= 205)
        text += QLatin1Char(' ') + SerialPortNames::PortCaption(portNumber);
    return text;
}
