#pragma once
// The Bluetooth stack of the program: Qt Bluetooth RFCOMM to the serial port
// profile, and a BlueZ pairing agent over D-Bus for the recorders' PIN.
// Make it on the thread that uses the link: its events come through that
// thread's event loop.
#include "BthStack.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QBluetoothSocket;
class QBluetoothDeviceDiscoveryAgent;

// "/org/bluez/hci0/dev_00_11_22_33_44_55" belongs to "00:11:22:33:44:55".
bool BluezDevicePathIs(const QString &devicePath, const QString &address);

// A BlueZ agent that answers PIN requests for one device only and refuses
// every other request, so the shared recorder PIN goes to no other device.
class TBluezPinAgent : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.bluez.Agent1")
public:
    TBluezPinAgent(const QString &deviceAddress, const QString &pin, QObject *parent = nullptr);
    ~TBluezPinAgent() override;
    // Registers with BlueZ as the default agent while open.
    bool Register();

public Q_SLOTS:
    void Release();
    QString RequestPinCode(const QDBusObjectPath &device, const QDBusMessage &message);
    uint RequestPasskey(const QDBusObjectPath &device, const QDBusMessage &message);
    void DisplayPinCode(const QDBusObjectPath &device, const QString &pincode);
    void DisplayPasskey(const QDBusObjectPath &device, uint passkey, ushort entered);
    void RequestConfirmation(const QDBusObjectPath &device, uint passkey, const QDBusMessage &message);
    void RequestAuthorization(const QDBusObjectPath &device, const QDBusMessage &message);
    void AuthorizeService(const QDBusObjectPath &device, const QString &uuid, const QDBusMessage &message);
    void Cancel();

private:
    void Refuse(const QDBusMessage &message);

    QString m_address;
    QString m_pin;
    bool m_registered = false;
};

class TQtBthStack : public QObject, public TBthStack
{
    Q_OBJECT
public:
    explicit TQtBthStack(QObject *parent = nullptr);
    ~TQtBthStack() override;

    int EnumRadios(QList<TBthRadio> &radios) override;
    int Connect(const TBthConnectParams &params) override;
    int Write(const uint8_t *data, int count) override;
    void Disconnect() override;
    bool Connected() const override;
    bool OpenAuthenticator(const TBthRadio &radio, const QString &deviceAddress, const QString &pin) override;
    void CloseAuthenticator() override;
    bool AuthenticatorActive() const override;
    int StartDiscovery(const TBthRadio &radio, int timeoutSec) override;
    void StopDiscovery() override;
    int DeviceName(const QString &address, QString &name) override;

private:
    void ConnectDone(int error);

    QPointer<QBluetoothSocket> m_socket;
    QTimer m_connectTimer;
    bool m_connecting = false;
    TBluezPinAgent *m_agent = nullptr;
    QBluetoothDeviceDiscoveryAgent *m_discovery = nullptr;
    QMap<QString, QString> m_names;
};
