#pragma once
// Some checks need a process of their own: a sound layer that looks for its
// outputs once per process, a window system other than the one the suite runs
// on. Such a test runs itself again, alone, in a child with a changed
// environment, and the child's verdict becomes the test's.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QProcess;

namespace ChildProcess {

// Set in the child, so the test knows which side it is on.
extern const char *const kChildMark;
bool IsChild();

struct TResult
{
    bool Finished = false;
    int ExitCode = -1;
    QByteArray Output;
    // The child ran the one test and it passed.
    bool Passed() const;
    // The child ran the one test, found nothing wrong and skipped the rest.
    bool Skipped() const;
};

// Runs the test "Suite.Name" of this test program in a child with `env`
// (added to this process's environment) and the child mark set.
TResult RunTest(const QString &suiteDotName, const QProcessEnvironment &env);
// The same, with `inChild` run in the child between fork and exec (a new
// mount namespace, say); it ends the child with _exit where it cannot do
// its part.
TResult RunTest(const QString &suiteDotName, const QProcessEnvironment &env, const std::function<void()> &inChild);
// The same child, started and left running: the test goes on meanwhile
// (its output is merged into one channel).
void StartTest(QProcess &child, const QString &suiteDotName, const QProcessEnvironment &env);

// Runs the test again in a child on a private X server with Qt's X11
// platform; the child's verdict is the result. A child that got no X server
// fails rather than running itself again.
TResult RunTestOnX11(const QString &suiteDotName);

// A private X server (Xvfb) for one test; DISPLAY value ":N" once started.
class TXvfb
{
public:
    TXvfb();
    ~TXvfb();
    bool Start(QSize screen = QSize(1280, 1024));
    QString Display() const { return DisplayName; }

private:
    std::unique_ptr<QProcess> Server;
    QString DisplayName;
};

// A private desktop: an X server of one size with a window manager on it
// (a program such as "icewm" or "openbox"), up once the manager has taken
// the screen: it names itself on the root window and tells the free area.
class TDesktop
{
public:
    TDesktop(const QString &windowManager, QSize screen);
    ~TDesktop();
    // Why there is no desktop: a program not installed (the test is then
    // skipped), or one that did not start.
    QString Missing;
    QString Error;
    bool Up() const { return Missing.isEmpty() && Error.isEmpty(); }
    QString Display() const { return Server.Display(); }
    // The environment of a child that shows its windows there.
    QProcessEnvironment Environment() const;

private:
    TXvfb Server;
    std::unique_ptr<QProcess> Manager;
};

} // namespace ChildProcess
