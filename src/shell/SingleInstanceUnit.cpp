#include "SingleInstanceUnit.h"

#include "AppIconsUnit.h"
#include "MainUnit.h"
#include "Common/AppMessageBox.h"
#include "platform/UserFolders.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Marks a name outside the file system (the abstract socket namespace).
constexpr char kAbstractMark = '@';

bool IsAbstractName(const QString &name)
{
    return name.startsWith(QLatin1Char(kAbstractMark));
}

// A name outside the file system is connected at once or not at all:
// anyone may hold it, and a program that listens there but takes no
// connection fills its queue, after which the library would wait out the
// whole time-out of every attempt (seconds before each start's window).
// Spelled as the library spells such a name for the server: no NUL after it.
void ConnectToAbstract(QLocalSocket &socket, const QString &name)
{
    const QByteArray bytes = QFile::encodeName(name.mid(1));
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (size_t(bytes.size()) + 1 > sizeof(addr.sun_path))
        return;
    std::memcpy(addr.sun_path + 1, bytes.constData(), size_t(bytes.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), length) != 0
        || !socket.setSocketDescriptor(fd, QLocalSocket::ConnectedState))
        ::close(fd);
}

void ConnectTo(QLocalSocket &socket, const QString &name)
{
    if (IsAbstractName(name))
        ConnectToAbstract(socket, name);
    else
        socket.connectToServer(name);
}

// A path longer than this is no path we could open.
constexpr quint32 kMaxPathBytes = 64 * 1024;
constexpr int kHeaderBytes = 8;
constexpr int kPeerTimeoutMs = 5000;
// How often a program running alone looks whether the name has come free.
constexpr int kRetryListenMs = 1000;

// The user the program at the other end of a connected socket runs as.
bool PeerUser(const QLocalSocket *socket, uid_t &uid)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    uid = cred.uid;
    return true;
}

bool PeerIsSameUser(const QLocalSocket *socket)
{
    uid_t uid = 0;
    return PeerUser(socket, uid) && uid == getuid();
}

// The user's login name, or their number when the system knows no name.
QString UserName(uid_t uid)
{
    struct passwd entry {};
    struct passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// A folder (not a link to one) of this user that nobody else may enter.
bool IsPrivateFolder(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()
        && (st.st_mode & 077) == 0;
}

// Whether this process can make the socket and its lock in the folder: a
// file made there and removed again. The mode alone does not tell, on a
// read-only mount nor for a process that may write past it.
bool CanMakeFilesIn(const QString &folder)
{
    QByteArray probe = QFile::encodeName(folder) + "/.vorndesk-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

// Where the socket may live: private to this user and open to our files.
bool IsUsableFolder(const QString &path)
{
    return IsPrivateFolder(path) && CanMakeFilesIn(path);
}

QString SocketIn(const QString &folder)
{
    const QString path = folder + QStringLiteral("/vorndesk-instance");
    // A socket's path has to fit the address structure.
    if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
        return {};
    return path;
}

QString OwnCacheFolder()
{
    const QString base = UserFolders::CacheFolder();
    if (base.isEmpty())
        return {};
    const QString folder = base + QStringLiteral("/VornDesk");
    QDir().mkpath(base);
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    // A folder of our own left with wider rights is narrowed; anyone else's
    // is not used at all.
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()
        && (st.st_mode & 077) != 0)
        ::chmod(native.constData(), 0700);
    return IsUsableFolder(folder) ? folder : QString();
}

} // namespace

TInstanceFrameState ParseInstanceRequest(const QByteArray &bytes, TInstanceRequest &request, qsizetype *used)
{
    if (bytes.size() < kHeaderBytes)
        return FrameIncomplete;
    const quint32 code = qFromLittleEndian<quint32>(bytes.constData());
    const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + 4);
    if (length > kMaxPathBytes)
        return FrameInvalid;
    if (bytes.size() < kHeaderBytes + qsizetype(length))
        return FrameIncomplete;
    QByteArray data = bytes.mid(kHeaderBytes, length);
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    request.Code = code;
    request.Path = QFile::decodeName(data);
    if (used)
        *used = kHeaderBytes + qsizetype(length);
    return FrameComplete;
}

QByteArray InstanceRequestFrame(quint32 code, const QString &path)
{
    const QByteArray data = QFile::encodeName(path);
    if (quint32(data.size()) > kMaxPathBytes)
        return {};
    QByteArray frame(kHeaderBytes, '\0');
    qToLittleEndian<quint32>(code, frame.data());
    qToLittleEndian<quint32>(quint32(data.size()), frame.data() + 4);
    return frame + data;
}

