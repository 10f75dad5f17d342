// Two workstations on one card folder, each program with a settings folder
// of its own (so neither sees the other's list of its files): program X is
// killed saving a legacy card set right before its first rename; program A
// (X's settings folder) starts, and its sweep finishes X's save; program B
// (another settings folder), which had the card open before, saves its own
// edit at a seeded moment across A's sweep (A is held at a seeded call of
// its, and let go at once or once B has waited or saved). The card's lock
// keeps the two apart: every edit ends in a file (in place, beside, or a
// file A's box names as holding it), no box says what is not so, and
// nothing of either program is left. On a local folder and on a share.
//
// And what a wait tells: an open behind a sweep of the card, a save behind
// another program's save, and a start that puts a card right.
#include "CardTestUtil.h"
#include "TestSkip.h"

#include "BpCardBuilder.h"
#include "CallKill.h"
#include "ChildProcess.h"
#include "ProgressWindow.h"
#include "RaceChild.h"
#include "RecorderImage.h"
#include "StallingShare.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "Common/AppMessageBox.h"
#include "Common/AtomicSave.h"
#include "Common/CardSaveGuard.h"
#include "Common/ConfigFileFormat.h"
#include "Common/LeftAtStart.h"
#include "Common/OffWindowWork.h"
#include "bpdata/PresCardDocument.h"
#include "bplink/PresCardWriter.h"
#include "bplink/SelectCardList.h"
#include "card/CreateCardPack.h"
#include "platform/CardLock.h"
#include "platform/OwnFiles.h"
#include "platform/SweepWait.h"
#include "shell/CardOpenRead.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <thread>

using namespace CardTest;
using namespace CallKill;
using namespace RaceChild;

namespace {

constexpr char kGoVar[] = "VORN_LOCKRACE_GO"; // B saves once it stands
constexpr char kOtherConfigVar[] = "VORN_LOCKRACE_CONFIG_B";
constexpr char kLimitVar[] = "VORN_LOCKRACE_LIMIT"; // the start's limit for a card held (ms)

const QString kOld = QStringLiteral("Заключение до сбоя");
const QString kTyped = QStringLiteral("Заключение, набранное перед сбоем");
const QString kSecond = QStringLiteral("Заключение второй рабочей станции");
const QString kFinished = QStringLiteral("сохранение завершено, в файлах — сохранённые изменения");
const QString kKept = QStringLiteral("Правка сохранена в файле ");

QString CardIn(const QString &dir) { return dir + QStringLiteral("/card.ecg"); }
QString ChildCard() { return CardIn(qEnvironmentVariable(kDirVar)); }

QString ReportOf(const QString &path)
{
    TEcgCard card;
    if (card.LoadCard(path, true) != 0)
        return QStringLiteral("(not read: ") + card.GetLastError() + QLatin1Char(')');
    return card.GetReportText();
}

void WriteTemplate(const QString &dir)
{
    const QString path = CardIn(dir);
    ASSERT_TRUE(FullCard().Write(path));
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0) << card.GetLastError().toStdString();
    card.SetReportText(kOld);
    ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
}

void CopyFolder(const QString &from, const QString &to)
{
    ASSERT_TRUE(QDir().mkpath(to));
    for (const QString &name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name));
}

// The files a box names as holding the edit it could not put in place.
QStringList KeptFiles(const QString &box)
{
    QStringList files;
    for (const QString &line : box.split(QLatin1Char('\n'))) {
        if (!line.startsWith(kKept))
            continue;
        QString file = line.mid(kKept.size());
        if (const qsizetype at = file.indexOf(QStringLiteral("; переименуйте")); at >= 0)
            file.truncate(at);
        else if (file.endsWith(QLatin1Char('.')))
            file.chop(1);
        files << file;
    }
    return files;
}

// The card as it would be with the kept files in place of theirs: a copy of
// the card's files, each kept file over the file it was to replace.
QString WithKept(const QString &dir, const QStringList &kept)
{
    const QString probe = TestPaths::ScratchDir();
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (!Ours(name)) {
            EXPECT_TRUE(QFile::copy(dir + QLatin1Char('/') + name, probe + QLatin1Char('/') + name));
        }
    for (const QString &file : kept) {
        const QString name = QFileInfo(file).fileName();
        const QString target = probe + QLatin1Char('/') + name.left(name.indexOf(QStringLiteral(".~")));
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(file, target)) << file.toStdString();
    }
    return CardIn(probe);
}

struct TRace {
    QString Templ;
    long SaveKill = 0;   // X killed right before this call (its first rename)
    long SweepCalls = 0; // the calls of A's start after it
};

// X is the sweep race's save child (tests/card/CardSweepRaceTest.cpp): the
// legacy set "card.ecg" (its kind 0) saved with the same typed conclusion,
// told where its renames begin.
QProcessEnvironment ChildEnv(const QString &dir, const QString &config, const QString &other = {})
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("VORN_RACE_KIND"), QStringLiteral("0"));
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kConfigVar), config);
    if (!other.isEmpty())
        env.insert(QString::fromLatin1(kOtherConfigVar), other);
    return env;
}

