// A second start hands its request to the running program over the local
// socket; only raise and open-a-file requests by an absolute name get through.
#include "shell/SingleInstanceUnit.h"

#include "BpCardBuilder.h"
#include "ChildProcess.h"
#include "bpview/PressureViewFormUnit.h"
#include "cardview/CardViewUnit.h"
#include "shell/ProgramRunUnit.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigFileFormat.h"
#include "Common/ConfigUnit.h"
#include "shell/AppIconsUnit.h"
#include "shell/CommandLineUnit.h"
#include "shell/MainUnit.h"
#include "EnvScope.h"
#include "ShellTestSupport.h"
#include "PermissionBits.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "TestSkip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>


#include <csignal>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Received {
    int Raises = 0;
    QStringList Files;
};

using ShellTest::WaitUntil;

// The connections a server took, seen from outside: every request sent so
// far has been handled once all of them were taken and are gone again.
class ConnectionWatch {
public:
    explicit ConnectionWatch(TInstanceServer &server) : Server(server.findChild<QLocalServer *>())
    {
        QObject::connect(Server, &QLocalServer::newConnection, &Context, [this] { Track(); });
    }
    int Taken() const { return Count; }
    // The bytes the connections still held wait on.
    qint64 HeldBytes() const
    {
        qint64 bytes = 0;
        for (QObject *socket : Live)
            bytes += static_cast<QLocalSocket *>(socket)->bytesAvailable();
        return bytes;
    }
    bool AllHandled(int connections) const { return Count == connections && Live.isEmpty(); }

private:
    void Track()
    {
        for (QLocalSocket *socket : Server->findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly)) {
            if (Live.contains(socket))
                continue;
            Live.insert(socket);
            ++Count;
            QObject::connect(socket, &QObject::destroyed, &Context, [this, socket] { Live.remove(socket); });
        }
    }

    QLocalServer *Server;
    QObject Context;
    QSet<QObject *> Live;
    int Count = 0;
};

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
    ConnectionWatch watch(first);
    Received got;
    QObject::connect(&first, &TInstanceServer::RaiseRequested, [&] { ++got.Raises; });
    QObject::connect(&first, &TInstanceServer::OpenFileRequested, [&](const QString &p) { got.Files << p; });

    // Another program already answers under the name (its probe is the
    // first connection the running one takes).
    TInstanceServer second;
    EXPECT_FALSE(second.Listen(name));

    const QString dir = TestPaths::ScratchDir();
    const QString card = dir + QStringLiteral("/Иванов, И. 2026.vorn");
    QFile f(card);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeRaise));
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeOpenFile, card));
    // Only the name is looked at: a missing file and a folder go on to the
    // opening, which tells them; a relative or empty name and an unknown
    // code are refused.
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeOpenFile, dir + QStringLiteral("/none.vorn")));
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeOpenFile, dir + QStringLiteral("/./")));
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeOpenFile, QStringLiteral("card.vorn")));
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeOpenFile, QString()));
    EXPECT_TRUE(SendInstanceRequest(name, 3, card));
    EXPECT_TRUE(WaitUntil([&] { return watch.AllHandled(8); }));

    EXPECT_EQ(got.Raises, 1);
    EXPECT_EQ(got.Files, (QStringList{card, dir + QStringLiteral("/none.vorn"), dir}));
}

TEST(SingleInstance, OversizedOrTruncatedRequestsAreDropped)
{
    TestApp::EnsureApp();
    const QString name = UniqueName();
    TInstanceServer server;
    ASSERT_TRUE(server.Listen(name));
    ConnectionWatch watch(server);
    int requests = 0;
    QObject::connect(&server, &TInstanceServer::RaiseRequested, [&] { ++requests; });
    QObject::connect(&server, &TInstanceServer::OpenFileRequested, [&] { ++requests; });

    // Each peer stays until the server has dropped it or holds all it sent.
    auto sendRaw = [&](const QByteArray &bytes) {
        const int taken = watch.Taken();
        QLocalSocket s;
        s.connectToServer(name);
        ASSERT_TRUE(s.waitForConnected(1000));
        s.write(bytes);
        ASSERT_TRUE(s.waitForBytesWritten(1000));
        EXPECT_TRUE(WaitUntil([&] {
            return watch.Taken() == taken + 1 && (watch.AllHandled(taken + 1) || watch.HeldBytes() == bytes.size());
        }));
        s.disconnectFromServer();
    };
    QByteArray huge(8, '\0');
    qToLittleEndian<quint32>(2, huge.data());
    qToLittleEndian<quint32>(0x7FFFFFFF, huge.data() + 4);
    sendRaw(huge);
    sendRaw(QByteArray("\x01\x00", 2)); // header cut short
    EXPECT_TRUE(WaitUntil([&] { return watch.AllHandled(2); }));
    EXPECT_EQ(requests, 0);

    // The server still answers after the bad peers.
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeRaise));
    EXPECT_TRUE(WaitUntil([&] { return watch.AllHandled(3); }));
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
    ConnectionWatch watch(server);
    int raises = 0;
    QObject::connect(&server, &TInstanceServer::RaiseRequested, [&] { ++raises; });
    EXPECT_TRUE(SendInstanceRequest(name, TInstanceServer::CodeRaise));
    EXPECT_TRUE(WaitUntil([&] { return watch.AllHandled(1); }));
    EXPECT_EQ(raises, 1);
}