TInstanceServer::TInstanceServer(QObject *parent) : QObject(parent), Server(new QLocalServer(this))
{
    connect(Server, &QLocalServer::newConnection, this, &TInstanceServer::AcceptConnection);
}

TInstanceServer::~TInstanceServer() = default;

QString TInstanceServer::DefaultServerName()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A runtime folder the socket cannot be made in would leave every start
    // running alone: the user's own folder takes over then.
    if (QDir::isAbsolutePath(runtime) && IsUsableFolder(runtime)) {
        const QString path = SocketIn(QDir::cleanPath(runtime));
        if (!path.isEmpty())
            return path;
    }
    const QString own = OwnCacheFolder();
    const QString path = own.isEmpty() ? QString() : SocketIn(own);
    if (!path.isEmpty())
        return path;
    // Neither folder takes files (read-only home, full disk): a name outside
    // the file system, so that the starts still find one another and do not
    // run programs side by side on one settings file. Anyone may take such a
    // name first; the peers' user checks stand, and then this start runs alone.
    QString name = QStringLiteral("vorndesk-instance-%1").arg(getuid());
    const QString cache = UserFolders::CacheFolder();
    if (!cache.isEmpty())
        name += QLatin1Char('-')
                + QString::fromLatin1(
                      QCryptographicHash::hash(QFile::encodeName(cache), QCryptographicHash::Sha256).toHex().left(16));
    return QLatin1Char(kAbstractMark) + name;
}

bool TInstanceServer::Listen(const QString &name)
{
    if (name.isEmpty())
        return false;
    // With access options the socket is made aside and renamed into place,
    // which would silently take the name from a running program: ask first.
    QLocalSocket probe;
    ConnectTo(probe, name);
    if (probe.waitForConnected(500))
        return false;
    if (IsAbstractName(name)) {
        // No file, no access rights: the peers' user checks guard it.
        Server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        return Server->listen(name.mid(1));
    }
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    return Server->listen(name);
}

void TInstanceServer::ListenWhenFree(const QString &name)
{
    // A name in the user's own folder is nobody else's to hold.
    if (!IsAbstractName(name) || Server->isListening())
        return;
    if (!Retry) {
        Retry = new QTimer(this);
        Retry->setInterval(kRetryListenMs);
    }
    Retry->disconnect();
    // Done once this program listens, or once another program of this user
    // that ran alone beside it took the name first: later starts find that
    // one, and it needs no look every second.
    connect(Retry, &QTimer::timeout, this, [this, name] {
        if (Listen(name) || InstanceIsRunning(name))
            Retry->stop();
    });
    Retry->start();
}

void TInstanceServer::Close()
{
    if (Retry)
        Retry->stop();
    Server->close();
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
    TInstanceRequest request;
    qsizetype used = 0;
    const TInstanceFrameState state = ParseInstanceRequest(socket->peek(kHeaderBytes + kMaxPathBytes), request, &used);
    if (state == FrameInvalid) {
        socket->abort();
        return;
    }
    if (state == FrameIncomplete)
        return;
    socket->read(used);
    socket->disconnectFromServer();

    if (request.Code == CodeRaise) {
        Q_EMIT RaiseRequested();
        return;
    }
    if (request.Code != CodeOpenFile)
        return;
    // Only the name is looked at here: the file may lie on a share that
    // stops answering, and the opening looks at it off the window's thread.
    if (request.Path.isEmpty() || !QDir::isAbsolutePath(request.Path))
        return;
    Q_EMIT OpenFileRequested(QDir::cleanPath(request.Path));
}

namespace {

// Whoever answers must be this user's program: anyone else gets neither the
// path nor this start.
bool ConnectToOwnInstance(QLocalSocket &socket, const QString &name, int timeoutMs)
{
    if (name.isEmpty())
        return false;
    ConnectTo(socket, name);
    return socket.waitForConnected(timeoutMs) && PeerIsSameUser(&socket);
}

} // namespace

bool InstanceIsRunning(const QString &name, int timeoutMs)
{
    QLocalSocket socket;
    const bool ours = ConnectToOwnInstance(socket, name, timeoutMs);
    socket.abort();
    return ours;
}

bool InstanceNameHeldByAnotherUser(const QString &name, uid_t *holder, int timeoutMs)
{
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    ConnectTo(socket, name);
    uid_t uid = 0;
    const bool foreign = socket.waitForConnected(timeoutMs) && PeerUser(&socket, uid) && uid != getuid();
    socket.abort();
    if (foreign && holder)
        *holder = uid;
    return foreign;
}