void Measure(const QString &root, TRace &race)
{
    race.Templ = TestPaths::ScratchDir();
    WriteTemplate(race.Templ);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const QString dir = root + QStringLiteral("/measure"), config = TestPaths::ScratchDir();
    CopyFolder(race.Templ, dir);
    const QProcessEnvironment env = ChildEnv(dir, config);
    const TRun whole = RunChild(QStringLiteral("CardSweepRaceChild.Save"), env, dir, config, {}, 0);
    ASSERT_TRUE(whole.Output.contains("SAVED")) << whole.Output.toStdString();
    race.SaveKill = Told('\n' + whole.Output, "PLACING").toLong() + 1;
    ASSERT_GT(race.SaveKill, 1);
    const QString again = root + QStringLiteral("/measure2"), config2 = TestPaths::ScratchDir();
    CopyFolder(race.Templ, again);
    const QProcessEnvironment env2 = ChildEnv(again, config2);
    ASSERT_TRUE(RunChild(QStringLiteral("CardSweepRaceChild.Save"), env2, again, config2, {}, race.SaveKill).Killed);
    const TRun start = RunChild(QStringLiteral("CardLockRaceChild.Start"), env2, again, config2, {}, 0);
    race.SweepCalls = start.Calls;
    ASSERT_GT(race.SweepCalls, 0) << start.Output.toStdString();
    ASSERT_TRUE(QString::fromUtf8(start.Box.toUtf8()).contains(kFinished)) << start.Box.toStdString();
    ASSERT_EQ(ReportOf(CardIn(again)), kTyped);
}

struct TTally {
    int Finished = 0, KeptAside = 0, Waited = 0;
};

void Round(const QString &root, const TRace &race, std::mt19937 &rng, int round, TTally &tally)
{
    const long j = std::uniform_int_distribution<long>(1, race.SweepCalls + 1)(rng);
    const bool atOnce = rng() % 2 == 0;
    SCOPED_TRACE(testing::Message() << "round " << round << ": A held at its call " << j << " of "
                                    << race.SweepCalls << (atOnce ? ", let go at once" : ", let go after B"));
    const QString dir = root + QStringLiteral("/round") + QString::number(round);
    const QString configA = TestPaths::ScratchDir(), configB = TestPaths::ScratchDir();
    const QString flags = TestPaths::ScratchDir();
    const QString go = flags + QStringLiteral("/go"), held = flags + QStringLiteral("/held");
    CopyFolder(race.Templ, dir);
    QProcessEnvironment env = ChildEnv(dir, configA, configB);
    env.insert(QString::fromLatin1(kGoVar), go);

    TChild b;
    ChildProcess::StartTest(b.Process, QStringLiteral("CardLockRaceChild.Second"), env);
    ASSERT_TRUE(b.Has("LOADED")) << b.Output.toStdString();
    const TRun x = RunChild(QStringLiteral("CardSweepRaceChild.Save"), env, dir, configA, {}, race.SaveKill);
    ASSERT_TRUE(x.Killed) << x.Output.toStdString();

    QProcessEnvironment shimmed = env;
    shimmed.insert(QStringLiteral("LD_PRELOAD"), ShimPreload());
    shimmed.insert(QStringLiteral("VORN_SHIM_WATCH"), dir + QLatin1Char(':') + ListFolder(configA));
    shimmed.insert(QStringLiteral("VORN_SHIM_HOLD_AT"), QString::number(j) + QLatin1Char(':') + held);
    TChild a;
    ChildProcess::StartTest(a.Process, QStringLiteral("CardLockRaceChild.Start"), shimmed);
    const QString mark = held + QStringLiteral(".held");
    EXPECT_TRUE(a.Until([&](const QByteArray &o) { return o.contains("\nBOX:") || QFileInfo::exists(mark); }));
    EXPECT_TRUE(TestFiles::WriteBytes(go, {}));
    if (!atOnce) {
        EXPECT_TRUE(b.Until([](const QByteArray &o) { return o.contains("\nWAITING") || o.contains("\nSAVED:"); }));
    }
    EXPECT_TRUE(TestFiles::WriteBytes(held, {}));
    EXPECT_TRUE(a.Has("BOX")) << a.Output.toStdString();
    EXPECT_TRUE(b.Has("SAVED")) << b.Output.toStdString();
    EXPECT_TRUE(a.End());
    EXPECT_TRUE(b.End());
    EXPECT_TRUE((ChildProcess::TResult{true, a.Process.exitCode(), a.Output}.Passed())) << a.Output.toStdString();
    EXPECT_TRUE((ChildProcess::TResult{true, b.Process.exitCode(), b.Output}.Passed())) << b.Output.toStdString();

    const QString box = QString::fromUtf8(QByteArray::fromHex(Told(a.Output, "BOX")));
    const QList<QByteArray> saved = Told(b.Output, "SAVED").split(':');
    ASSERT_EQ(saved.value(0), "0") << "B's save failed: " << QString::fromUtf8(QByteArray::fromHex(saved.value(2))).toStdString();
    const QString bFile = QString::fromUtf8(QByteArray::fromHex(saved.value(1)));
    const bool bInPlace = bFile == CardIn(dir);
    if (b.Output.contains("\nWAITING"))
        ++tally.Waited;
    const std::string told = "A's box:\n" + box.toStdString() + "\nB saved to " + bFile.toStdString();

    // B's edit: in the card, or in the card it saved beside.
    EXPECT_EQ(ReportOf(bFile).toStdString(), kSecond.toStdString()) << told;
    // X's edit: in the card, or in the files A's box names as holding it.
    const QString inCard = ReportOf(CardIn(dir));
    const QStringList kept = KeptFiles(box);
    if (box.contains(kFinished)) {
        ++tally.Finished;
        EXPECT_EQ(inCard.toStdString(), kTyped.toStdString()) << "the box says X's save was finished:\n" << told;
        EXPECT_FALSE(bInPlace) << told;
        EXPECT_TRUE(kept.isEmpty()) << told;
    } else {
        ++tally.KeptAside;
        EXPECT_TRUE(bInPlace) << "X's save not finished, with nobody's save over the card:\n" << told;
        ASSERT_FALSE(kept.isEmpty()) << "X's edit in no file:\n" << told;
        EXPECT_EQ(ReportOf(WithKept(dir, kept)).toStdString(), kTyped.toStdString()) << told;
    }
    // Nothing of either program left: no lock file, no temporary but those
    // named as holding the edit, no list of either.
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        EXPECT_FALSE(CardLock::IsLockName(name)) << "left: " << name.toStdString() << "\n" << told;
        if (Ours(name)) {
            EXPECT_TRUE(kept.contains(dir + QLatin1Char('/') + name)) << "left: " << name.toStdString() << "\n" << told;
        }
    }
    EXPECT_FALSE(ListLeft(configA)) << told;
    EXPECT_FALSE(ListLeft(configB)) << told;
}

