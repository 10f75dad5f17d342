// A card save stopped at every call that changes a file (the save's own
// and those of the list of the program's files), and again the next
// start's sweep stopped at each of its calls, on each kind of file system a
// clinic has: a local disk; a share that takes neither the rename flag nor
// hard links; a medium mounted anew, where every inode number has changed;
// a folder read-only at the next start, writable at the one after; a share
// whose links fail for want of room; a stick that keeps no modes. After
// each, a start that can write; then the card's files are byte for byte as
// before the save or as after it, every file that holds the edit is in
// place or named, nothing else of the program's is left, and each box says
// only what was done.
#include "CardTestUtil.h"

#include "CallKill.h"
#include "ChildProcess.h"
#include "RecorderImage.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "Common/LeftAtStart.h"
#include "card/CreateCardPack.h"
#include "platform/OwnFiles.h"
#include "TestSkip.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

using namespace CardTest;
using namespace CallKill;

namespace {

constexpr char kKindVar[] = "VORN_CALLKILL_KIND";

const QString kTyped = QStringLiteral("Заключение, набранное перед сбоем");

struct TKind {
    const char *What;
    bool Legacy;
};

const TKind kKinds[] = {{"legacy set", true}, {"XML card", false}};

QString MainName(const TKind &k) { return k.Legacy ? QStringLiteral("card.ecg") : QStringLiteral("card.vorn"); }

void WriteCard(const TKind &k, const QString &path)
{
    if (k.Legacy) {
        ASSERT_TRUE(FullCard().Write(path));
        return;
    }
    QStringList info{QStringLiteral("Режим_исследования=24"), QStringLiteral("Дата_начала=05-03-24"),
                           QStringLiteral("Метка_файла=VORN"), QStringLiteral("Время_начала=09:30"),
                           QStringLiteral("Имя=Первый")};
    TCreateCardPack().CreateEcgCard(path, RecorderImage::MakeContent(30, 3, 7).Streams(), 1, info);
    ASSERT_TRUE(QFileInfo::exists(path));
}

TRun RunChild(const char *test, const TKind &kind, const QString &dir, const QString &config,
              const QStringList &shim, long killAt)
{
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kKindVar), QString::number(&kind - kKinds));
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kConfigVar), config);
    return CallKill::RunChild(QString::fromLatin1(test), env, dir, config, shim, killAt);
}

// One kill of the save at `k` (and of the first start at `j`, when not 0),
// then starts until one can write; the checks of CallKill.
void KillAndStart(const TKind &kind, const TBehaviour &b, const QString &templ, const TFolder &before,
                  const TFolder &after, long k, long j, bool &startKilled)
{
    SCOPED_TRACE(testing::Message() << b.What << ", " << kind.What << ", save killed at call " << k
                                    << (j ? ", first start killed at call " : "") << (j ? std::to_string(j) : ""));
    CallKill::TKill run;
    run.SaveTest = QStringLiteral("CardSaveCallKillChild.Save");
    run.StartTest = QStringLiteral("CardSaveCallKillChild.Start");
    run.Env.insert(QString::fromLatin1(kKindVar), QString::number(&kind - kKinds));
    run.Templ = templ;
    run.Before = before;
    run.After = after;
    CallKill::KillAndStart(run, b, k, j, startKilled);
}

// The number of calls a whole save makes, the folder before and after it.
void Measure(const TKind &kind, const TBehaviour &b, QString &templ, TFolder &before, TFolder &after, long &calls)
{
    templ = TestPaths::ScratchDir();
    WriteCard(kind, templ + QLatin1Char('/') + MainName(kind));
    before = OnDisk(templ);
    const QString dir = TestPaths::ScratchDir() + QStringLiteral("/card"), config = TestPaths::ScratchDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const QString &name : QDir(templ).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(templ + QLatin1Char('/') + name, dir + QLatin1Char('/') + name));
    const TRun save = RunChild("CardSaveCallKillChild.Save", kind, dir, config, b.Save, 0);
    ASSERT_FALSE(save.Killed);
    ASSERT_TRUE(save.Output.contains("SAVED")) << save.Output.toStdString();
    after = OnDisk(dir);
    calls = save.Calls;
    ASSERT_GT(calls, 0);
}

