#pragma once
// One running program per user. A second start hands its request to the
// first over a local socket that only the same user can reach: code 1 brings
// the running program to the front, code 2 opens a file there.
#include "CommandLineUnit.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QTimer;
class TVornDesk_MainForm;

class TInstanceServer : public QObject {
    Q_OBJECT
public:
    enum TCode { CodeRaise = 1, CodeOpenFile = 2 };

    explicit TInstanceServer(QObject *parent = nullptr);
    ~TInstanceServer() override;

    // Listens under `name`; a socket left behind by a crashed program is
    // removed first. False when another program answers under the name.
    bool Listen(const QString &name);
    // After a failed Listen, for a name outside the file system that
    // another program holds: listens as soon as that program has let the
    // name go, so that later starts find this one. Close ends the wait.
    void ListenWhenFree(const QString &name);
    // Stops taking requests; later starts find nobody and run on their own.
    void Close();

    // The socket the program listens on: in the user's runtime folder
    // ($XDG_RUNTIME_DIR when it is an absolute folder of the user's own that
    // nobody else may enter and this process can make files in), else in a
    // folder of the user's own made with mode 0700 under their cache folder
    // and checked the same way. Never a guessable name in the
    // shared temporary folder, where another user could hold it first.
    // When neither folder is usable, a name of this user's outside the file
    // system (it starts with "@"), which has no lock beside it.
    static QString DefaultServerName();

Q_SIGNALS:
    void RaiseRequested();
    // For any absolute path: whether a file is there is the opening's to
    // find out, off the window's thread.
    void OpenFileRequested(const QString &path);

private:
    void AcceptConnection();
    void ReadRequest(QLocalSocket *socket);

    QLocalServer *Server = nullptr;
    QTimer *Retry = nullptr;
};

// One request as it travels: a 4-byte code, a 4-byte length and the path in
// the file-name encoding, all little-endian. The path ends at its first NUL.
struct TInstanceRequest {
    quint32 Code = 0;
    QString Path;
};
enum TInstanceFrameState { FrameIncomplete, FrameInvalid, FrameComplete };
// Reads one request from the start of `bytes`; `used` is the frame's size.
TInstanceFrameState ParseInstanceRequest(const QByteArray &bytes, TInstanceRequest &request, qsizetype *used = nullptr);
// The frame of a request; empty when the path is too long for one.
QByteArray InstanceRequestFrame(quint32 code, const QString &path);

// Whether a program of this user answers under `name` (nothing is sent).
bool InstanceIsRunning(const QString &name, int timeoutMs = 2000);

// Whether a program of another user answers under `name` (anyone may take
// a name outside the file system first); `holder` gets that user.
bool InstanceNameHeldByAnotherUser(const QString &name, uid_t *holder = nullptr, int timeoutMs = 2000);
// A start that could neither hand over nor listen: when another user holds
// the name, or something holds a name outside the file system without
// answering, the user hears once that this program runs on its own, and so
// will each later start while the name stays held.
void TellInstanceNameHeld(const QString &name);
// The box's text; an empty user name: the holder is not known.
QString InstanceNameHeldText(const QString &userName);

// Sends one request to the program listening under `name`. False when none
// answers, or when the one answering runs as another user (then this start
// becomes the running program).
bool SendInstanceRequest(const QString &name, int code, const QString &path = QString(), int timeoutMs = 2000);

// A start with the program already running for this user hands its request
// over and ends; returns whether this start is over. A host launch always
// runs on its own (the host waits for the result of exactly this start). The
// file is never looked at here (it may lie on a share that stops
// answering): the running program tells a file that is not there. A name no
// file call can spell is reported here.
// `decided` runs before that report, which waits for the user.
bool HandOverToRunningInstance(const TCommandLineRequest &request, const QString &serverName,
                               const std::function<void()> &decided = {});

// One start's decision whether it runs the program, taken under a lock file
// beside the socket: of two starts at the same instant the second waits
// until the first listens, then hands its request over. A name without a
// folder has no lock: both find nobody, one takes the name, and the other,
// whose Listen fails, hands over then. Without a socket name there is
// nothing to decide and the start runs.
class TInstanceStart {
public:
    explicit TInstanceStart(const QString &serverName, int waitMs = 20000);
    ~TInstanceStart();
    TInstanceStart(const TInstanceStart &) = delete;
    TInstanceStart &operator=(const TInstanceStart &) = delete;

    // True: the request went to the running program and this start is over.
    bool HandOver(const TCommandLineRequest &request);
    // This start runs the program: it listens, then lets waiting starts on.
    bool Listen(TInstanceServer &server);
    void Release();

private:
    QString ServerName;
    std::unique_ptr<QLockFile> Lock;
};

// Hands the requests of later starts to the main window for as long as it
// stands: once it has agreed to close, none is taken any more.
void ServeMainWindow(TInstanceServer &server, TVornDesk_MainForm &form);