namespace {

// How a squatter holds the name: it takes connections and closes them; it
// only binds the name; or it listens with its queue full and never takes
// one.
enum class TSquat { Accepts, BindsOnly, NeverAccepts };

// Another user ("nobody") squatting a socket name: a process of its own
// holding the name for the scope's life. A name starting with "@" lies
// outside the file system.
class TSquatter {
public:
    explicit TSquatter(const QByteArray &name, int seconds = 60, TSquat kind = TSquat::Accepts)
    {
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        socklen_t length = sizeof(addr);
        if (name.startsWith('@')) {
            // Spelled as the program's sockets spell such a name: no NUL after it.
            std::memcpy(addr.sun_path + 1, name.constData() + 1, size_t(name.size() - 1));
            length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
        } else {
            std::strncpy(addr.sun_path, name.constData(), sizeof(addr.sun_path) - 1);
        }
        int ready[2];
        if (pipe(ready) != 0)
            return;
        Child = fork();
        if (Child == 0) {
            alarm(unsigned(seconds));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), length) != 0 || setuid(65534) != 0)
                _exit(1);
            if (kind != TSquat::BindsOnly && ::listen(fd, kind == TSquat::NeverAccepts ? 0 : 4) != 0)
                _exit(1);
            // The one place in its queue taken by a connection of its own:
            // every later one finds the queue full.
            if (kind == TSquat::NeverAccepts) {
                const int self = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (self < 0 || ::connect(self, reinterpret_cast<sockaddr *>(&addr), length) != 0)
                    _exit(1);
            }
            char c = 1;
            if (::write(ready[1], &c, 1) != 1)
                _exit(1);
            while (kind != TSquat::Accepts)
                ::pause();
            for (;;) {
                const int peer = ::accept(fd, nullptr, nullptr);
                if (peer >= 0)
                    ::close(peer);
            }
        }
        ::close(ready[1]);
        char c = 0;
        Listening = Child > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~TSquatter()
    {
        if (Child > 0) {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, nullptr, 0);
        }
    }
    TSquatter(const TSquatter &) = delete;
    TSquatter &operator=(const TSquatter &) = delete;
    bool Listening = false;

private:
    pid_t Child = -1;
};

} // namespace

TEST(SingleInstance, ServerOfAnotherUserGetsNothing)
{
    TestApp::EnsureApp();
    if (getuid() != 0)
        GTEST_SKIP() << TestSkip::kLimit << "needs to start a listener under another user";
    // Another user squats the name: a plain listener whose process runs as
    // "nobody". The second start must not hand it the path.
    QByteArray path = QDir::tempPath().toLocal8Bit() + "/vorndesk-test-squat-" + QByteArray::number(getpid());
    ::unlink(path.constData());
    {
        const TSquatter squatter(path, 10);
        ASSERT_TRUE(squatter.Listening);

        const QString card = TestPaths::ScratchDir() + QStringLiteral("/card.vorn");
        QFile f(card);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        EXPECT_FALSE(SendInstanceRequest(QString::fromLocal8Bit(path), TInstanceServer::CodeOpenFile, card, 1000));
        EXPECT_FALSE(SendInstanceRequest(QString::fromLocal8Bit(path), TInstanceServer::CodeRaise, QString(), 1000));
    }
    ::unlink(path.constData());
}

namespace {

// A home of the test's own (no XDG_CACHE_HOME) and a runtime folder of the
// given mode beside it, for the scope's life; without `cacheTakesFiles` the
// home's cache folder is there but read-only.
struct TUserFolders {
    explicit TUserFolders(mode_t runtimeMode, bool cacheTakesFiles = true)
        : Root(TestPaths::ScratchDir()), Runtime(Root + QStringLiteral("/run")), Home(Root + QStringLiteral("/home")),
          HomeScope("HOME", QFile::encodeName(Home)), CacheScope("XDG_CACHE_HOME", {}, true)
    {
        const QString cache = Home + QStringLiteral("/.cache");
        Made = QDir().mkpath(Runtime) && QDir().mkpath(Home)
               && ::chmod(QFile::encodeName(Runtime).constData(), runtimeMode) == 0
               && (cacheTakesFiles
                   || (QDir().mkpath(cache) && ::chmod(QFile::encodeName(cache).constData(), 0500) == 0));
    }
    QString Root, Runtime, Home;
    EnvScope HomeScope, CacheScope;
    bool Made = false;
};

} // namespace

