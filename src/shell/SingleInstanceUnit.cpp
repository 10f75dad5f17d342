#include "SingleInstanceUnit.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A request is a 4-byte code, a 4-byte length and the path in UTF-8, all
// little-endian. A path longer than this is no path we could open.
constexpr quint32 kMaxPathBytes = 64 * 1024;
constexpr int kHeaderBytes = 8;
constexpr int kPeerTimeoutMs = 5000;

bool PeerIsSameUser(const QLocalSocket *socket)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    return cred.uid == getuid();
}

} // namespace

TInstanceServer::TInstanceServer(QObject *parent) : QObject(parent), Server(new QLocalServer(this))
{
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(Server, &QLocalServer::newConnection, this, &TInstanceServer::AcceptConnection);
}

TInstanceServer::~TInstanceServer() = default;

QString TInstanceServer::DefaultServerName()
{
    return QStringLiteral("VornDesk-%1").arg(uint(getuid()));
}

bool TInstanceServer::Listen(const QString &name)
{
    // With access options the socket is made aside and renamed into place,
    // which would silently take the name from a running program: ask first.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(name);
    return Server->listen(name);
}

void TInstanceServer::AcceptConnection()
{
    while (QLocalSocket *socket = Server->nextPendingConnection()) {
        if (!PeerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kPeerTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            ReadRequest(socket);
    }
}

void TInstanceServer::ReadRequest(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < kHeaderBytes)
        return;
    char header[kHeaderBytes];
    socket->peek(header, kHeaderBytes);
    const quint32 code = qFromLittleEndian<quint32>(header);
    const quint32 length = qFromLittleEndian<quint32>(header + 4);
    if (length > kMaxPathBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + qint64(length))
        return;
    socket->read(kHeaderBytes);
    QByteArray data = socket->read(length);
    socket->disconnectFromServer();

    if (code == CodeRaise) {
        Q_EMIT RaiseRequested();
        return;
    }
    if (code != CodeOpenFile)
        return;
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    const QString path = QString::fromUtf8(data);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.isFile())
        return;
    Q_EMIT OpenFileRequested(info.absoluteFilePath());
}

bool SendInstanceRequest(const QString &name, int code, const QString &path, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // The name lies in a folder every user can write to: a socket put there
    // by someone else gets neither the path nor this start.
    if (!PeerIsSameUser(&socket))
        return false;
    const QByteArray data = path.toUtf8();
    if (quint32(data.size()) > kMaxPathBytes)
        return false;
    QByteArray frame(kHeaderBytes, '\0');
    qToLittleEndian<quint32>(quint32(code), frame.data());
    qToLittleEndian<quint32>(quint32(data.size()), frame.data() + 4);
    frame += data;
    socket.write(frame);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}
