#pragma once
// One running program per user. A second start hands its request to the
// first over a local socket that only the same user can reach: code 1 brings
// the running program to the front, code 2 opens a file there.
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class TInstanceServer : public QObject {
    Q_OBJECT
public:
    enum TCode { CodeRaise = 1, CodeOpenFile = 2 };

    explicit TInstanceServer(QObject *parent = nullptr);
    ~TInstanceServer() override;

    // Listens under `name`; a socket left behind by a crashed program is
    // removed first. False when another program answers under the name.
    bool Listen(const QString &name);

    // The per-user name the program listens under.
    static QString DefaultServerName();

Q_SIGNALS:
    void RaiseRequested();
    // Only for a path that names an existing regular file.
    void OpenFileRequested(const QString &path);

private:
    void AcceptConnection();
    void ReadRequest(QLocalSocket *socket);

    QLocalServer *Server = nullptr;
};

// Sends one request to the program listening under `name`. False when none
// answers, or when the one answering runs as another user (then this start
// becomes the running program).
bool SendInstanceRequest(const QString &name, int code, const QString &path = QString(), int timeoutMs = 2000);