// Another user can take any fixed name in the shared temporary folder first;
// the socket lives where only this user can make files.
TEST(SingleInstance, SocketLivesInAFolderOfTheUsersOwn)
{
    TestApp::EnsureApp();
    const TUserFolders folders(0700);
    ASSERT_TRUE(folders.Made);
    const QString &runtime = folders.Runtime, &home = folders.Home;

    {
        EnvScope run("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        const QString name = TInstanceServer::DefaultServerName();
        EXPECT_EQ(QFileInfo(name).absolutePath(), runtime);
        TInstanceServer server;
        ASSERT_TRUE(server.Listen(name));
        EXPECT_TRUE(InstanceIsRunning(name));
        EXPECT_TRUE(QFileInfo::exists(name));
    }

    // A runtime folder others may enter, a relative one or none at all: the
    // user's own cache folder, made for the purpose with mode 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0777), 0);
    const QByteArray unusable[] = {QFile::encodeName(runtime), "run", QByteArray()};
    for (const QByteArray &value : unusable) {
        SCOPED_TRACE(value.toStdString());
        EnvScope run("XDG_RUNTIME_DIR", value, value.isNull());
        const QString name = TInstanceServer::DefaultServerName();
        const QString folder = QFileInfo(name).absolutePath();
        EXPECT_EQ(folder, home + QStringLiteral("/.cache/VornDesk"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    // A folder of that name that others may enter is narrowed first.
    ASSERT_EQ(::chmod(QFile::encodeName(home + QStringLiteral("/.cache/VornDesk")).constData(), 0755), 0);
    EnvScope run = EnvScope::Unset("XDG_RUNTIME_DIR");
    EXPECT_FALSE(TInstanceServer::DefaultServerName().isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(home + QStringLiteral("/.cache/VornDesk")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A runtime folder of the user's own that no file can be made in (mode 0500
// here; a read-only mount alike): the socket and its lock go to the user's
// own folder, and three starts still make one program.
TEST(SingleInstance, AnUnwritableRuntimeFolderStillMakesOneProgram)
{
    TestApp::EnsureApp();
    const TUserFolders folders(0500);
    ASSERT_TRUE(folders.Made);
    const QString &runtime = folders.Runtime, &home = folders.Home;
    EnvScope run("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString card = folders.Root + QStringLiteral("/card.vorn");
    ASSERT_TRUE(ShellTest::WriteBytes(card, "x"));

    // Root writes into a folder of mode 0500 all the same: not while this lives.
    const TPermissionBitsApply modes;
    ASSERT_TRUE(modes.Applies());
    ASSERT_FALSE(QFile(runtime + QStringLiteral("/probe")).open(QIODevice::WriteOnly)) << "the folder takes files";

    const QString name = TInstanceServer::DefaultServerName();
    EXPECT_EQ(QFileInfo(name).absolutePath(), home + QStringLiteral("/.cache/VornDesk"));
    TInstanceServer server;
    Received got;
    QObject::connect(&server, &TInstanceServer::OpenFileRequested, [&](const QString &p) { got.Files << p; });
    {
        TInstanceStart first(name);
        EXPECT_FALSE(first.HandOver({TCommandLineRequest::CardFile, card}));
        EXPECT_TRUE(first.Listen(server));
    }
    for (int later = 0; later < 2; ++later) {
        TInstanceStart start(name);
        EXPECT_TRUE(start.HandOver({TCommandLineRequest::CardFile, card}));
    }
    EXPECT_TRUE(WaitUntil([&] { return got.Files.size() == 2; }));
    EXPECT_EQ(got.Files, (QStringList{card, card}));
}

// Neither the runtime folder nor the user's cache folder takes files (a
// read-only home): the starts still find one another under a name outside
// the file system, and five starts make one program. Of two starts that
// both found nobody, the one whose listening fails hands over to the other.
TEST(SingleInstance, WithoutAFolderForTheSocketFiveStartsStillMakeOneProgram)
{
    TestApp::EnsureApp();
    const TUserFolders folders(0500, false);
    ASSERT_TRUE(folders.Made);
    EnvScope run("XDG_RUNTIME_DIR", QFile::encodeName(folders.Runtime));
    const TPermissionBitsApply modes;
    ASSERT_TRUE(modes.Applies());
    const QString card = folders.Root + QStringLiteral("/card.vorn");
    ASSERT_TRUE(ShellTest::WriteBytes(card, "x"));

    const QString name = TInstanceServer::DefaultServerName();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_FALSE(QFileInfo(name).isAbsolute());
    // The same for every start of this user, another under another home.
    EXPECT_EQ(TInstanceServer::DefaultServerName(), name);
    {
        EnvScope otherHome("HOME", QFile::encodeName(folders.Root));
        EXPECT_NE(TInstanceServer::DefaultServerName(), name);
    }

    TInstanceServer server, late;
    Received got;
    QObject::connect(&server, &TInstanceServer::OpenFileRequested, [&](const QString &p) { got.Files << p; });
    const TCommandLineRequest request{TCommandLineRequest::CardFile, card};
    {
        TInstanceStart first(name), second(name);
        EXPECT_FALSE(first.HandOver(request));
        EXPECT_FALSE(second.HandOver(request));
        EXPECT_TRUE(first.Listen(server));
        EXPECT_FALSE(second.Listen(late));
        EXPECT_TRUE(second.HandOver(request));
    }
    for (int later = 0; later < 3; ++later) {
        TInstanceStart start(name);
        EXPECT_TRUE(start.HandOver(request));
    }
    EXPECT_TRUE(WaitUntil([&] { return got.Files.size() == 4; }));
    EXPECT_EQ(got.Files, QStringList(4, card));
}

TEST(SingleInstance, RequestFramesReadBackEqual)
{
    const QString paths[] = {QString(), QStringLiteral("/a/Иванов, И.vorn"), QString(4000, QLatin1Char('x'))};
    for (const QString &path : paths) {
        const QByteArray frame = InstanceRequestFrame(TInstanceServer::CodeOpenFile, path);
        TInstanceRequest request;
        qsizetype used = 0;
        ASSERT_EQ(ParseInstanceRequest(frame + "tail", request, &used), FrameComplete);
        EXPECT_EQ(used, frame.size());
        EXPECT_EQ(request.Code, quint32(TInstanceServer::CodeOpenFile));
        EXPECT_EQ(request.Path, path);
        EXPECT_EQ(ParseInstanceRequest(frame.left(frame.size() - 1), request), FrameIncomplete);
    }
    EXPECT_TRUE(InstanceRequestFrame(2, QString(70000, QLatin1Char('x'))).isEmpty());
}

namespace {

// A file named by bytes that are no UTF-8 text ("Иванов.bpm" in code page
// 1251) in `dir`. Qt cannot spell the name, so neither can the scratch
// folder's clean-up: the file goes with this.
struct TCp1251NamedFile {
    explicit TCp1251NamedFile(const QString &dir) : Path(QFile::encodeName(dir) + "/\xc8\xe2\xe0\xed\xee\xe2.bpm")
    {
        const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        Made = fd >= 0;
        if (Made)
            ::close(fd);
    }
    ~TCp1251NamedFile() { ::unlink(Path.constData()); }
    // The path as the program's arguments hold it.
    QString Argument() const
    {
        QByteArray program = "vorndesk", raw = Path;
        char *argv[] = {program.data(), raw.data()};
        return ProgramArguments(2, argv).at(1);
    }
    QByteArray Path;
    bool Made = false;
};

} // namespace

// A second start naming a file that is not there hands it over without
// looking at it (the file may lie on a share that stops answering): the
// running program tells it, in the words a first start uses for a card and
// as not found for a memory dump or patient file, and opens nothing. A name
// no file call can spell (code page 1251 bytes under a UTF-8 system) is
// told by the second start itself, with the program's icon.
TEST(SingleInstance, AFileTheProgramCannotTakeIsToldAndOpensNothing)
{
    TestApp::EnsureApp();
    const QString name = UniqueName();
    const QString dir = TestPaths::ScratchDir();
    SetSettingsFilePath(dir + QStringLiteral("/vorndesk.ini"));
    const TConfigFile saved = GlobalConfig();
    // The 1251 name is there, and so is a card of another patient under the
    // name's UTF-8 reading.
    ASSERT_TRUE(ShellTest::WriteBpCard(dir + QStringLiteral("/Иванов.bpm")));
    const TCp1251NamedFile named(dir);
    ASSERT_TRUE(named.Made);
    const QString unreachable = named.Argument();

    const struct {
        QString Path, Box;
        bool BySecondStart;
    } cases[] = {
        {dir + QStringLiteral("/none.vorn"),
         QStringLiteral("Ошибка при открытии карты:\nфайл или папка не найдены\n(") + dir + "/none.vorn)", false},
        {dir + QStringLiteral("/none.ram"), QStringLiteral("Файл не найден:\n") + dir + "/none.ram", false},
        {dir + QStringLiteral("/none.TXT"), QStringLiteral("Файл не найден:\n") + dir + "/none.TXT", false},
        {unreachable,
         QStringLiteral("Имя файла записано не в кодировке системы (UTF-8), и файл не может быть "
                        "открыт. Переименуйте файл:\n")
             + dir + QStringLiteral("/Иванов.bpm"),
         true},
    };
    {
        ShellTest::TBoxRecorder boxes;
        // Nobody running: each start goes on and reports it as the first one.
        for (const auto &c : cases) {
            SCOPED_TRACE(c.Path.toStdString());
            EXPECT_FALSE(HandOverToRunningInstance(ParseCommandLine({QStringLiteral("vorndesk"), c.Path}), name));
        }
        EXPECT_TRUE(boxes.Boxes.isEmpty());

        TVornDesk_MainForm form;
        form.SetCommandLine({QStringLiteral("vorndesk")});
        TInstanceServer server;
        ServeMainWindow(server, form);
        ASSERT_TRUE(server.Listen(name));
        ShellTest::ShowAndStart(form);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.Path.toStdString());
            boxes.Boxes.clear();
            QApplication::setWindowIcon(QIcon());
            EXPECT_TRUE(HandOverToRunningInstance(ParseCommandLine({QStringLiteral("vorndesk"), c.Path}), name));
            if (c.BySecondStart) {
                EXPECT_EQ(boxes.Texts(), QStringList{c.Box});
                EXPECT_EQ(QApplication::windowIcon().pixmap(32).toImage(),
                          AppIcons::ProgramIcon().pixmap(32).toImage());
            }
            EXPECT_TRUE(WaitUntil([&] { return !boxes.Boxes.isEmpty() && form.PendingOpeningCount() == 0; }));
            ShellTest::Settle();
            ASSERT_EQ(boxes.Boxes.size(), 1) << boxes.Texts().join('|').toStdString();
            EXPECT_EQ(boxes.Boxes.first().Caption + QLatin1Char('|') + boxes.Boxes.first().Text,
                      QStringLiteral("Ошибка|") + c.Box);
            EXPECT_TRUE(form.ChildForms().isEmpty());
        }
        boxes.Answers = {AppMessageBox::mrYes};
        form.close();
    }
    ShellTest::Settle();
    GlobalConfig() = saved;
}

// The first start with such a name tells the user the same and opens
// nothing: above all not the other patient's card under the readable name.
TEST(SingleInstance, AFirstStartWithANameThatIsNoTextOpensNothingElse)
{
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir();
    SetSettingsFilePath(dir + QStringLiteral("/vorndesk.ini"));
    const TConfigFile saved = GlobalConfig();
    const QString other = dir + QStringLiteral("/Иванов.bpm");
    ASSERT_TRUE(ShellTest::WriteBpCard(other));
    const TCp1251NamedFile named(dir);
    ASSERT_TRUE(named.Made);
    {
        ShellTest::TBoxRecorder boxes;
        TVornDesk_MainForm form;
        form.SetCommandLine({QStringLiteral("vorndesk"), named.Argument()});
        ShellTest::ShowAndStart(form);
        EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Имя файла записано не в кодировке системы (UTF-8), и "
                                                            "файл не может быть открыт. Переименуйте файл:\n")
                                             + other});
        EXPECT_TRUE(form.ChildForms().isEmpty());
        boxes.Answers = {AppMessageBox::mrYes};
        form.close();
    }
    ShellTest::Settle();
    GlobalConfig() = saved;
}

// Once the main window has agreed to close, the program takes no request
// of a later start: that start runs on its own instead of handing its file
// to a program that shows no window.
TEST(SingleInstance, AClosedMainWindowTakesNoMoreRequests)
{
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir();
    SetSettingsFilePath(dir + QStringLiteral("/vorndesk.ini"));
    const TConfigFile saved = GlobalConfig();
    const QString name = UniqueName();
    {
        TVornDesk_MainForm form;
        form.SetCommandLine({QStringLiteral("vorndesk")});
        TInstanceServer server;
        ServeMainWindow(server, form);
        ASSERT_TRUE(server.Listen(name));
        ShellTest::ShowAndStart(form);
        EXPECT_TRUE(InstanceIsRunning(name));

        ShellTest::TBoxRecorder boxes;
        boxes.Answers = {AppMessageBox::mrNo, AppMessageBox::mrYes};
        form.close(); // "No" to the exit question: still there
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(InstanceIsRunning(name));
        form.close();
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(InstanceIsRunning(name, 500));
        EXPECT_FALSE(SendInstanceRequest(name, TInstanceServer::CodeRaise, QString(), 500));
    }
    ShellTest::Settle();
    GlobalConfig() = saved;
}

namespace {
const char kCardVar[] = "VORN_TEST_CARD";
const char kGoVar[] = "VORN_TEST_GO";

void Say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// Starts this test program again as one start of the test `name`, offscreen,
// with its card, the signal files and `extra` (the shared runtime folder).
void StartChild(QProcess &process, const char *name, const QProcessEnvironment &extra, const QString &card,
                const QString &go)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    env.insert(QString::fromLatin1(kCardVar), card);
    env.insert(QString::fromLatin1(kGoVar), go);
    env.insert(QString::fromLatin1(ChildProcess::kChildMark), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=SingleInstance.") + QString::fromLatin1(name)});
}

QProcessEnvironment RuntimeFolder(const QString &runtime)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}
} // namespace

// One side of the test below, run in a child: a start as the program makes
// it (the same decision, main window, hand-over and listening), started at
// the parent's signal.
static void StartAsTheProgramDoes()
{
    TestApp::EnsureApp();
    SetSettingsFilePath(TestPaths::ScratchDir() + QStringLiteral("/vorndesk.ini"));
    ShellTest::TBoxRecorder boxes; // the empty card's box would wait for a user
    const QString card = qEnvironmentVariable(kCardVar);
    const QString go = qEnvironmentVariable(kGoVar);
    Say("READY");
    ASSERT_TRUE(TestWait::WaitFor([&] { return QFileInfo::exists(go); }, 30000));

    TInstanceStart start(TInstanceServer::DefaultServerName());
    if (start.HandOver({TCommandLineRequest::CardFile, card})) {
        Say("HANDED");
        return;
    }
    TVornDesk_MainForm form;
    TInstanceServer server;
    ServeMainWindow(server, form);
    QObject::connect(&server, &TInstanceServer::OpenFileRequested,
                     [](const QString &path) { Say("GOT " + path.toUtf8()); });
    start.Listen(server);
    Say("RUNS");
    // Runs until the parent has seen what it waits for.
    EXPECT_TRUE(TestWait::WaitFor([&] { return QFileInfo::exists(go + QStringLiteral(".end")); }, 60000));
}

// Two starts at the same instant, each with a card: one program results and
// the other start's card reaches it. The test runs itself twice more as the
// two starts.
TEST(SingleInstance, TwoStartsAtTheSameInstantMakeOneProgram)
{
    if (ChildProcess::IsChild()) {
        StartAsTheProgramDoes();
        return;
    }
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir();
    const QString runtime = dir + QStringLiteral("/run");
    QDir().mkpath(runtime);
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    const QString go = dir + QStringLiteral("/go");
    const QString cards[] = {dir + QStringLiteral("/Первый.vorn"), dir + QStringLiteral("/Второй.vorn")};
    QProcess starts[2];
    QByteArray outputs[2];
    for (int i = 0; i < 2; ++i) {
        QFile f(cards[i]);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        StartChild(starts[i], "TwoStartsAtTheSameInstantMakeOneProgram", RuntimeFolder(runtime), cards[i], go);
    }
    auto read = [&] {
        for (int i = 0; i < 2; ++i)
            outputs[i] += starts[i].readAll();
    };
    auto said = [&](int i, const QByteArray &word) { return outputs[i].contains(word); };
    ASSERT_TRUE(TestWait::WaitFor([&] { read(); return said(0, "READY\n") && said(1, "READY\n"); }, 60000))
        << outputs[0].constData() << outputs[1].constData();
    // Both are past their start-up; the same signal lets both decide at once.
    QFile goFile(go);
    ASSERT_TRUE(goFile.open(QIODevice::WriteOnly));
    goFile.close();

    auto settled = [&] {
        read();
        const bool oneHanded = said(0, "HANDED") != said(1, "HANDED");
        const bool bothRun = said(0, "RUNS") && said(1, "RUNS");
        return bothRun || (oneHanded && (said(0, "GOT ") || said(1, "GOT ")));
    };
    EXPECT_TRUE(TestWait::WaitFor(settled, 30000));
    QFile endFile(go + QStringLiteral(".end"));
    ASSERT_TRUE(endFile.open(QIODevice::WriteOnly));
    endFile.close();
    for (QProcess &p : starts) {
        EXPECT_TRUE(TestWait::WaitFor([&p] { return p.state() == QProcess::NotRunning; }, 60000));
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }
    read();

    const int runs = int(said(0, "RUNS")) + int(said(1, "RUNS"));
    EXPECT_EQ(runs, 1) << outputs[0].constData() << outputs[1].constData();
    const int program = said(0, "RUNS") ? 0 : 1;
    EXPECT_TRUE(said(1 - program, "HANDED"));
    EXPECT_TRUE(said(program, "GOT " + cards[1 - program].toUtf8() + '\n')) << outputs[program].constData();
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(said(i, "[  PASSED  ] 1 test")) << outputs[i].constData();
}

namespace {

// Says each card window once, as it is first shown, with its file.
class TCardShowReporter : public QObject {
public:
    TCardShowReporter() { qApp->installEventFilter(this); }
    ~TCardShowReporter() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !Seen.contains(watched)) {
            const QString file = CardFileOf(watched);
            if (!file.isEmpty()) {
                Seen << watched;
                Say("SHOWN " + file.toUtf8());
            }
        }
        return false;
    }

public:
    static QString CardFileOf(QObject *window)
    {
        if (auto *ecg = qobject_cast<TCardView *>(window))
            return ecg->GetCardFileName();
        if (auto *bp = qobject_cast<TPressureViewForm *>(window))
            return bp->GetCardFileName();
        return QString();
    }

private:
    QList<QPointer<QObject>> Seen;
};
} // namespace

