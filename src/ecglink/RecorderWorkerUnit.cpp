#include "RecorderWorkerUnit.h"

#include "ComVornUnit.h"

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

int ComOpenRecorder(TComVornDevice &device, int portNumber)
{
    int rc = device.Open(QStringLiteral("\\\\.\\com") + QString::number(portNumber));
    if (rc == 0) {
        device.Purge();
        rc = device.Identify();
    }
    if (rc != 0)
        device.Close();
    return rc;
}
