// A card whose save a kill cut off, opened by the next start while that
// start's sweep puts it right (reopening it is a user's first act after a
// crash), and saved by a second program at the same moment. The sweep is
// held at each of its calls that change a file in turn (the file-call shim
// makes that call wait), so that the open and the second program's save
// meet it at every step: both wait while the sweep is at work on the card,
// the open reads the card whole (never "not found", never a set of new and
// old files together), and the second program's save succeeds.
#include "CardTestUtil.h"

#include "CallKill.h"
#include "ChildProcess.h"
#include "RaceChild.h"
#include "RecorderImage.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "Common/AppMessageBox.h"
#include "Common/AtomicSave.h"
#include "Common/LeftAtStart.h"
#include "Common/OffWindowWork.h"
#include "card/CreateCardPack.h"
#include "platform/SweepWait.h"
#include "shell/CardOpenRead.h"
#include "TestSkip.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace CardTest;
using namespace CallKill;
using namespace RaceChild;

namespace {

constexpr char kKindVar[] = "VORN_RACE_KIND";
constexpr char kGoVar[] = "VORN_RACE_GO";     // the second program saves once it stands
constexpr char kHeldVar[] = "VORN_RACE_HELD"; // the sweep's held call goes on once it stands

const QString kOld = QStringLiteral("Заключение до сбоя");
const QString kTyped = QStringLiteral("Заключение, набранное перед сбоем");
const QString kSecond = QStringLiteral("Заключение второй программы");

struct TKind {
    const char *What;
    bool Legacy;
};
const TKind kKinds[] = {{"legacy set", true}, {"XML card", false}};

QString MainName(const TKind &k) { return k.Legacy ? QStringLiteral("card.ecg") : QStringLiteral("card.vorn"); }

const TKind &ChildKind() { return kKinds[qEnvironmentVariableIntValue(kKindVar)]; }
QString ChildCard() { return qEnvironmentVariable(kDirVar) + QLatin1Char('/') + MainName(ChildKind()); }

void WriteCard(const TKind &k, const QString &path)
{
    if (k.Legacy) {
        ASSERT_TRUE(FullCard().Write(path));
    } else {
        QStringList info{QStringLiteral("Режим_исследования=24"), QStringLiteral("Дата_начала=05-03-24"),
                           QStringLiteral("Метка_файла=VORN"), QStringLiteral("Время_начала=09:30"),
                           QStringLiteral("Имя=Первый")};
        TCreateCardPack().CreateEcgCard(path, RecorderImage::MakeContent(30, 3, 7).Streams(), 1, info);
    }
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0) << card.GetLastError().toStdString();
    card.SetReportText(kOld);
    ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
}

// Whether an ended program's list still names a save (the sweep is yet to
// settle it, or is at it).
// Its lock then: empty when none does.
QString SaveListed(const QString &config)
{
    const QDir lists(ListFolder(config));
    for (const QString &name : lists.entryList({QStringLiteral("*.list")}, QDir::Files | QDir::Hidden))
        if (('\n' + TestFiles::ReadBytes(lists.filePath(name))).contains("\nS "))
            return lists.filePath(name.left(name.size() - 5) + QStringLiteral(".lock"));
    return {};
}