// One side of the test below, run in a child: the program itself from its
// start, with its card on the command line, started at the parent's signal
// and closed (the exit question answered "Да") at its next one.
static void RunTheProgramWithACard()
{
    TestApp::EnsureApp();
    SetSettingsFilePath(TestPaths::ScratchDir() + QStringLiteral("/vorndesk.ini"));
    ShellTest::TBoxRecorder boxes;
    const QString card = qEnvironmentVariable(kCardVar);
    const QString go = qEnvironmentVariable(kGoVar);
    const QString end = go + QStringLiteral(".end");
    Say("READY");
    ASSERT_TRUE(TestWait::WaitFor([&] { return QFileInfo::exists(go); }, 30000));

    TCardShowReporter shown;
    bool ran = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TVornDesk_MainForm *form = VornDeskMainForm();
        if (!form)
            return;
        if (!ran)
            Say("RUNS");
        ran = true;
        if (!QFileInfo::exists(end))
            return;
        watch.stop();
        QStringList open;
        for (TMdiChildForm *child : form->ChildForms())
            open << TCardShowReporter::CardFileOf(child);
        Say("FINAL " + open.join(QLatin1Char('|')).toUtf8());
        form->close();
    });
    watch.start(20);
    EXPECT_EQ(RunProgram({QStringLiteral("vorndesk"), card}), 0);
    if (!ran)
        Say("HANDED");
    EXPECT_TRUE(boxes.Texts().isEmpty() || boxes.Texts() == QStringList{QStringLiteral(
                                                                "Вы действительно хотите выйти из программы?")})
        << boxes.Texts().join('|').toStdString();
}