void Rounds(const QString &root, unsigned seed, int rounds)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    TRace race;
    Measure(root, race);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    std::mt19937 rng(seed);
    TTally tally;
    for (int round = 1; round <= rounds && !::testing::Test::HasFailure(); ++round)
        Round(root, race, rng, round, tally);
    std::printf("LOCKRACE: %d rounds (seed %u) | X's save finished %d, kept aside under B's %d | B waited %d\n",
                rounds, seed, tally.Finished, tally.KeptAside, tally.Waited);
}

} // namespace

// A: the next start in X's settings folder, its sweep and its box.
TEST(CardLockRaceChild, Start)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardLockRace";
    StartChild();
}

// B: another workstation (a settings folder of its own) that had the card
// open before the crash, and saves it as the card window does once told.
TEST(CardLockRaceChild, Second)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardLockRace";
    qputenv("XDG_CONFIG_HOME", qgetenv(kOtherConfigVar));
    TestApp::EnsureApp();
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(ChildCard(), true), 0) << card.GetLastError().toStdString();
    Say("LOADED");
    ASSERT_TRUE(TestWait::WaitFor([] { return QFileInfo::exists(qEnvironmentVariable(kGoVar)); }, 120000));
    card.SetReportText(kSecond);
    const TEcgCard::TSaveJob job = card.PrepareSave(QString());
    const TEcgCard::TSaveOutcome outcome =
        TEcgCard::WriteSave(job, {}, {}, [](const QString &text) { Say("WAITING:" + text.toUtf8().toHex()); });
    const int result = card.FinishSave(outcome);
    Say("SAVED:" + QByteArray::number(result) + ':' + card.GetFileName().toUtf8().toHex() + ':'
        + card.GetLastError().toUtf8().toHex());
}

TEST(CardLockRace, LocalFolder) { Rounds(TestPaths::ScratchDir(), 1301, 20); }

TEST(CardLockRace, Share)
{
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
    Rounds(share.Folder(), 1302, 20);
}

namespace {

// What a progress window on screen says, both lines; empty when none is.
QString ProgressSays()
{
    TMessageForm *progress = TestWindows::VisibleProgressWindow();
    return progress ? progress->FirstLine() + QLatin1Char('\n') + progress->SecondLine() : QString();
}

} // namespace

// An open of a card that a sweep (of any program: here the lock is held as
// a sweep holds it) is putting right waits behind "Чтение карты...", and
// says what for as soon as it waits; "Прервать" ends the wait and opens
// nothing. Let go without "Прервать", the same open reads the card.
TEST(CardLockWait, AnOpenBehindASweepSaysWhatItWaitsFor)
{
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir();
    WriteTemplate(dir);
    ASSERT_FALSE(HasFatalFailure());
    const QString path = CardIn(dir);
    const QString waits = SweepWait::WaitText(path);
    EXPECT_EQ(waits, QStringLiteral("Завершается прерванное сохранение карты\ncard.ecg"));
    QWidget owner;
    owner.show();
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "Прервать" : "the sweep ends");
        CardLock::TLock sweep;
        ASSERT_EQ(sweep.Take(path, true), CardLock::TTaken::Held);
        QString said;
        bool aborted = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!said.isEmpty() || ProgressSays() != waits)
                return;
            said = ProgressSays();
            TMessageForm *progress = TestWindows::VisibleProgressWindow();
            if (abort) {
                aborted = progress->AbortButton() && progress->AbortButton()->isVisible();
                TestWindows::PressAbort();
            } else {
                sweep.Release();
            }
        });
        look.start(5);
        std::shared_ptr<TCardOpenRead> read;
        const bool answered = OffWindowWork::Run<std::shared_ptr<TCardOpenRead>>(
            &owner, QStringLiteral("Чтение карты..."),
            [path](TWorkStop &stop) { return CardOpenRead::Read(path, false, true, stop); }, read);
        look.stop();
        EXPECT_EQ(said, waits);
        if (abort) {
            EXPECT_TRUE(aborted);
            EXPECT_FALSE(answered);
            // The work ends on its own once told: nothing of it waits on.
            sweep.Release();
        } else {
            ASSERT_TRUE(answered);
            ASSERT_TRUE(read && read->Ecg);
            EXPECT_EQ(read->Ecg->GetReportText(), kOld);
        }
        EXPECT_FALSE(QFileInfo::exists(CardLock::LockPath(path)));
    }
}