// A run of kill points can take minutes on a loaded machine: each test takes
// every parts-th point from `part` on, so that each stays well within its limit.
void KillEverywhere(size_t behaviour, size_t kindIndex, bool inSweep, long part = 0, long parts = 1)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TBehaviour b = Behaviours()[behaviour];
    const TKind &kind = kKinds[kindIndex];
    QString templ;
    TFolder before, after;
    long calls = 0;
    Measure(kind, b, templ, before, after, calls);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    int points = 0;
    for (long k = 1; k <= calls && !::testing::Test::HasFailure(); ++k) {
        bool startKilled = false;
        if (!inSweep) {
            if ((k - 1) % parts != part)
                continue;
            KillAndStart(kind, b, templ, before, after, k, 0, startKilled);
            ++points;
            continue;
        }
        // The sweep stopped at each of its calls, after saves stopped where
        // the start has the most to do (points from the seal on, where it
        // finishes or puts back a whole set) and once mid-way; a set's
        // sweep makes many calls, so fewer of its points.
        const long spread = kind.Legacy ? 2 : 5;
        const long from = calls * 2 / 3, stride = std::max(1L, (calls - from) / spread);
        if (k != calls / 2 && (k < from || (k - from) % stride != 0))
            continue;
        // Each start's points are shared out among the parts; every part
        // runs on until one of its own points lies past the start's last call.
        for (long j = 1; !::testing::Test::HasFailure(); ++j) {
            if ((j - 1) % parts != part)
                continue;
            KillAndStart(kind, b, templ, before, after, k, j, startKilled);
            if (!startKilled)
                break; // past the start's last call
            ++points;
        }
    }
    std::printf("TABLE: %s | %s | %s (part %ld of %ld) | %d kill points\n", b.What, kind.What, inSweep ? "sweep" : "save",
                part + 1, parts, points);
}

} // namespace

TEST(CardSaveCallKillChild, Save)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardSaveCallKill";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const TKind &kind = kKinds[qEnvironmentVariableIntValue(kKindVar)];
    const QString main = qEnvironmentVariable(kDirVar) + QLatin1Char('/') + MainName(kind);
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(main, true), 0) << card.GetLastError().toStdString();
    // In rounds, each round's edit of its own.
    const QString round = qEnvironmentVariable(kRoundVar);
    card.SetReportText(round.isEmpty() ? kTyped : kTyped + QStringLiteral(", раунд ") + round);
    ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
    std::printf("SAVED\n");
    std::fflush(stdout);
}

TEST(CardSaveCallKillChild, Start)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardSaveCallKill";
    StartChild();
}