namespace {

// Runs one start of the program per card as children (the test `name`),
// lets them go at the same instant and checks that one program results,
// which shows every card in turn and lives on until it is closed.
void CheckStartsAtTheSameInstant(const char *name, const QStringList &cards, const QString &go,
                                 const QProcessEnvironment &extra)
{
    const int n = int(cards.size());
    const QString end = go + QStringLiteral(".end");
    std::vector<std::unique_ptr<QProcess>> starts;
    QList<QByteArray> outputs(n);
    for (int i = 0; i < n; ++i) {
        starts.push_back(std::make_unique<QProcess>());
        StartChild(*starts.back(), name, extra, cards[i], go);
    }
    auto read = [&] {
        for (int i = 0; i < n; ++i)
            outputs[i] += starts[i]->readAll();
    };
    auto count = [&](const QByteArray &word) {
        int c = 0;
        for (const QByteArray &o : outputs)
            c += int(o.count(word));
        return c;
    };
    auto finished = [&] {
        for (const auto &p : starts)
            if (p->state() != QProcess::NotRunning)
                return false;
        return true;
    };
    ASSERT_TRUE(TestWait::WaitFor([&] { read(); return count("READY\n") == n; }, 60000));
    ASSERT_TRUE(ShellTest::WriteBytes(go, {}));
    // Every card shown (or a start gone before its time).
    const bool settled = TestWait::WaitFor(
        [&] {
            read();
            for (const auto &p : starts)
                if (p->state() == QProcess::NotRunning && p->exitStatus() == QProcess::CrashExit)
                    return true;
            return count("HANDED\n") == n - 1 && count("SHOWN ") == n;
        },
        60000);
    EXPECT_TRUE(settled);
    ASSERT_TRUE(ShellTest::WriteBytes(end, {}));
    EXPECT_TRUE(TestWait::WaitFor([&] { read(); return finished(); }, 60000));
    for (const auto &p : starts)
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished();
        }
    read();