// A save behind another program's save of the card waits, says so, and
// "Прервать" (its `goOn` saying no) leaves the card's files as they were
// and the card with its edit, to be saved again; the lock's file goes with
// the save that held it. Waiting behind a sweep it says that instead.
TEST(CardLockWait, ASaveBehindAnotherSaveWaitsAndKeepsTheEdit)
{
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir();
    WriteTemplate(dir);
    ASSERT_FALSE(HasFatalFailure());
    const QString path = CardIn(dir);
    const TFolder before = OnDisk(dir);
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(path, true), 0);
    card.SetReportText(kTyped);
    for (const bool sweep : {false, true}) {
        SCOPED_TRACE(sweep ? "behind a sweep" : "behind a save");
        CardLock::TLock other;
        ASSERT_EQ(other.Take(path, sweep), CardLock::TTaken::Held);
        // The lock's file is there now, and nobody's card: the chooser
        // lists the card's files without it.
        ASSERT_TRUE(QFileInfo::exists(CardLock::LockPath(path)));
        QStringList listed;
        for (const QString &file : SelectCardList::FolderFiles(dir))
            listed << QFileInfo(file).fileName();
        EXPECT_EQ(listed, QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name));
        EXPECT_FALSE(listed.contains(QFileInfo(CardLock::LockPath(path)).fileName()));
        std::atomic<bool> stop{false};
        std::mutex lock;
        QStringList said;
        TEcgCard::TSaveOutcome outcome;
        const TEcgCard::TSaveJob job = card.PrepareSave(QString());
        std::thread save([&] {
            outcome = TEcgCard::WriteSave(job, {}, [&stop] { return !stop.load(); }, [&](const QString &text) {
                const std::lock_guard<std::mutex> g(lock);
                said << text;
            });
        });
        ASSERT_TRUE(TestWait::WaitFor([&] {
            const std::lock_guard<std::mutex> g(lock);
            return !said.isEmpty();
        }));
        stop = true;
        save.join();
        EXPECT_EQ(said.value(0), SweepWait::WaitText(path, sweep));
        EXPECT_EQ(said.value(0), sweep ? QStringLiteral("Завершается прерванное сохранение карты\ncard.ecg")
                                       : QStringLiteral("Карту сохраняет другая программа...\ncard.ecg"));
        EXPECT_TRUE(outcome.Abandoned);
        EXPECT_NE(card.FinishSave(outcome), 0);
        EXPECT_TRUE(card.IsModified());
        other.Release();
        EXPECT_TRUE(Same(OnDisk(dir), before)) << Differ(OnDisk(dir), before);
    }
    // Saved again, with nobody at the card: the edit goes in place.
    ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
    EXPECT_EQ(ReportOf(path), kTyped);
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(Ours(name)) << name.toStdString();
}

// A blood-pressure card's save that waited for another program's save of
// the card looks at the card again once it holds the lock: the other's
// card, put in place meanwhile, is kept, and this save goes beside it, as
// it does for a card changed before the save began.
TEST(CardLockWait, ASaveBehindAnotherLooksAtTheCardAgain)
{
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir();
    BpCardBuilder built = BpCardBuilder::Kx40Card();
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30, 0));
    for (int i = 0; i < 6; ++i)
        built.Records.push_back(BpCardBuilder::Measurement(start.addSecs(i * 1800), 120 + i, 80 - i, 70 + i));
    const QString path = built.WriteTo(dir);
    ASSERT_FALSE(path.isEmpty());
    TPresCardDocument card, other;
    ASSERT_TRUE(card.LoadPresCard(path));
    ASSERT_TRUE(other.LoadPresCard(path));
    card.Header.Report = kTyped;
    card.CardModified = true;
    other.Header.Report = kSecond;
    other.CardModified = true;
    const TPresCardSaveJob theirs = other.PrepareSave();
    ASSERT_TRUE(theirs.Ready);

    CardLock::TLock saving;
    ASSERT_EQ(saving.Take(path, false), CardLock::TTaken::Held);
    std::atomic<bool> waited{false};
    TPresCardSaveOutcome outcome;
    const TPresCardSaveJob job = card.PrepareSave();
    std::thread save([&] {
        outcome = TPresCardDocument::WriteSave(job, {}, {}, [&waited](const QString &) { waited = true; });
    });
    ASSERT_TRUE(TestWait::WaitFor([&] { return waited.load(); }));
    // The other program's save lands, then lets the card go.
    EXPECT_TRUE(AtomicSave::WriteFile(path, theirs.Bytes));
    saving.Release();
    save.join();
    const TPresCardSaveResult saved = card.FinishSave(outcome);
    ASSERT_TRUE(saved.Ok) << saved.Cause.toStdString();
    EXPECT_NE(saved.SavedPath, path);
    EXPECT_EQ(saved.Verdict.Decision, CardSaveGuard::TDecision::SaveBeside);
    TPresCardDocument inPlace, beside;
    ASSERT_TRUE(inPlace.LoadPresCard(path));
    ASSERT_TRUE(beside.LoadPresCard(saved.SavedPath));
    EXPECT_EQ(inPlace.Header.Report.toStdString(), kSecond.toStdString());
    EXPECT_EQ(beside.Header.Report.toStdString(), kTyped.toStdString());
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(Ours(name)) << name.toStdString();
}

