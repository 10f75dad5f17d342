#pragma once
// What the race tests share: a child test program run beside the test, the
// lines it tells its parent ("TAG:..."), and the parent's wait for them.
#include "WaitFor.h"

#include <QByteArray>
#include <QProcess>

#include <cstdio>
#include <functional>

namespace RaceChild {

// A line to the parent, at once.
inline void Say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// A line "TAG:..." of a child's output; empty when none came yet.
inline QByteArray Told(const QByteArray &output, const QByteArray &tag)
{
    const QByteArray lines = '\n' + output;
    const qsizetype at = lines.indexOf('\n' + tag + ':');
    return at < 0 ? QByteArray() : lines.mid(at + tag.size() + 2).split('\n').front();
}

struct TChild {
    QProcess Process;
    QByteArray Output;
    // Waits until `done` holds of the output or the child has ended.
    bool Until(const std::function<bool(const QByteArray &)> &done, int ms = 120000)
    {
        return TestWait::WaitFor(
                   [&] {
                       Process.waitForReadyRead(20);
                       Output += Process.readAll();
                       return done('\n' + Output) || Process.state() == QProcess::NotRunning;
                   },
                   ms)
            && done('\n' + Output);
    }
    bool Has(const QByteArray &tag) { return Until([&](const QByteArray &o) { return o.contains('\n' + tag); }); }
    // The child's end, and all it told.
    bool End(int ms = 60000)
    {
        const bool ended = Process.state() == QProcess::NotRunning || Process.waitForFinished(ms);
        Output += Process.readAll();
        return ended;
    }
};

} // namespace RaceChild