// Whether a sweep holds the lock `path` now (the sweep stands still while
// the test looks: it is held at one of its calls).
bool LockHeld(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// The card's save killed right before its first rename (every new file
// written and flushed): the next start's sweep finishes it, file by file.
// That start is held at its call `j`; its open, and the save of a second
// program that had the card open before the crash, race the sweep there.
// False once the sweep makes fewer calls than `j`.
bool RaceAt(const TKind &kind, const QString &templ, long k, long j)
{
    SCOPED_TRACE(testing::Message() << kind.What << ", the sweep held at its call " << j);
    const QString dir = TestPaths::ScratchDir() + QStringLiteral("/card"), config = TestPaths::ScratchDir();
    const QString go = TestPaths::ScratchDir() + QStringLiteral("/go"), held = TestPaths::ScratchDir() + QStringLiteral("/held");
    EXPECT_TRUE(QDir().mkpath(dir));
    for (const QString &name : QDir(templ).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(QFile::copy(templ + QLatin1Char('/') + name, dir + QLatin1Char('/') + name));
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kKindVar), QString::number(&kind - kKinds));
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kConfigVar), config);
    env.insert(QString::fromLatin1(kGoVar), go);
    env.insert(QString::fromLatin1(kHeldVar), held);

    TChild second;
    ChildProcess::StartTest(second.Process, QStringLiteral("CardSweepRaceChild.Second"), env);
    EXPECT_TRUE(second.Has("LOADED")) << second.Output.toStdString();

    const TRun save = CallKill::RunChild(QStringLiteral("CardSweepRaceChild.Save"), env, dir, config, {}, k);
    EXPECT_TRUE(save.Killed) << save.Output.toStdString();

    QProcessEnvironment shimmed = env;
    shimmed.insert(QStringLiteral("LD_PRELOAD"), ShimPreload());
    shimmed.insert(QStringLiteral("VORN_SHIM_WATCH"), dir + QLatin1Char(':') + ListFolder(config));
    shimmed.insert(QStringLiteral("VORN_SHIM_HOLD_AT"), QString::number(j) + QLatin1Char(':') + held);
    TChild first;
    ChildProcess::StartTest(first.Process, QStringLiteral("CardSweepRaceChild.First"), shimmed);
    // A call the program makes on its own thread (the start before its sweep
    // goes on in the background, or the start's box marking what it told),
    // held there: no open can meet the sweep at that call; let it go.
    const QString mark = held + QStringLiteral(".held");
    const auto heldOwnThread = [&mark, &first] {
        return TestFiles::ReadBytes(mark).trimmed().toLongLong() == first.Process.processId();
    };
    EXPECT_TRUE(first.Until([&](const QByteArray &o) { return o.contains("\nOPENING") || heldOwnThread(); }));
    if (!first.Output.contains("\nOPENING") && heldOwnThread()) {
        EXPECT_TRUE(TestFiles::WriteBytes(held, {}));
    }
    EXPECT_TRUE(first.Has("OPENING")) << first.Output.toStdString();
    const bool sweepHeld = Told(first.Output, "OPENING") == "held";
    // The sweep yet to settle the card (its save still listed): the open
    // waits, and so does the second program's save while that sweep holds
    // the list (before, it finds an ended program's save nobody is at).
    const QString listed = sweepHeld ? SaveListed(config) : QString();
    const bool atWork = !listed.isEmpty(), locked = atWork && LockHeld(listed);
    if (atWork) {
        EXPECT_TRUE(first.Until([](const QByteArray &o) { return o.contains("\nWAITING") || o.contains("\nREAD:"); }));
        EXPECT_TRUE(first.Output.contains("WAITING")) << "read while the sweep was at work:\n"
                                                      << first.Output.toStdString();
    }
    EXPECT_TRUE(TestFiles::WriteBytes(go, {}));
    if (locked) {
        EXPECT_TRUE(second.Until([](const QByteArray &o) { return o.contains("\nWAITING") || o.contains("\nSAVED:"); }));
        EXPECT_TRUE(second.Output.contains("WAITING")) << "saved while the sweep was at work:\n"
                                                       << second.Output.toStdString();
    } else {
        // Nobody at work on the card (the start held before it takes the
        // list, or past it): the save goes through without waiting, and the
        // sweep goes on once it is done. (A sweep that comes to the card
        // while a save of it is under way waits for the card's lock: see
        // CardLockRace.)
        EXPECT_TRUE(second.Has("SAVED")) << second.Output.toStdString();
    }
    EXPECT_TRUE(TestFiles::WriteBytes(held, {}));

    EXPECT_TRUE(first.Has("READ")) << first.Output.toStdString();
    EXPECT_TRUE(second.Has("SAVED")) << second.Output.toStdString();
    for (QProcess *child : {&first.Process, &second.Process})
        EXPECT_TRUE(child->state() == QProcess::NotRunning || child->waitForFinished(60000));
    first.Output += first.Process.readAll();
    second.Output += second.Process.readAll();
    EXPECT_TRUE((ChildProcess::TResult{true, first.Process.exitCode(), first.Output}.Passed()))
        << first.Output.toStdString();
    EXPECT_TRUE((ChildProcess::TResult{true, second.Process.exitCode(), second.Output}.Passed()))
        << second.Output.toStdString();

    // The open read the card whole: as before the save, as after it, or as
    // the second program saved it.
    const QList<QByteArray> read = Told(first.Output, "READ").split(':');
    EXPECT_EQ(read.value(0), QByteArray::number(int(TCardOpenRead::EcgCard))) << first.Output.toStdString();
    const QString text = QString::fromUtf8(QByteArray::fromHex(read.value(1)));
    EXPECT_TRUE(text == kOld || text == kTyped || text == kSecond) << text.toStdString();
    // The second program's save went through.
    EXPECT_EQ(Told(second.Output, "SAVED").split(':').front(), "0") << second.Output.toStdString();
    return sweepHeld;
}

