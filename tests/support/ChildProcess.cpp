/*
 * Runs single tests of this program again in child processes and sets up private X servers and
 * window managers for them. RunTest starts the child through StartTest, waits for it and packs
 * exit state and output into a TResult, whose two verdict methods read gtest's summary text.
 * RunTestOnX11 puts a TXvfb under such a child; TDesktop starts a TXvfb with a window manager on
 * it and waits until the manager has published its properties on the root window. The mark in the
 * child's environment tells the two sides apart and stops RunTestOnX11 from nesting.
 */
#include "ChildProcess.h"

#include "WaitFor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace ChildProcess {

const char *const kChildMark = "VORN_TEST_CHILD";

bool IsChild()
{
    return qEnvironmentVariableIsSet(kChildMark);
}

bool TResult::Passed() const
{
    // Exit code 0 is not proof enough: a skipped test ends with it too, and by default so does a
    // filter that matches no test. The summary line must therefore name one passed test.
    return Finished && ExitCode == 0 && Output.contains("[  PASSED  ] 1 test") && !Output.contains("[  SKIPPED ]");
}

bool TResult::Skipped() const
{
    return Finished && ExitCode == 0 && Output.contains("[  SKIPPED ] 1 test") && !Output.contains("[  FAILED  ]");
}

void StartTest(QProcess &child, const QString &suiteDotName, const QProcessEnvironment &env)
{
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    // Later inserts win: `env` overrides what is inherited, and the mark overrides both.
    all.insert(env);
    all.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
    child.setProcessEnvironment(all);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + suiteDotName});
}

TResult RunTest(const QString &suiteDotName, const QProcessEnvironment &env)
{
    return RunTest(suiteDotName, env, {});
}

TResult RunTest(const QString &suiteDotName, const QProcessEnvironment &env, const std::function<void()> &inChild)
{
    QProcess child;
    if (inChild)
        child.setChildProcessModifier(inChild);
    StartTest(child, suiteDotName, env);
    TResult r;
    // Passed and Skipped look at Finished first, so a child that outlived these four minutes, or
    // never started, counts as neither, whatever its exit code reads.
    r.Finished = child.waitForFinished(240000);
    if (!r.Finished)
        child.kill();
    // A crashed child has no exit code of its own; -1 keeps it from reading as a success.
    r.ExitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    r.Output = child.readAll();
    return r;
}

TResult RunTestOnX11(const QString &suiteDotName)
{
    TResult r;
    // Finished stays false on this path and the next, so neither verdict holds and Output carries
    // the reason.
    if (IsChild()) {
        r.Output = "the child did not get an X server";
        return r;
    }
    // Destroyed after RunTest has returned, so the display stays up while the child is waited for.
    TXvfb x;
    if (!x.Start()) {
        r.Output = "Xvfb did not start";
        return r;
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return RunTest(suiteDotName, env);
}

TXvfb::TXvfb() : Server(std::make_unique<QProcess>()) {}

TXvfb::~TXvfb()
{
    if (Server->state() != QProcess::NotRunning) {
        Server->terminate();
        if (!Server->waitForFinished(10000))
            Server->kill();
        Server->waitForFinished(10000);
    }
}

bool TXvfb::Start(QSize screen)
{
    // The server picks a free display itself and writes its number once it
    // takes connections.
    Server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"),
                                           QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!Server->waitForStarted(20000))
        return false;
    QByteArray number;
    // The number may arrive in pieces, so they are gathered up to the newline. A server that exits
    // ends the wait early.
    TestWait::WaitFor([&] {
        number += Server->readAllStandardOutput();
        return number.contains('\n') || Server->state() == QProcess::NotRunning;
    }, 30000);
    bool ok = false;
    // "99\n" gives ":99"; no output at all fails the conversion and so the start.
    const int n = number.trimmed().toInt(&ok);
    if (!ok)
        return false;
    DisplayName = QStringLiteral(":%1").arg(n);
    return true;
}

namespace {

// Whether the root window holds every one of `names`.
bool RootHolds(xcb_connection_t *c, std::initializer_list<const char *> names)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    bool holds = true;
    for (const char *name : names) {
        // The 1 asks for an existing atom only: a name nobody has used yet gives XCB_ATOM_NONE
        // instead of being created by the question.
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
        xcb_get_property_reply_t *value =
            atom && atom->atom != XCB_ATOM_NONE
                ? xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_ANY, 0, 1), nullptr)
                : nullptr;
        // A property that is not set comes back with type NONE. The loop goes on after a miss, and
        // free accepts the null replies.
        holds = holds && value && value->type != XCB_ATOM_NONE;
        std::free(value);
        std::free(atom);
    }
    return holds;
}

} // namespace

TDesktop::TDesktop(const QString &windowManager, QSize screen) : Manager(std::make_unique<QProcess>())
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        Missing = QStringLiteral("Xvfb is not installed");
        return;
    }
    const QString manager = QStandardPaths::findExecutable(windowManager);
    if (manager.isEmpty()) {
        Missing = windowManager + QStringLiteral(" is not installed");
        return;
    }
    if (!Server.Start(screen)) {
        Error = QStringLiteral("Xvfb did not start");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Server.Display());
    Manager->setProcessEnvironment(env);
    Manager->setProcessChannelMode(QProcess::MergedChannels);
    Manager->start(manager, {});
    if (!Manager->waitForStarted(20000)) {
        Error = windowManager + QStringLiteral(" did not start");
        return;
    }
    // One connection for the whole wait: the server takes only so many.
    xcb_connection_t *c = xcb_connect(Server.Display().toLocal8Bit().constData(), nullptr);
    // The wait also ends when the manager exits, which is why its state is checked again below.
    // xcb_connect returns an object even on failure, so it is disconnected in either case.
    const bool ready = !xcb_connection_has_error(c) && TestWait::WaitFor(
        [&] {
            return Manager->state() == QProcess::NotRunning
                   || RootHolds(c, {"_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"});
        },
        30000);
    xcb_disconnect(c);
    if (!ready || Manager->state() == QProcess::NotRunning)
        Error = windowManager + QStringLiteral(" did not take the screen: ") + QString::fromLocal8Bit(Manager->readAll());
}

TDesktop::~TDesktop()
{
    // The manager goes first, while its display still exists: the Server member is destroyed only
    // after this body.
    if (Manager->state() != QProcess::NotRunning) {
        Manager->terminate();
        if (!Manager->waitForFinished(10000))
            Manager->kill();
        Manager->waitForFinished(10000);
    }
}

QProcessEnvironment TDesktop::Environment() const
{
    // Holds just the additions; StartTest lays them over this process's environment.
    QProcessEnvironment env;
    env.insert(QStringLiteral("DISPLAY"), Server.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

} // namespace ChildProcess