// Each behaviour, each kind, the save and the sweep: a test of its own, so
// that each stays short and they run side by side.
#define KILL_TESTS(Name, index)                                                                                      \
    TEST(CardSaveCallKill, Name##LegacySave1) { KillEverywhere(index, 0, false, 0, 3); }                           \
    TEST(CardSaveCallKill, Name##LegacySave2) { KillEverywhere(index, 0, false, 1, 3); }                           \
    TEST(CardSaveCallKill, Name##LegacySave3) { KillEverywhere(index, 0, false, 2, 3); }                           \
    TEST(CardSaveCallKill, Name##XmlSave) { KillEverywhere(index, 1, false); }
KILL_TESTS(Ordinary, 0)
KILL_TESTS(NoFlagsNoLinks, 1)
KILL_TESTS(Renumbered, 2)
KILL_TESTS(ReadOnlyThenWritable, 3)
KILL_TESTS(LinksFailForRoom, 4)
KILL_TESTS(NoModes, 5)
KILL_TESTS(OlderList, 6)
#undef KILL_TESTS

#define SWEEP_IN_THREE(Name, index, kindIndex)                                                                    \
    TEST(CardSaveCallKill, Name##1) { KillEverywhere(index, kindIndex, true, 0, 3); }                              \
    TEST(CardSaveCallKill, Name##2) { KillEverywhere(index, kindIndex, true, 1, 3); }                              \
    TEST(CardSaveCallKill, Name##3) { KillEverywhere(index, kindIndex, true, 2, 3); }
#define SWEEP_IN_FOUR(Name, index, kindIndex)                                                                     \
    TEST(CardSaveCallKill, Name##1) { KillEverywhere(index, kindIndex, true, 0, 4); }                              \
    TEST(CardSaveCallKill, Name##2) { KillEverywhere(index, kindIndex, true, 1, 4); }                              \
    TEST(CardSaveCallKill, Name##3) { KillEverywhere(index, kindIndex, true, 2, 4); }                              \
    TEST(CardSaveCallKill, Name##4) { KillEverywhere(index, kindIndex, true, 3, 4); }
#define SWEEP_IN_SIX(Name, index, kindIndex)                                                                       \
    TEST(CardSaveCallKill, Name##1) { KillEverywhere(index, kindIndex, true, 0, 6); }                              \
    TEST(CardSaveCallKill, Name##2) { KillEverywhere(index, kindIndex, true, 1, 6); }                              \
    TEST(CardSaveCallKill, Name##3) { KillEverywhere(index, kindIndex, true, 2, 6); }                              \
    TEST(CardSaveCallKill, Name##4) { KillEverywhere(index, kindIndex, true, 3, 6); }                              \
    TEST(CardSaveCallKill, Name##5) { KillEverywhere(index, kindIndex, true, 4, 6); }                              \
    TEST(CardSaveCallKill, Name##6) { KillEverywhere(index, kindIndex, true, 5, 6); }
SWEEP_IN_SIX(OrdinaryLegacySweep, 0, 0)
SWEEP_IN_THREE(OrdinaryXmlSweep, 0, 1)
SWEEP_IN_SIX(NoFlagsNoLinksLegacySweep, 1, 0)
SWEEP_IN_THREE(NoFlagsNoLinksXmlSweep, 1, 1)
SWEEP_IN_SIX(RenumberedLegacySweep, 2, 0)
SWEEP_IN_FOUR(RenumberedXmlSweep, 2, 1)
SWEEP_IN_FOUR(LinksFailForRoomLegacySweep, 4, 0)

// The save killed inside each of its writes (a part of the write's bytes
// in, then the kill), the next start on the same medium and on the medium
// mounted anew, a share's ways included: the program knows what it wrote.
namespace {

void CutInsideWrites(size_t behaviour, size_t kindIndex)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TBehaviour b = Behaviours()[behaviour];
    const TKind &kind = kKinds[kindIndex];
    CallKill::TKill run;
    run.SaveTest = QStringLiteral("CardSaveCallKillChild.Save");
    run.StartTest = QStringLiteral("CardSaveCallKillChild.Start");
    run.Env.insert(QString::fromLatin1(kKindVar), QString::number(kindIndex));
    run.Templ = TestPaths::ScratchDir();
    WriteCard(kind, run.Templ + QLatin1Char('/') + MainName(kind));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    run.Before = OnDisk(run.Templ);
    long from = 0, calls = 0;
    MeasureSave(run, b, from, calls);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    CallKill::CutEverywhere(run, b, kind.What, from, unsigned(20261218 + 7 * behaviour + kindIndex));
}

} // namespace

#define CUT_TESTS(Name, index)                                                                                       \
    TEST(CardSaveCallKill, Name##LegacyCutInsideWrites) { CutInsideWrites(index, 0); }                               \
    TEST(CardSaveCallKill, Name##XmlCutInsideWrites) { CutInsideWrites(index, 1); }
CUT_TESTS(Ordinary, Ordinary)
CUT_TESTS(NoFlagsNoLinks, NoFlagsNoLinks)
CUT_TESTS(Renumbered, Renumbered)
CUT_TESTS(RenumberedNoLinks, RenumberedNoLinks)
#undef CUT_TESTS

// Rounds in a row on one card, each save and the start after it killed at a
// seeded random call, the medium mounted anew after each kill: what no table
// of points reaches (a start after a start killed, files of earlier rounds).
namespace {

void KillRounds(size_t behaviour, size_t kindIndex)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TBehaviour b = RoundBehaviours()[behaviour];
    const TKind &kind = kKinds[kindIndex];
    CallKill::TKill run;
    run.SaveTest = QStringLiteral("CardSaveCallKillChild.Save");
    run.StartTest = QStringLiteral("CardSaveCallKillChild.Start");
    run.Env.insert(QString::fromLatin1(kKindVar), QString::number(kindIndex));
    run.Templ = TestPaths::ScratchDir();
    WriteCard(kind, run.Templ + QLatin1Char('/') + MainName(kind));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // An older make's list knows files by their inodes alone: no remount.
    CallKill::KillRounds(run, b, kind.What, unsigned(20261217 + 31 * behaviour + kindIndex), 20, !b.OlderList);
}

} // namespace

#define ROUND_TESTS(Name, index)                                                                                     \
    TEST(CardSaveCallKillRounds, Name##Legacy) { KillRounds(index, 0); }                                             \
    TEST(CardSaveCallKillRounds, Name##Xml) { KillRounds(index, 1); }
ROUND_TESTS(Ordinary, 0)
ROUND_TESTS(NoFlagsNoLinks, 1)
ROUND_TESTS(ReadOnlyThenWritable, 2)
ROUND_TESTS(LinksFailForRoom, 3)
ROUND_TESTS(NoModes, 4)
ROUND_TESTS(OlderList, 5)
ROUND_TESTS(NoFlagsReadOnlyThenWritable, 6)
ROUND_TESTS(FatStick, 7)
#undef ROUND_TESTS
