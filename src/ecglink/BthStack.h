#pragma once
// What the Bluetooth recorder link needs of the Bluetooth stack: radio
// enumeration, a serial-port-profile client with connect and data events,
// and PIN answering. The program runs on Qt Bluetooth (BlueZ); tests put a
// fake stack with a simulated recorder here.
//
// Events are delivered through the event loop of the thread that made the
// stack, so a worker that pumps its own events gets them between its steps,
// serialised with them.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

struct TBthRadio
{
    QString Address;
    int StackKind = -1; // 0 BlueSoleil, 1 Microsoft, 2 Toshiba, 3 WidComm; other: unknown
};

struct TBthConnectParams
{
    QString Address;
    TBthRadio Radio;
    bool Authenticate = true;
    int ConnectTimeoutMs = 0;
};

class TBthStack
{
public:
    virtual ~TBthStack() = default;
    // 0 on success.
    virtual int EnumRadios(QList<TBthRadio> &radios) = 0;
    // 0 when the connection was started; the outcome comes as OnConnect.
    virtual int Connect(const TBthConnectParams &params) = 0;
    // 0 when all bytes were handed to the stack.
    virtual int Write(const uint8_t *data, int count) = 0;
    virtual void Disconnect() = 0;
    virtual bool Connected() const = 0;

    // The authenticator answers a PIN request with `pin`, and only for the
    // device being connected. False when it cannot be opened.
    virtual bool OpenAuthenticator(const TBthRadio &radio, const QString &deviceAddress, const QString &pin) = 0;
    virtual void CloseAuthenticator() = 0;
    virtual bool AuthenticatorActive() const = 0;

    // Looks for devices in range on `radio` for at most `timeoutSec`
    // seconds; 0 when started. The addresses found come with
    // OnDiscoveryComplete.
    virtual int StartDiscovery(const TBthRadio &radio, int timeoutSec) = 0;
    virtual void StopDiscovery() = 0;
    // The device's name: 0 with the name (which may still be empty while the
    // stack asks the device), non-zero on an error.
    virtual int DeviceName(const QString &address, QString &name) = 0;

    // Error 0: connected.
    std::function<void(int error)> OnConnect;
    std::function<void(const QStringList &addresses)> OnDiscoveryComplete;
    std::function<void(const uint8_t *data, int count)> OnData;
};
