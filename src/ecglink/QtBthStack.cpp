/*
 * Runs one RFCOMM connection, one PIN agent and one device search at a time; starting another of a
 * kind first drops the one before. Connecting and searching return as soon as the work is under
 * way, and the outcome comes later from Qt signals through OnConnect, OnData and
 * OnDiscoveryComplete. A PIN agent has to be open before the connection that triggers pairing. A
 * search also fills the name cache that later name lookups read.
 */
#include "QtBthStack.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QTimer>

#include <algorithm>

namespace {

const QString kBluez = QStringLiteral("org.bluez");
const QString kAgentPath = QStringLiteral("/org/vorndesk/RecorderPinAgent");
// Qt reports socket errors from 0 up; the link reads 0 as "connected".
constexpr int kConnectTimedOut = -1;

} // namespace

bool BluezDevicePathIs(const QString &devicePath, const QString &address)
{
    const int at = devicePath.lastIndexOf(QLatin1String("/dev_"));
    // An empty address must fail here, or it would match a path that ends in "/dev_". The compare
    // takes all that follows the prefix, so a longer path below the device does not match either.
    if (at < 0 || address.isEmpty())
        return false;
    QString wanted = address;
    wanted.replace(QLatin1Char(':'), QLatin1Char('_'));
    return devicePath.mid(at + 5).compare(wanted, Qt::CaseInsensitive) == 0;
}

TBluezPinAgent::TBluezPinAgent(const QString &deviceAddress, const QString &pin, QObject *parent)
    : QObject(parent), m_address(deviceAddress), m_pin(pin)
{
}

TBluezPinAgent::~TBluezPinAgent()
{
    // Nothing to undo when registration failed or BlueZ has already released the agent.
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::systemBus();
    QDBusInterface manager(kBluez, QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.AgentManager1"), bus);
    manager.call(QStringLiteral("UnregisterAgent"), QVariant::fromValue(QDBusObjectPath(kAgentPath)));
    bus.unregisterObject(kAgentPath);
}

bool TBluezPinAgent::Register()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // The object is exported before BlueZ hears of its path, so that a request can be answered as
    // soon as the agent is registered. The export is taken back if BlueZ declines.
    if (!bus.isConnected() || !bus.registerObject(kAgentPath, this, QDBusConnection::ExportAllSlots))
        return false;
    QDBusInterface manager(kBluez, QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.AgentManager1"), bus);
    const QDBusObjectPath path(kAgentPath);
    QDBusReply<void> r = manager.call(QStringLiteral("RegisterAgent"), QVariant::fromValue(path),
                                      QStringLiteral("KeyboardOnly"));
    if (!r.isValid()) {
        bus.unregisterObject(kAgentPath);
        return false;
    }
    m_registered = true;
    // Pairing started by the RFCOMM connection asks the default agent.
    manager.call(QStringLiteral("RequestDefaultAgent"), QVariant::fromValue(path));
    return true;
}

void TBluezPinAgent::Release()
{
    // BlueZ has dropped the agent itself, so the destructor must not unregister it again.
    m_registered = false;
}

QString TBluezPinAgent::RequestPinCode(const QDBusObjectPath &device, const QDBusMessage &message)
{
    if (BluezDevicePathIs(device.path(), m_address))
        return m_pin;
    // The refusal goes out as an error reply; the empty string returned after it is not sent.
    Refuse(message);
    return {};
}

uint TBluezPinAgent::RequestPasskey(const QDBusObjectPath &, const QDBusMessage &message)
{
    Refuse(message);
    return 0;
}

void TBluezPinAgent::DisplayPinCode(const QDBusObjectPath &, const QString &) {}
void TBluezPinAgent::DisplayPasskey(const QDBusObjectPath &, uint, ushort) {}

void TBluezPinAgent::RequestConfirmation(const QDBusObjectPath &, uint, const QDBusMessage &message)
{
    Refuse(message);
}

void TBluezPinAgent::RequestAuthorization(const QDBusObjectPath &, const QDBusMessage &message)
{
    Refuse(message);
}

void TBluezPinAgent::AuthorizeService(const QDBusObjectPath &, const QString &, const QDBusMessage &message)
{
    Refuse(message);
}

void TBluezPinAgent::Cancel() {}

void TBluezPinAgent::Refuse(const QDBusMessage &message)
{
    // Marking the reply as delayed keeps Qt from sending the slot's return value, so the caller
    // gets just the error below. Without it one request would be answered twice.
    message.setDelayedReply(true);
    QDBusConnection::systemBus().send(
        message.createErrorReply(QStringLiteral("org.bluez.Error.Rejected"), QStringLiteral("Rejected")));
}

TQtBthStack::TQtBthStack(QObject *parent) : QObject(parent)
{
    // Limits the whole connection attempt. The socket is aborted first, then the time-out is
    // reported unless the attempt has already ended.
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_socket)
            m_socket->abort();
        ConnectDone(kConnectTimedOut);
    });
}

TQtBthStack::~TQtBthStack()
{
    Disconnect();
    CloseAuthenticator();
}

int TQtBthStack::EnumRadios(QList<TBthRadio> &radios)
{
    radios.clear();
    // BlueZ is none of the stack kinds the recorders' search knows by name.
    for (const QBluetoothHostInfo &host : QBluetoothLocalDevice::allDevices())
        radios.append(TBthRadio{host.address().toString(), -1});
    return 0;
}