void TellInstanceNameHeld(const QString &name)
{
    uid_t holder = 0;
    QString text;
    if (InstanceNameHeldByAnotherUser(name, &holder))
        text = InstanceNameHeldText(UserName(holder));
    else if (IsAbstractName(name))
        // Held where nobody of this user answers: a program that took the
        // name and takes no connection, whoever runs it.
        text = InstanceNameHeldText(QString());
    if (text.isEmpty())
        return;
    // No main window gives this start its icon yet.
    QApplication::setWindowIcon(AppIcons::ProgramIcon());
    AppMessageBox::Show(nullptr, text, QStringLiteral("Ошибка"), AppMessageBox::IconWarning);
}

QString InstanceNameHeldText(const QString &userName)
{
    const QString holder = userName.isEmpty()
        ? QStringLiteral("другой программой, которая не отвечает")
        : QStringLiteral("другим пользователем компьютера (%1)").arg(userName);
    return QStringLiteral("Имя, по которому запуски программы находят друг друга, занято %1.\nПрограмма запущена "
                          "отдельно: пока имя занято, каждый следующий запуск тоже откроет отдельную программу, а "
                          "настройки у всех них в одном файле.")
        .arg(holder);
}

bool SendInstanceRequest(const QString &name, int code, const QString &path, int timeoutMs)
{
    const QByteArray frame = InstanceRequestFrame(quint32(code), path);
    QLocalSocket socket;
    if (frame.isEmpty() || !ConnectToOwnInstance(socket, name, timeoutMs))
        return false;
    socket.write(frame);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool HandOverToRunningInstance(const TCommandLineRequest &request, const QString &serverName,
                               const std::function<void()> &decided)
{
    if (request.Kind == TCommandLineRequest::LaunchFile)
        return false;
    if (request.Kind == TCommandLineRequest::None)
        return SendInstanceRequest(serverName, TInstanceServer::CodeRaise);
    // The file itself is not looked at: on a share that stops answering
    // this start would hang with no window. The running program opens it
    // behind its progress window and tells what keeps it. A name no file
    // call can spell is told here, since it could not travel as it is.
    if (!HasUnreachableBytes(request.Path))
        return SendInstanceRequest(serverName, TInstanceServer::CodeOpenFile, request.Path);
    const QString refusal = UnreachableNameMessage(request.Path);
    if (!InstanceIsRunning(serverName))
        return false;
    // No main window gives this start its icon; the box would show the
    // window system's default one.
    if (decided)
        decided();
    QApplication::setWindowIcon(AppIcons::ProgramIcon());
    AppMessageBox::ShowError(nullptr, refusal);
    return true;
}

TInstanceStart::TInstanceStart(const QString &serverName, int waitMs) : ServerName(serverName)
{
    // A name outside the file system has no folder for a lock: of two starts
    // the one that takes the name runs the program (see Listen).
    if (ServerName.isEmpty() || IsAbstractName(ServerName))
        return;
    Lock = std::make_unique<QLockFile>(ServerName + QStringLiteral(".lock"));
    // A lock left by a program that died is taken over (its process is
    // gone); one that stays held too long is not worth more than the wait:
    // the start then decides as it would have without it.
    if (!Lock->tryLock(waitMs))
        Lock.reset();
}

TInstanceStart::~TInstanceStart()
{
    Release();
}

void TInstanceStart::Release()
{
    if (Lock)
        Lock->unlock();
    Lock.reset();
}

bool TInstanceStart::HandOver(const TCommandLineRequest &request)
{
    const bool handed = HandOverToRunningInstance(request, ServerName, [this] { Release(); });
    if (handed)
        Release();
    return handed;
}

bool TInstanceStart::Listen(TInstanceServer &server)
{
    const bool listening = server.Listen(ServerName);
    Release();
    return listening;
}

void ServeMainWindow(TInstanceServer &server, TVornDesk_MainForm &form)
{
    QObject::connect(&server, &TInstanceServer::RaiseRequested, &form,
                     [&form] { form.WMCopyData(TInstanceServer::CodeRaise, QString()); });
    QObject::connect(&server, &TInstanceServer::OpenFileRequested, &form,
                     [&form](const QString &path) { form.WMCopyData(TInstanceServer::CodeOpenFile, path); });
    QObject::connect(&form, &TVornDesk_MainForm::MainWindowClosed, &server, &TInstanceServer::Close);
}
