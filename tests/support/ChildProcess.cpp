#include "ChildProcess.h"

#include "WaitFor.h"

#include <QCoreApplication>
#include <QProcess>

namespace ChildProcess {

const char *const kChildMark = "VORN_TEST_CHILD";

bool IsChild()
{
    return qEnvironmentVariableIsSet(kChildMark);
}

bool TResult::Passed() const
{
    return Finished && ExitCode == 0 && Output.contains("[  PASSED  ] 1 test") && !Output.contains("[  SKIPPED ]");
}

void StartTest(QProcess &child, const QString &suiteDotName, const QProcessEnvironment &env)
{
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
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
    r.Finished = child.waitForFinished(240000);
    if (!r.Finished)
        child.kill();
    r.ExitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    r.Output = child.readAll();
    return r;
}

TResult RunTestOnX11(const QString &suiteDotName)
{
    TResult r;
    if (IsChild()) {
        r.Output = "the child did not get an X server";
        return r;
    }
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

bool TXvfb::Start()
{
    // The server picks a free display itself and writes its number once it
    // takes connections.
    Server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!Server->waitForStarted(20000))
        return false;
    QByteArray number;
    TestWait::WaitFor([&] {
        number += Server->readAllStandardOutput();
        return number.contains('\n') || Server->state() == QProcess::NotRunning;
    }, 30000);
    bool ok = false;
    const int n = number.trimmed().toInt(&ok);
    if (!ok)
        return false;
    DisplayName = QStringLiteral(":%1").arg(n);
    return true;
}

} // namespace ChildProcess