// A start that puts a card right while it has to wait (here behind another
// program's save of the card, as behind a large card on a slow share) tells
// so over its window, which stays the user's; the window goes once the
// sweep is done, and the save is finished.
TEST(CardLockWaitChild, StartShown)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardLockWait";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    TestApp::EnsureApp();
    QStringList boxes;
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    QWidget window;
    window.show();
    LeftAtStart::Sweep(&window);
    ASSERT_TRUE(TestWait::WaitFor([] { return !ProgressSays().isEmpty(); }, 120000));
    TMessageForm *progress = TestWindows::VisibleProgressWindow();
    Say("SHOWN:" + ProgressSays().toUtf8().toHex() + ':' + QByteArray(progress->isModal() ? "modal" : "free") + ':'
        + QByteArray(progress->AbortButton() && progress->AbortButton()->isVisible() ? "abort" : "none"));
    ASSERT_TRUE(TestWait::WaitFor([&] { return !SweepWait::SweepingForTest() && !boxes.isEmpty(); }, 120000));
    ASSERT_TRUE(TestWait::WaitFor([] { return ProgressSays().isEmpty(); }));
    Say("BOX:" + boxes.join(QStringLiteral("\n\n")).toUtf8().toHex());
    AppMessageBox::SetHook(oldBox);
}

TEST(CardLockWait, AStartPuttingACardRightSaysSo)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const QString templ = TestPaths::ScratchDir();
    WriteTemplate(templ);
    ASSERT_FALSE(HasFatalFailure());
    const QString dir = TestPaths::ScratchDir() + QStringLiteral("/card"), config = TestPaths::ScratchDir();
    CopyFolder(templ, dir);
    const QProcessEnvironment env = ChildEnv(dir, config);
    const TRun whole = RunChild(QStringLiteral("CardSweepRaceChild.Save"), env, dir, config, {}, 0);
    ASSERT_TRUE(whole.Output.contains("SAVED")) << whole.Output.toStdString();
    const long k = Told('\n' + whole.Output, "PLACING").toLong() + 1;
    const QString again = TestPaths::ScratchDir() + QStringLiteral("/card"), config2 = TestPaths::ScratchDir();
    CopyFolder(templ, again);
    const QProcessEnvironment env2 = ChildEnv(again, config2);
    ASSERT_TRUE(RunChild(QStringLiteral("CardSweepRaceChild.Save"), env2, again, config2, {}, k).Killed);

    // Another program saves the card as the start comes to it.
    CardLock::TLock other;
    ASSERT_EQ(other.Take(CardIn(again), false), CardLock::TTaken::Held);
    TChild start;
    ChildProcess::StartTest(start.Process, QStringLiteral("CardLockWaitChild.StartShown"), env2);
    EXPECT_TRUE(start.Has("SHOWN")) << start.Output.toStdString();
    other.Release();
    EXPECT_TRUE(start.Has("BOX")) << start.Output.toStdString();
    EXPECT_TRUE(start.End());
    EXPECT_TRUE((ChildProcess::TResult{true, start.Process.exitCode(), start.Output}.Passed()))
        << start.Output.toStdString();
    const QList<QByteArray> shown = Told(start.Output, "SHOWN").split(':');
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(shown.value(0))), SweepWait::WaitText(CardIn(again)));
    EXPECT_EQ(shown.value(1), "free");
    EXPECT_EQ(shown.value(2), "none");
    EXPECT_TRUE(QString::fromUtf8(QByteArray::fromHex(Told(start.Output, "BOX"))).contains(kFinished))
        << start.Output.toStdString();
    EXPECT_EQ(ReportOf(CardIn(again)), kTyped);
    for (const QString &name : QDir(again).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(Ours(name)) << name.toStdString();
    EXPECT_FALSE(ListLeft(config2));
}

namespace {

// The files of the card's folder that are none of the card's: a lock file,
// or anything of the program's.
QStringList LeftIn(const QString &dir)
{
    QStringList left;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (CardLock::IsLockName(name) || Ours(name))
            left << name;
    return left;
}

} // namespace

// A start whose sweep comes to a card another program holds (its save, on
// a share that may hang for good): the open of the card waits no more for
// this sweep once it has left the card for later.
TEST(CardLockWaitChild, StartBehindAHolder)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardLockWait";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    TestApp::EnsureApp();
    if (const int limit = qEnvironmentVariableIntValue(kLimitVar); limit > 0)
        OwnFiles::SetRemoverLimitForTest(limit);
    const QString card = ChildCard();
    OwnFiles::TSwept swept;
    SweepWait::Begun();
    std::thread sweep([&swept] {
        swept = OwnFiles::SweepLeft();
        SweepWait::Ended();
    });
    const QDateTime give = QDateTime::currentDateTime().addSecs(120);
    const bool settled = SweepWait::UntilSettled(card, [&give] { return QDateTime::currentDateTime() < give; });
    Say("SETTLED:" + QByteArray(settled ? "1" : "0") + ':'
        + QByteArray(SweepWait::SweepingForTest() ? "sweeping" : "done"));
    sweep.join();
    Say("BOX:" + LeftAtStart::BoxText(swept.Texts).toUtf8().toHex());
    for (const uint64_t note : swept.Notes)
        LeftAtStart::Told(note);
}