    int program = -1;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(starts[i]->exitStatus(), QProcess::NormalExit) << outputs[i].constData();
        EXPECT_TRUE(outputs[i].contains("[  PASSED  ] 1 test")) << outputs[i].constData();
        if (outputs[i].contains("RUNS\n")) {
            EXPECT_EQ(program, -1) << "a second program";
            program = i;
        }
    }
    ASSERT_NE(program, -1);
    QStringList shown;
    for (const QByteArray &line : outputs[program].split('\n'))
        if (line.startsWith("SHOWN "))
            shown << QString::fromUtf8(line.mid(6));
    QStringList want = cards;
    std::sort(shown.begin(), shown.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(shown, want) << outputs[program].constData();
    // One card window at a time: the last card opened stays.
    const qsizetype finalAt = outputs[program].indexOf("FINAL ");
    ASSERT_GE(finalAt, 0) << outputs[program].constData();
    const QString last = QString::fromUtf8(outputs[program].mid(finalAt + 6).split('\n').first());
    EXPECT_TRUE(cards.contains(last)) << last.toStdString();
}

} // namespace

// Starts at the same instant, each with a card: one program results, which
// opens every card in turn (one card window at a time), builds no window
// inside another's construction and so lives on until it is closed. The test
// runs itself again as each start.
TEST(SingleInstance, StartsWithCardsAtTheSameInstantOpenEveryCardInOneProgram)
{
    if (ChildProcess::IsChild()) {
        RunTheProgramWithACard();
        return;
    }
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir();
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    for (int i = 0; i < 60; ++i)
        builder.Records.push_back(BpCardBuilder::Measurement(
            QDateTime(QDate(2026, 12, 13), QTime(10, 0)).addSecs(i * 1800), 110 + i % 30, 75 + i % 10, 66));
    const QString bp1 = builder.WriteTo(dir, QStringLiteral("Первый.bpm"));
    const QString bp2 = builder.WriteTo(dir, QStringLiteral("Второй.bpm"));
    const QString ecg = dir + QStringLiteral("/Третий.vorn");
    ASSERT_TRUE(ShellTest::WriteEcgCard(ecg));
    const QList<QStringList> cases = {{bp1, bp2}, {bp1, bp1, bp1}, {bp1, ecg}};

    for (int round = 0; round < cases.size(); ++round) {
        const QStringList &cards = cases[round];
        SCOPED_TRACE(cards.join(QLatin1String(", ")).toStdString());
        const QString runtime = dir + QStringLiteral("/run%1").arg(round);
        QDir().mkpath(runtime);
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        CheckStartsAtTheSameInstant("StartsWithCardsAtTheSameInstantOpenEveryCardInOneProgram", cards,
                                    dir + QStringLiteral("/go%1").arg(round), RuntimeFolder(runtime));
    }
}

