// An export killed inside each of its writes (a seeded part of the write's
// bytes in, then the kill): a report written whole at once (an RTF, HTML or
// PDF export) and one written piece by piece (a print to a file). The next
// start, on the same medium and on the medium mounted anew, leaves nothing
// of the program's, and its box says only what was done.
#include "CallKill.h"
#include "TestSkip.h"
#include "ChildProcess.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "Common/AtomicSave.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace CallKill;

namespace {

constexpr char kKindVar[] = "VORN_EXPORTKILL_KIND";
const QString kExport = QStringLiteral("report.rtf");

// A report of a few hundred kilobytes, different in each line.
QByteArray Report()
{
    QByteArray bytes = "{\\rtf1\\ansi\n";
    for (int i = 0; bytes.size() < 300 * 1024; ++i)
        bytes += "\\par Row " + QByteArray::number(i) + " of the report, " + QByteArray::number(i * 7919 % 104729) + '\n';
    return bytes + "}\n";
}

} // namespace

TEST(ExportCallKillChild, Export)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ExportCallKill";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const QString path = qEnvironmentVariable(kDirVar) + QLatin1Char('/') + kExport;
    const QByteArray bytes = Report();
    TellFrom();
    if (qEnvironmentVariableIntValue(kKindVar) == 0) {
        QString error;
        ASSERT_TRUE(AtomicSave::WriteFile(path, bytes, &error)) << error.toStdString();
    } else {
        // As a print to a file: pages written as they are made.
        AtomicSave::TPieceWriter writer(path);
        ASSERT_TRUE(writer.Open());
        for (qsizetype at = 0; at < bytes.size(); at += 64 * 1024)
            ASSERT_TRUE(writer.Write(bytes.constData() + at, std::min<qsizetype>(64 * 1024, bytes.size() - at)));
        QString error;
        ASSERT_TRUE(writer.Commit(&error)) << error.toStdString();
    }
    TellSaved();
}

TEST(ExportCallKillChild, Start)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ExportCallKill";
    StartChild();
}

namespace {

void CutInsideWrites(size_t behaviour, int kind)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TBehaviour b = Behaviours()[behaviour];
    TKill run;
    run.SaveTest = QStringLiteral("ExportCallKillChild.Export");
    run.StartTest = QStringLiteral("ExportCallKillChild.Start");
    run.Env.insert(QString::fromLatin1(kKindVar), QString::number(kind));
    run.Templ = TestPaths::ScratchDir();
    run.Before = OnDisk(run.Templ);
    long from = 0, calls = 0;
    MeasureSave(run, b, from, calls);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(run.After.count(kExport), 1u);
    CutEverywhere(run, b, kind == 0 ? "export written whole" : "export written piece by piece", from,
                  unsigned(20261218 + 3 * behaviour + unsigned(kind)));
}

} // namespace

TEST(ExportCallKill, WrittenWholeCutInsideWrites) { CutInsideWrites(Ordinary, 0); }
TEST(ExportCallKill, WrittenWholeCutInsideWritesMountedAnew) { CutInsideWrites(Renumbered, 0); }
TEST(ExportCallKill, WrittenInPiecesCutInsideWrites) { CutInsideWrites(Ordinary, 1); }
TEST(ExportCallKill, WrittenInPiecesCutInsideWritesMountedAnew) { CutInsideWrites(RenumberedNoLinks, 1); }