// Another program holds the card a killed save was putting in place when
// the next start comes to it. Let go while the start waits, the start
// finishes the save. Held past the start's limit (here made short; the
// program's is the one a share that does not answer is given), the start
// ends, tells that the card was left and why, leaves the save listed and
// the card as it was; the next start, once the card is let go, finishes it.
// Either way an open of the card stops waiting for the sweep as soon as it
// has left the card for later.
TEST(CardLockWait, AStartLeavesACardAnotherProgramHoldsForALaterTry)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const QString templ = TestPaths::ScratchDir();
    WriteTemplate(templ);
    ASSERT_FALSE(HasFatalFailure());
    const QString measured = TestPaths::ScratchDir() + QStringLiteral("/card"), config = TestPaths::ScratchDir();
    CopyFolder(templ, measured);
    const TRun whole = RunChild(QStringLiteral("CardSweepRaceChild.Save"), ChildEnv(measured, config), measured,
                                config, {}, 0);
    ASSERT_TRUE(whole.Output.contains("SAVED")) << whole.Output.toStdString();
    const long k = Told('\n' + whole.Output, "PLACING").toLong() + 1;
    for (const bool inTime : {true, false}) {
        SCOPED_TRACE(inTime ? "let go while the start waits" : "held past the start's limit");
        const QString dir = TestPaths::ScratchDir() + QStringLiteral("/card"), config2 = TestPaths::ScratchDir();
        CopyFolder(templ, dir);
        QProcessEnvironment env = ChildEnv(dir, config2);
        ASSERT_TRUE(RunChild(QStringLiteral("CardSweepRaceChild.Save"), env, dir, config2, {}, k).Killed);
        // And a save of a card nobody holds, cut off the same way.
        const QString rest = TestPaths::ScratchDir() + QStringLiteral("/card");
        CopyFolder(templ, rest);
        ASSERT_TRUE(
            RunChild(QStringLiteral("CardSweepRaceChild.Save"), ChildEnv(rest, config2), rest, config2, {}, k).Killed);
        const QString card = CardIn(dir);
        CardLock::TLock other;
        ASSERT_EQ(other.Take(card, false), CardLock::TTaken::Held);
        if (!inTime)
            env.insert(QString::fromLatin1(kLimitVar), QStringLiteral("1500"));
        TChild start;
        ChildProcess::StartTest(start.Process, QStringLiteral("CardLockWaitChild.StartBehindAHolder"), env);
        ASSERT_TRUE(start.Has("SETTLED")) << start.Output.toStdString();
        const QByteArray settled = Told(start.Output, "SETTLED");
        if (inTime) {
            // The card is still held, so the sweep still waits for it.
            EXPECT_EQ(settled, "1:sweeping");
            other.Release();
        } else {
            EXPECT_TRUE(settled.startsWith("1:")) << settled.toStdString();
        }
        EXPECT_TRUE(start.Has("BOX")) << start.Output.toStdString();
        EXPECT_TRUE(start.End());
        EXPECT_TRUE((ChildProcess::TResult{true, start.Process.exitCode(), start.Output}.Passed()))
            << start.Output.toStdString();
        const QString box = QString::fromUtf8(QByteArray::fromHex(Told(start.Output, "BOX")));
        const QString left = QStringLiteral("Работу с файлами, прерванную при прошлом запуске программы, закончить "
                                            "сейчас нельзя: карту %1 сохраняет другая программа. Программа "
                                            "попробует при следующем запуске.")
                                 .arg(QDir::toNativeSeparators(card));
        // The rest of the sweep went on.
        EXPECT_TRUE(box.contains(kFinished)) << box.toStdString();
        EXPECT_EQ(ReportOf(CardIn(rest)), kTyped);
        EXPECT_TRUE(LeftIn(rest).isEmpty()) << LeftIn(rest).join(QLatin1Char(' ')).toStdString();
        if (!inTime) {
            EXPECT_TRUE(box.contains(left)) << box.toStdString();
            EXPECT_EQ(ReportOf(card), kOld);
            EXPECT_TRUE(ListLeft(config2));
            // Let go; the next start finishes the save.
            other.Release();
            const TRun later = RunChild(QStringLiteral("CardLockRaceChild.Start"), env, dir, config2, {}, 0);
            EXPECT_TRUE(later.Box.contains(kFinished)) << later.Box.toStdString();
            EXPECT_FALSE(later.Box.contains(left)) << later.Box.toStdString();
        } else {
            EXPECT_FALSE(box.contains(left)) << box.toStdString();
        }
        EXPECT_EQ(ReportOf(card), kTyped);
        for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            EXPECT_FALSE(Ours(name)) << name.toStdString();
            EXPECT_FALSE(CardLock::IsLockName(name)) << name.toStdString();
        }
        EXPECT_FALSE(ListLeft(config2));
    }
}

// An open of the card, as the window's: it reads what stands there.
TEST(CardLockUnlockedChild, Open)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardLockUnlocked";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    TestApp::EnsureApp();
    TWorkStop stop;
    const std::shared_ptr<TCardOpenRead> read = CardOpenRead::Read(ChildCard(), false, true, stop);
    ASSERT_TRUE(read && read->Ecg);
    Say("OPENED:" + read->Ecg->GetReportText().toUtf8().toHex());
}