// One side of the test below: the program from its start with its card,
// under a home and runtime folder that take no files (the bits hold for
// root too, in this start's own thread).
static void RunTheProgramWithoutASocketFolder()
{
    const TPermissionBitsApply modes;
    ASSERT_TRUE(modes.Applies());
    // The home the parent made, not the cache folder of this test program's own.
    const EnvScope cache = EnvScope::Unset("XDG_CACHE_HOME");
    RunTheProgramWithACard();
}

// Neither the runtime folder nor the cache folder can hold the socket: five
// starts at the same instant still make one program, which shows every card.
TEST(SingleInstance, WithoutAFolderForTheSocketStartsAtTheSameInstantMakeOneProgram)
{
    if (ChildProcess::IsChild()) {
        RunTheProgramWithoutASocketFolder();
        return;
    }
    TestApp::EnsureApp();
    const TUserFolders folders(0500, false);
    ASSERT_TRUE(folders.Made);
    BpCardBuilder builder = BpCardBuilder::Kx40Card();
    for (int i = 0; i < 40; ++i)
        builder.Records.push_back(BpCardBuilder::Measurement(
            QDateTime(QDate(2026, 12, 13), QTime(10, 0)).addSecs(i * 1800), 110 + i % 30, 75 + i % 10, 66));
    const QString card = builder.WriteTo(folders.Root, QStringLiteral("Пациент.bpm"));
    QProcessEnvironment env = RuntimeFolder(folders.Runtime);
    env.insert(QStringLiteral("HOME"), folders.Home);
    CheckStartsAtTheSameInstant("WithoutAFolderForTheSocketStartsAtTheSameInstantMakeOneProgram", QStringList(5, card),
                                folders.Root + QStringLiteral("/go"), env);
}

namespace {
const char kHolderVar[] = "VORN_TEST_NAME_HOLDER";

// What a run of the program showed: the texts of its boxes, and how long
// after its start the first one came.
struct TRunBoxes {
    QStringList Texts;
    qint64 FirstAfterMs = -1;
};

// The child side of the tests below: the program from its start, under a
// home and runtime folder that take no files; `closeNow` is asked with its
// main window standing until it says to close it.
TRunBoxes RunTheProgramWithoutASocketFolderUntil(const std::function<bool()> &closeNow)
{
    TRunBoxes run;
    const TPermissionBitsApply modes;
    EXPECT_TRUE(modes.Applies());
    const EnvScope cache = EnvScope::Unset("XDG_CACHE_HOME");
    TestApp::EnsureApp();
    SetSettingsFilePath(TestPaths::ScratchDir() + QStringLiteral("/vorndesk.ini"));
    ShellTest::TBoxRecorder boxes;
    QElapsedTimer clock;
    const AppMessageBox::THook recorder = AppMessageBox::SetHook({});
    AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        if (run.FirstAfterMs < 0)
            run.FirstAfterMs = clock.elapsed();
        return recorder(r);
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TVornDesk_MainForm *form = VornDeskMainForm();
        if (form && closeNow()) {
            watch.stop();
            form->close();
        }
    });
    watch.start(20);
    clock.start();
    EXPECT_EQ(RunProgram({QStringLiteral("vorndesk")}), 0);
    AppMessageBox::SetHook(recorder);
    run.Texts = boxes.Texts();
    return run;
}