// The calls of a whole save, and the one right before its first rename.
void Measure(const TKind &kind, QString &templ, long &k)
{
    templ = TestPaths::ScratchDir();
    WriteCard(kind, templ + QLatin1Char('/') + MainName(kind));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const QString dir = TestPaths::ScratchDir() + QStringLiteral("/card"), config = TestPaths::ScratchDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const QString &name : QDir(templ).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(templ + QLatin1Char('/') + name, dir + QLatin1Char('/') + name));
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kKindVar), QString::number(&kind - kKinds));
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kConfigVar), config);
    const TRun save = CallKill::RunChild(QStringLiteral("CardSweepRaceChild.Save"), env, dir, config, {}, 0);
    ASSERT_TRUE(save.Output.contains("SAVED")) << save.Output.toStdString();
    k = Told('\n' + save.Output, "PLACING").toLong() + 1;
    ASSERT_GT(k, 1);
}

void RaceEverywhere(size_t kindIndex, long part = 0, long parts = 1)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TKind &kind = kKinds[kindIndex];
    QString templ;
    long k = 0;
    Measure(kind, templ, k);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    int points = 0;
    for (long j = 1 + part; !::testing::Test::HasFailure(); j += parts) {
        if (!RaceAt(kind, templ, k, j))
            break; // past the sweep's last call
        ++points;
    }
    EXPECT_GT(points, 0);
    std::printf("RACE: %s (part %ld of %ld) | the sweep held at %d of its calls\n", kind.What, part + 1, parts, points);
}

} // namespace

// The save, as the window makes it; told where its renames begin.
TEST(CardSweepRaceChild, Save)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardSweepRace";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(ChildCard(), true), 0) << card.GetLastError().toStdString();
    card.SetReportText(kTyped);
    const QString count = qEnvironmentVariable("VORN_SHIM_COUNT");
    AtomicSave::SetStepForTest([&count](AtomicSave::TStep step) {
        if (step == AtomicSave::TStep::Placing)
            Say("PLACING:" + TestFiles::ReadBytes(count).trimmed());
    });
    ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
    AtomicSave::SetStepForTest({});
    Say("SAVED");
}

// The next start: its sweep, and the card opened as the window opens it.
TEST(CardSweepRaceChild, First)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardSweepRace";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    TestApp::EnsureApp();
    const AppMessageBox::THook oldBox =
        AppMessageBox::SetHook([](const AppMessageBox::TRequest &) { return int(AppMessageBox::mrOk); });
    SweepWait::SetWaitingForTest([](const QString &) { Say("WAITING"); });
    const QString release = qEnvironmentVariable(kHeldVar), mark = release + QStringLiteral(".held");
    const auto heldNow = [&] { return QFileInfo::exists(mark) && !QFileInfo::exists(release); };
    LeftAtStart::Sweep(nullptr);
    ASSERT_TRUE(TestWait::WaitFor([&] { return heldNow() || !SweepWait::SweepingForTest(); }, 120000));
    Say(QByteArray("OPENING:") + (heldNow() ? "held" : "done"));
    TWorkStop stop;
    const std::shared_ptr<TCardOpenRead> read = CardOpenRead::Read(ChildCard(), false, true, stop);
    const QString text = read->Ecg && read->Ecg->IsLoaded() ? read->Ecg->GetReportText() : read->Cause;
    Say("READ:" + QByteArray::number(int(read->Kind)) + ':' + text.toUtf8().toHex());
    ASSERT_TRUE(TestWait::WaitFor([] { return !SweepWait::SweepingForTest(); }, 120000));
    SweepWait::SetWaitingForTest({});
    AppMessageBox::SetHook(oldBox);
}

// A second program that had the card open before the crash, and saves it
// once told.
TEST(CardSweepRaceChild, Second)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardSweepRace";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    TestApp::EnsureApp();
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(ChildCard(), true), 0) << card.GetLastError().toStdString();
    Say("LOADED");
    SweepWait::SetWaitingForTest([](const QString &) { Say("WAITING"); });
    ASSERT_TRUE(TestWait::WaitFor([] { return QFileInfo::exists(qEnvironmentVariable(kGoVar)); }, 120000));
    card.SetReportText(kSecond);
    const int saved = card.SaveCard(QString());
    Say("SAVED:" + QByteArray::number(saved) + ':' + card.GetLastError().toUtf8().toHex());
    SweepWait::SetWaitingForTest({});
}

TEST(CardSweepRace, LegacySet1) { RaceEverywhere(0, 0, 2); }
TEST(CardSweepRace, LegacySet2) { RaceEverywhere(0, 1, 2); }
TEST(CardSweepRace, XmlCard) { RaceEverywhere(1); }