// A medium that holds no locks (a share mounted without them, a server that
// refuses them) or a folder the lock file cannot be made in: saves, the
// next start's sweep of a cut-off save and an open all go on unlocked, as
// before the locks, and leave nothing, no lock file either. Nor does one
// program wait for another there: a save of another workstation during a
// start's sweep goes on at once, as the README says of such media.
TEST(CardLockUnlocked, SavesSweepsAndOpensGoOnUnlocked)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const QString templ = TestPaths::ScratchDir();
    WriteTemplate(templ);
    ASSERT_FALSE(HasFatalFailure());
    const struct {
        const char *What;
        QString Shim;
    } media[] = {
        {"a share mounted without locks", QStringLiteral("VORN_SHIM_NO_LOCKS=%1").arg(ENOLCK)},
        {"a server that refuses them", QStringLiteral("VORN_SHIM_NO_LOCKS=%1").arg(EINVAL)},
        {"a lock file the folder refuses", QStringLiteral("VORN_SHIM_NO_LOCKFILE=%1").arg(EACCES)},
        {"a folder read-only for the moment", QStringLiteral("VORN_SHIM_NO_LOCKFILE=%1").arg(EROFS)},
    };
    std::mt19937 rng(1303);
    for (const auto &medium : media) {
        SCOPED_TRACE(medium.What);
        const QStringList shim{medium.Shim};
        // A save.
        const QString dir = TestPaths::ScratchDir() + QStringLiteral("/card"), config = TestPaths::ScratchDir();
        CopyFolder(templ, dir);
        const TRun whole = RunChild(QStringLiteral("CardSweepRaceChild.Save"), ChildEnv(dir, config), dir, config,
                                    shim, 0);
        ASSERT_TRUE(whole.Output.contains("SAVED")) << whole.Output.toStdString();
        EXPECT_EQ(ReportOf(CardIn(dir)), kTyped);
        EXPECT_TRUE(LeftIn(dir).isEmpty()) << LeftIn(dir).join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(ListLeft(config));
        const long k = Told('\n' + whole.Output, "PLACING").toLong() + 1;

        // A save cut off as it places its files, the next start's sweep,
        // then an open.
        const QString cut = TestPaths::ScratchDir() + QStringLiteral("/card"), config2 = TestPaths::ScratchDir();
        CopyFolder(templ, cut);
        const QProcessEnvironment env = ChildEnv(cut, config2);
        ASSERT_TRUE(RunChild(QStringLiteral("CardSweepRaceChild.Save"), env, cut, config2, shim, k).Killed);
        const TRun start = RunChild(QStringLiteral("CardLockRaceChild.Start"), env, cut, config2, shim, 0);
        EXPECT_TRUE(start.Box.contains(kFinished)) << start.Box.toStdString();
        EXPECT_EQ(ReportOf(CardIn(cut)), kTyped);
        EXPECT_TRUE(LeftIn(cut).isEmpty()) << LeftIn(cut).join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(ListLeft(config2));
        const TRun open = RunChild(QStringLiteral("CardLockUnlockedChild.Open"), env, cut, config2, shim, 0);
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(Told(open.Output, "OPENED"))), kTyped)
            << open.Output.toStdString();
        EXPECT_TRUE(LeftIn(cut).isEmpty()) << LeftIn(cut).join(QLatin1Char(' ')).toStdString();

        // Another workstation saves while a start's sweep is held at a
        // seeded call of its: it waits for nobody.
        const long j = std::uniform_int_distribution<long>(1, std::max(1L, start.Calls))(rng);
        SCOPED_TRACE(testing::Message() << "the start held at its call " << j << " of " << start.Calls);
        const QString race = TestPaths::ScratchDir() + QStringLiteral("/card"), configA = TestPaths::ScratchDir();
        const QString configB = TestPaths::ScratchDir(), flags = TestPaths::ScratchDir();
        const QString go = flags + QStringLiteral("/go"), held = flags + QStringLiteral("/held");
        CopyFolder(templ, race);
        QProcessEnvironment raceEnv = ChildEnv(race, configA, configB);
        raceEnv.insert(QString::fromLatin1(kGoVar), go);
        QProcessEnvironment shimmed = raceEnv;
        shimmed.insert(QStringLiteral("LD_PRELOAD"), ShimPreload());
        shimmed.insert(QStringLiteral("VORN_SHIM_WATCH"), race + QLatin1Char(':') + ListFolder(configA));
        shimmed.insert(medium.Shim.section(QLatin1Char('='), 0, 0), medium.Shim.section(QLatin1Char('='), 1));
        TChild b;
        ChildProcess::StartTest(b.Process, QStringLiteral("CardLockRaceChild.Second"), shimmed);
        ASSERT_TRUE(b.Has("LOADED")) << b.Output.toStdString();
        ASSERT_TRUE(RunChild(QStringLiteral("CardSweepRaceChild.Save"), raceEnv, race, configA, shim, k).Killed);
        shimmed.insert(QStringLiteral("VORN_SHIM_HOLD_AT"), QString::number(j) + QLatin1Char(':') + held);
        TChild a;
        ChildProcess::StartTest(a.Process, QStringLiteral("CardLockRaceChild.Start"), shimmed);
        const QString mark = held + QStringLiteral(".held");
        EXPECT_TRUE(a.Until([&](const QByteArray &o) { return o.contains("\nBOX:") || QFileInfo::exists(mark); }));
        EXPECT_TRUE(TestFiles::WriteBytes(go, {}));
        EXPECT_TRUE(b.Has("SAVED")) << b.Output.toStdString();
        EXPECT_FALSE(b.Output.contains("\nWAITING")) << b.Output.toStdString();
        EXPECT_TRUE(TestFiles::WriteBytes(held, {}));
        EXPECT_TRUE(a.Has("BOX")) << a.Output.toStdString();
        EXPECT_TRUE(a.End());
        EXPECT_TRUE(b.End());
        const QList<QByteArray> saved = Told(b.Output, "SAVED").split(':');
        EXPECT_EQ(saved.value(0), "0");
        // B's edit stands in the file B saved to, unless A's sweep put X's
        // save over it after (what the README leaves open on such media).
        const QString bFile = QString::fromUtf8(QByteArray::fromHex(saved.value(1)));
        const QString inB = ReportOf(bFile);
        EXPECT_TRUE(inB == kSecond || (bFile == CardIn(race) && inB == kTyped)) << inB.toStdString();
        QStringList left = LeftIn(race);
        // Files A's box names as holding X's edit are the user's to keep.
        const QString box = QString::fromUtf8(QByteArray::fromHex(Told(a.Output, "BOX")));
        for (const QString &kept : KeptFiles(box))
            left.removeAll(QFileInfo(kept).fileName());
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString() << "\n" << box.toStdString();
        EXPECT_FALSE(ListLeft(configA));
        EXPECT_FALSE(ListLeft(configB));
    }
}

