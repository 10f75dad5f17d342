// A second start hands its request to the running program over the local
// socket; only raise and open-an-existing-file requests get through.
#include "shell/SingleInstanceUnit.h"

#include "TestApp.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QUuid>
#include <QtEndian>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Received {
    int Raises = 0;
    QStringList Files;
};

void Pump(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QString UniqueName()
{
    return QStringLiteral("vorndesk-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

TEST(SingleInstance, SecondStartForwardsItsRequest)
{
    TestApp::EnsureApp();
    const QString name = UniqueName();
    TInstanceServer first;
    ASSERT_TRUE(first.Listen(name));
    Received got;
    QObject::connect(&first, &TInstanceServer::RaiseRequested, [&] { ++got.Raises; });
    QObject::connect(&first, &TInstanceServer::OpenFileRequested, [&](const QString &p) { got.Files << p; });

    // Another program already answers under the name.
    TInstanceServer second;
    EXPECT_FALSE(second.Listen(name));

    const QString dir = TestPaths::ScratchDir();
    const QString card = dir + QStringLiteral("/Иванов, И. 2026.vorn");
    QFile f(card);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeRaise));
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeOpenFile, card));
    // Refused: a missing file, a folder, a relative name, an unknown code.
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeOpenFile, dir + QStringLiteral("/none.vorn")));
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeOpenFile, dir));
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeOpenFile, QStringLiteral("card.vorn")));
    EXPECT_TRUE(SendInstanceRequest(name, 3, card));
    Pump(500);

    EXPECT_EQ(got.Raises, 1);
    EXPECT_EQ(got.Files, QStringList{card});
}

TEST(SingleInstance, OversizedOrTruncatedRequestsAreDropped)
{
    TestApp::EnsureApp();
    const QString name = UniqueName();
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(name));
    int requests = 0;
    QObject::connect(&server, &TInstanceServer::RaiseRequested, [&] { ++requests; });
    QObject::connect(&server, &TInstanceServer::OpenFileRequested, [&] { ++requests; });

    auto sendRaw = [&](const QByteArray &bytes) {
        QLocalSocket s;
        s.connectToServer(name);
        ASSERT_TRUE(s.waitForConnected(1000));
        s.write(bytes);
        ASSERT_TRUE(s.waitForBytesWritten(1000));
        Pump(100);
        s.disconnectFromServer();
    };
    QByteArray huge(8, '\0');
    qToLittleEndian<quint32>(2, huge.data());
    qToLittleEndian<quint32>(0x7FFFFFFF, huge.data() + 4);
    sendRaw(huge);
    sendRaw(QByteArray("\x01\x00", 2)); // header cut short
    Pump(300);
    EXPECT_EQ(requests, 0);

    // The server still answers after the bad peers.
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeRaise));
    Pump(300);
    EXPECT_EQ(requests, 1);
}

TEST(SingleInstance, NobodyListeningMeansThisStartRuns)
{
    TestApp::EnsureApp();
    EXPECT_FALSE(SendInstanceRequest(UniqueName(), TInstanceServer::CodeRaise, QString(), 200));
}

TEST(SingleInstance, SocketLeftByACrashedProgramIsTakenOver)
{
    TestApp::EnsureApp();
    const QString name = UniqueName();
    // What a killed program leaves behind: the socket's file, nobody behind it.
    QFile leftover(QDir::tempPath() + QLatin1Char('/') + name);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(name));
    int raises = 0;
    QObject::connect(&server, &TInstanceServer::RaiseRequested, [&] { ++raises; });
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeRaise));
    Pump(300);
    EXPECT_EQ(raises, 1);
}

TEST(SingleInstance, ServerOfAnotherUserGetsNothing)
{
    TestApp::EnsureApp();
    if (getuid() != 0)
        GTEST_SKIP() << "needs to start a listener under another user";
    // Another user squats the name: a plain listener whose process runs as
    // "nobody". The second start must not hand it the path.
    QByteArray path = QDir::tempPath().toLocal8Bit() + "/vorndesk-test-squat-" + QByteArray::number(getpid());
    ::unlink(path.constData());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.constData(), sizeof(addr.sun_path) - 1);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || setuid(65534) != 0 ||
            ::listen(fd, 4) != 0)
            _exit(1);
        char c = 1;
        if (::write(ready[1], &c, 1) != 1)
            _exit(1);
        for (;;) {
            const int peer = ::accept(fd, nullptr, nullptr);
            if (peer >= 0)
                ::close(peer);
        }
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);

    const QString card = TestPaths::ScratchDir() + QStringLiteral("/card.vorn");
    QFile f(card);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(SendInstanceRequest(QString::fromLocal8Bit(path), TInstanceServer::CodeOpenFile, card, 1000));
    EXPECT_FALSE(SendInstanceRequest(QString::fromLocal8Bit(path), TInstanceServer::CodeRaise, QString(), 1000));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::unlink(path.constData());
}