// The parent side: folders that take no files, the name outside the file
// system a start under them uses, and the environment of such a start.
struct TNoSocketFolder {
    TNoSocketFolder() : Run("XDG_RUNTIME_DIR", QFile::encodeName(Folders.Runtime))
    {
        const TPermissionBitsApply modes;
        if (!Folders.Made || !modes.Applies())
            return;
        Name = TInstanceServer::DefaultServerName();
        Env.insert(QStringLiteral("HOME"), Folders.Home);
        Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folders.Runtime);
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    bool Ready() const { return Name.startsWith(QLatin1Char('@')); }
    const TUserFolders Folders{0500, false};
    EnvScope Run;
    QString Name;
    QProcessEnvironment Env;
};
} // namespace

// Without a folder for the socket the starts meet under a name outside the
// file system, which another user of the computer can work out and take
// first. A start that finds it so cannot hand over nor listen: it runs on
// its own, and says so once.
TEST(SingleInstance, AStartFindingTheNameHeldByAnotherUserSaysSoOnce)
{
    if (ChildProcess::IsChild()) {
        const TRunBoxes run = RunTheProgramWithoutASocketFolderUntil([] { return true; });
        EXPECT_EQ(run.Texts, (QStringList{InstanceNameHeldText(qEnvironmentVariable(kHolderVar)),
                                          QStringLiteral("Вы действительно хотите выйти из программы?")}));
        return;
    }
    TestApp::EnsureApp();
    if (getuid() != 0)
        GTEST_SKIP() << TestSkip::kLimit << "needs to start a listener under another user";
    TNoSocketFolder start;
    ASSERT_TRUE(start.Ready()) << start.Name.toStdString();
    const TSquatter squatter(QFile::encodeName(start.Name));
    ASSERT_TRUE(squatter.Listening);
    uid_t holder = 0;
    ASSERT_TRUE(InstanceNameHeldByAnotherUser(start.Name, &holder));
    EXPECT_EQ(holder, uid_t(65534));
    const passwd *nobody = ::getpwuid(65534);
    start.Env.insert(QString::fromLatin1(kHolderVar),
                     nobody ? QString::fromLocal8Bit(nobody->pw_name) : QStringLiteral("65534"));
    const ChildProcess::TResult r =
        ChildProcess::RunTest(QStringLiteral("SingleInstance.AStartFindingTheNameHeldByAnotherUserSaysSoOnce"), start.Env);
    EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
}

// A program that binds the name outside the file system and does not
// listen, or listens and never takes a connection: a start that cannot
// reach its own user's program says so at once, runs alone, and takes the
// name once that program has gone, so the next start finds it.
TEST(SingleInstance, AStartBesideANameNobodyAnswersUnderSaysSoAndTakesItWhenFree)
{
    if (ChildProcess::IsChild()) {
        const QString end = qEnvironmentVariable(kGoVar) + QStringLiteral(".end");
        bool said = false;
        const TRunBoxes run = RunTheProgramWithoutASocketFolderUntil([&] {
            if (!std::exchange(said, true))
                Say("RUNS");
            return QFileInfo::exists(end);
        });
        EXPECT_EQ(run.Texts, (QStringList{InstanceNameHeldText(QString()),
                                          QStringLiteral("Вы действительно хотите выйти из программы?")}));
        // Each look at the name is answered at once: not one connection
        // time-out (2 s) passed before the start knew it runs alone.
        EXPECT_LT(run.FirstAfterMs, 2000);
        return;
    }
    TestApp::EnsureApp();
    if (getuid() != 0)
        GTEST_SKIP() << TestSkip::kLimit << "needs to hold the name under another user";
    for (const TSquat kind : {TSquat::BindsOnly, TSquat::NeverAccepts}) {
        SCOPED_TRACE(int(kind));
        TNoSocketFolder start;
        ASSERT_TRUE(start.Ready()) << start.Name.toStdString();
        auto squatter = std::make_unique<TSquatter>(QFile::encodeName(start.Name), 60, kind);
        ASSERT_TRUE(squatter->Listening);

        const QString go = start.Folders.Root + QStringLiteral("/go");
        start.Env.insert(QString::fromLatin1(kGoVar), go);
        QProcess child;
        ChildProcess::StartTest(
            child, QStringLiteral("SingleInstance.AStartBesideANameNobodyAnswersUnderSaysSoAndTakesItWhenFree"), start.Env);
        QByteArray output;
        const auto said = [&](const QByteArray &word) {
            output += child.readAll();
            return output.contains(word);
        };
        EXPECT_TRUE(TestWait::WaitFor([&] { return said("RUNS\n") || child.state() == QProcess::NotRunning; }, 60000));
        // Nobody of this user answers while the name is held.
        EXPECT_FALSE(InstanceIsRunning(start.Name, 500));
        squatter.reset();
        // The program running alone took the name: a later start reaches it.
        EXPECT_TRUE(TestWait::WaitFor(
            [&] { return SendInstanceRequest(start.Name, TInstanceServer::CodeRaise, QString(), 500); }, 30000));
        QFile endFile(go + QStringLiteral(".end"));
        ASSERT_TRUE(endFile.open(QIODevice::WriteOnly));
        endFile.close();
        EXPECT_TRUE(TestWait::WaitFor([&] { return child.state() == QProcess::NotRunning; }, 60000));
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
        }
        EXPECT_TRUE(said("[  PASSED  ] 1 test")) << output.constData();
    }
}