// A card made from a recorder over a card another program is saving waits
// for that save off the window's thread, says what it waits for, and
// "Прервать" leaves the card as it was, nothing made and no lock file of
// its own; let be, it replaces the card once the other lets it go.
TEST(CardLockWait, ACardMadeOverACardBeingSavedSaysWhatItWaitsFor)
{
    TestApp::EnsureApp();
    QWidget owner;
    owner.show();
    QStringList boxes;
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        return int(AppMessageBox::mrOk);
    });
    for (const bool bp : {false, true}) {
        for (const bool abort : {true, false}) {
            SCOPED_TRACE(std::string(bp ? "a BP card" : "an ECG card") + (abort ? ", Прервать" : ", let go"));
            const QString dir = TestPaths::ScratchDir();
            QString path;
            if (bp) {
                BpCardBuilder built = BpCardBuilder::Kx40Card();
                built.Records.push_back(BpCardBuilder::Measurement(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0))));
                path = built.WriteTo(dir);
            } else {
                WriteTemplate(dir);
                path = CardIn(dir);
            }
            ASSERT_FALSE(path.isEmpty());
            const CardSaveGuard::TCardFiles agreed = CardSaveGuard::AgreedIdentity(path);
            CardLock::TLock other;
            ASSERT_EQ(other.Take(path, false), CardLock::TTaken::Held);
            const TFolder before = OnDisk(dir);
            const QString waits = SweepWait::WaitText(path, false);
            QString said;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, [&] {
                if (!said.isEmpty() || ProgressSays() != waits)
                    return;
                said = ProgressSays();
                if (abort)
                    TestWindows::PressAbort();
                else
                    other.Release();
            });
            look.start(5);
            const auto ended = std::make_shared<std::atomic<bool>>(false);
            bool made = false;
            if (bp) {
                TRegAdDescription page;
                page.PatientName = QStringLiteral("Новый");
                QString file;
                made = PresCardWriter::CreateCardFile(&owner, path, page, TBpRecorderData{}, TConfigFile{}, agreed,
                                                      &file) == 1;
                // Its work ends once told (a stopped write puts nothing in place).
                ended->store(true);
            } else {
                struct TMade {
                    bool Ok = false;
                } result;
                const QString card = path;
                made = OffWindowWork::Run<TMade>(
                           &owner, QStringLiteral("Создание карты..."),
                           [card, agreed, ended](TWorkStop &stop) {
                               TMade m;
                               TCreateCardPack pack;
                               pack.Stop = &stop;
                               pack.Agreed = agreed;
                               QStringList info{QStringLiteral("Имя=Новый")};
                               try {
                                   pack.CreateEcgCard(card, RecorderImage::MakeContent(30, 3, 11).Streams(), 1, info);
                                   m.Ok = true;
                               } catch (const TCreateCardError &) {
                               }
                               ended->store(true);
                               return m;
                           },
                           result)
                       && result.Ok;
            }
            look.stop();
            EXPECT_EQ(said, waits);
            EXPECT_NE(made, abort);
            ASSERT_TRUE(TestWait::WaitFor([&] { return ended->load(); }));
            if (abort) {
                EXPECT_TRUE(Same(OnDisk(dir), before)) << Differ(OnDisk(dir), before);
                other.Release();
            } else {
                EXPECT_FALSE(Same(OnDisk(dir), before));
                for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                    EXPECT_FALSE(Ours(name)) << name.toStdString();
                    EXPECT_FALSE(CardLock::IsLockName(name)) << name.toStdString();
                }
            }
            EXPECT_FALSE(QFileInfo::exists(CardLock::LockPath(path)));
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QStringLiteral("\n\n")).toStdString();
        }
    }
    AppMessageBox::SetHook(oldBox);
}