int TQtBthStack::Connect(const TBthConnectParams &params)
{
    const QBluetoothAddress address(params.Address);
    // A malformed address is turned down before the old link is touched, so an existing connection
    // survives the call.
    if (address.isNull())
        return 1;
    Disconnect();
    m_socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, this);
    if (params.Authenticate)
        m_socket->setPreferredSecurityFlags(QBluetooth::Security::Authentication);
    // Success, socket error and time-out all end in ConnectDone, and the first to arrive settles
    // the attempt.
    connect(m_socket, &QBluetoothSocket::connected, this, [this] { ConnectDone(0); });
    connect(m_socket, &QBluetoothSocket::errorOccurred, this,
            [this](QBluetoothSocket::SocketError e) { ConnectDone(int(e) + 1); });
    connect(m_socket, &QBluetoothSocket::readyRead, this, [this] {
        // The bytes live in this local array, so OnData must use or copy them before it returns.
        // Without a receiver they are dropped.
        const QByteArray bytes = m_socket->readAll();
        if (OnData && !bytes.isEmpty())
            OnData(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
    });
    // Set before connecting, so that a signal raised during the call already counts. The 0
    // returned below means started, not connected.
    m_connecting = true;
    m_connectTimer.start(std::max(params.ConnectTimeoutMs, 1));
    m_socket->connectToService(address, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
    return 0;
}

void TQtBthStack::ConnectDone(int error)
{
    // Later signals of the same attempt stop here. So does a socket error on an established link:
    // its loss shows through Connected(), not through OnConnect.
    if (!m_connecting)
        return;
    // The state is settled before the callback, which may therefore call Connect or Disconnect
    // itself.
    m_connecting = false;
    m_connectTimer.stop();
    if (OnConnect)
        OnConnect(error);
}

int TQtBthStack::Write(const uint8_t *data, int count)
{
    if (!Connected())
        return 1;
    // A partly accepted block counts as failure. Success means that the socket took the bytes, not
    // that the recorder has received them.
    return m_socket->write(reinterpret_cast<const char *>(data), count) == count ? 0 : 1;
}

void TQtBthStack::Disconnect()
{
    m_connecting = false;
    m_connectTimer.stop();
    if (m_socket) {
        // Signals are cut before the abort, so a deliberate disconnect calls nobody back. Deletion
        // is deferred because this may run inside one of the socket's own signals.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

bool TQtBthStack::Connected() const
{
    return m_socket && m_socket->state() == QBluetoothSocket::SocketState::ConnectedState;
}

bool TQtBthStack::OpenAuthenticator(const TBthRadio &, const QString &deviceAddress, const QString &pin)
{
    // The old agent has to go first: both use the same object path, and a second export there
    // would fail.
    CloseAuthenticator();
    auto *agent = new TBluezPinAgent(deviceAddress, pin, this);
    if (!agent->Register()) {
        delete agent;
        return false;
    }
    m_agent = agent;
    return true;
}

void TQtBthStack::CloseAuthenticator()
{
    delete m_agent;
    m_agent = nullptr;
}

bool TQtBthStack::AuthenticatorActive() const
{
    return m_agent != nullptr;
}

int TQtBthStack::StartDiscovery(const TBthRadio &radio, int timeoutSec)
{
    // Ends an earlier search without reporting it, so its results cannot be taken for those of the
    // new one.
    StopDiscovery();
    m_discovery = new QBluetoothDeviceDiscoveryAgent(QBluetoothAddress(radio.Address), this);
    m_discovery->setLowEnergyDiscoveryTimeout(std::max(1, timeoutSec) * 1000);
    // Shared by normal end, cancellation and error, so a search cut short still reports the
    // devices found so far. The mask also lets through dual-mode devices, which have the classic
    // bit set.
    auto finished = [this] {
        QStringList addresses;
        for (const QBluetoothDeviceInfo &info : m_discovery->discoveredDevices()) {
            // The recorders speak the classic serial port profile only.
            if (!(info.coreConfigurations() & QBluetoothDeviceInfo::BaseRateCoreConfiguration))
                continue;
            const QString address = info.address().toString();
            m_names.insert(address, info.name());
            addresses << address;
        }
        if (OnDiscoveryComplete)
            OnDiscoveryComplete(addresses);
    };
    connect(m_discovery, &QBluetoothDeviceDiscoveryAgent::finished, this, finished);
    connect(m_discovery, &QBluetoothDeviceDiscoveryAgent::canceled, this, finished);
    connect(m_discovery, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, finished);
    m_discovery->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    if (m_discovery->error() != QBluetoothDeviceDiscoveryAgent::NoError)
        return 1;
    // Classic inquiry has no time-out of its own in Qt.
    QTimer::singleShot(std::max(1, timeoutSec) * 1000, m_discovery, [this] {
        // Stopping raises canceled, which delivers the results. The agent is the timer's context,
        // so deleting it also drops the pending shot. A time-out of 0 is raised to 1 second.
        if (m_discovery && m_discovery->isActive())
            m_discovery->stop();
    });
    return 0;
}

void TQtBthStack::StopDiscovery()
{
    if (!m_discovery)
        return;
    // Disconnected before stopping, so this path never reaches OnDiscoveryComplete.
    m_discovery->disconnect(this);
    if (m_discovery->isActive())
        m_discovery->stop();
    m_discovery->deleteLater();
    m_discovery = nullptr;
}

int TQtBthStack::DeviceName(const QString &address, QString &name)
{
    // Answers from the names gathered by searches and does not ask the device. The address must be
    // spelled as QBluetoothAddress prints it; for an unknown one the result is 1 and the name
    // stays untouched.
    const auto it = m_names.constFind(address);
    if (it == m_names.constEnd())
        return 1;
    name = it.value();
    return 0;
}
