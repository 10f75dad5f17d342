// A blood-pressure card's "Сохранить" stopped at every call that changes a
// file (the card's own and those of the list of the program's files), and
// the next start's sweep stopped at each of its calls, on each kind of file
// system a clinic has; then a start that can write. The card is byte for
// byte as before the save or as after it (its change stamp aside), every
// file that holds the edit is in place or named, nothing of the program's
// is left, and each box says only what was done.
#include "BpCardBuilder.h"
#include "CallKill.h"
#include "ChildProcess.h"
#include "TestApp.h"
#include "TestPaths.h"
#include "bpdata/PresCardDocument.h"
#include "TestSkip.h"

#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace CallKill;

namespace {

const QString kTyped = QStringLiteral("Заключение, набранное перед сбоем");

QString CardPath(const QString &dir) { return dir + QStringLiteral("/card.bpm"); }

void KillEverywhere(size_t behaviour, bool inSweep, long part = 0, long parts = 1, bool cut = false)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TBehaviour b = Behaviours()[behaviour];
    TKill run;
    run.SaveTest = QStringLiteral("PresCardSaveCallKillChild.Save");
    run.StartTest = QStringLiteral("PresCardSaveCallKillChild.Start");
    run.Templ = TestPaths::ScratchDir();
    BpCardBuilder card = BpCardBuilder::Kx40Card();
    const QDateTime start(QDate(2026, 3, 1), QTime(9, 30, 0));
    for (int i = 0; i < 12; ++i)
        card.Records.push_back(BpCardBuilder::Measurement(start.addSecs(i * 1800), 120 + i, 80 - i, 70 + i));
    ASSERT_FALSE(card.WriteTo(run.Templ).isEmpty());
    run.Before = OnDisk(run.Templ);

    long from = 0, calls = 0;
    MeasureSave(run, b, from, calls);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_FALSE(Same(run.After, run.Before)) << "the edit did not reach the card";
    if (cut)
        CallKill::CutEverywhere(run, b, "BP card", from, 20261218u);
    else
        CallKill::KillEverywhere(run, b, "BP card", from, calls, inSweep, part, parts);
}

} // namespace

// The path of the card window's "Сохранить": the card's bytes built on its
// thread, written off it with the last word before the rename.
TEST(PresCardSaveCallKillChild, Save)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by PresCardSaveCallKill";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    TPresCardDocument card;
    ASSERT_TRUE(card.LoadPresCard(CardPath(qEnvironmentVariable(kDirVar)))) << card.LoadErrorText.toStdString();
    TellFrom();
    card.Header.Report = kTyped;
    card.CardModified = true;
    const TPresCardSaveResult saved =
        card.FinishSave(TPresCardDocument::WriteSave(card.PrepareSave(), [] { return true; }));
    ASSERT_TRUE(saved.Ok) << saved.Cause.toStdString();
    TellSaved();
}

TEST(PresCardSaveCallKillChild, Start)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by PresCardSaveCallKill";
    StartChild();
}

TEST(PresCardSaveCallKill, OrdinarySave) { KillEverywhere(Ordinary, false); }
TEST(PresCardSaveCallKill, NoFlagsNoLinksSave) { KillEverywhere(NoFlagsNoLinks, false); }
TEST(PresCardSaveCallKill, RenumberedSave) { KillEverywhere(Renumbered, false); }
TEST(PresCardSaveCallKill, ReadOnlyThenWritableSave) { KillEverywhere(ReadOnlyThenWritable, false); }
TEST(PresCardSaveCallKill, LinksFailForRoomSave) { KillEverywhere(LinksFailForRoom, false); }
TEST(PresCardSaveCallKill, NoModesSave) { KillEverywhere(NoModes, false); }
TEST(PresCardSaveCallKill, OlderListSave) { KillEverywhere(OlderList, false); }
// Killed inside each write of the card's bytes, on the same medium and on
// the medium mounted anew.
TEST(PresCardSaveCallKill, OrdinaryCutInsideWrites) { KillEverywhere(Ordinary, false, 0, 1, true); }
TEST(PresCardSaveCallKill, RenumberedCutInsideWrites) { KillEverywhere(Renumbered, false, 0, 1, true); }
TEST(PresCardSaveCallKill, OrdinarySweep1) { KillEverywhere(Ordinary, true, 0, 2); }
TEST(PresCardSaveCallKill, OrdinarySweep2) { KillEverywhere(Ordinary, true, 1, 2); }
TEST(PresCardSaveCallKill, NoFlagsNoLinksSweep1) { KillEverywhere(NoFlagsNoLinks, true, 0, 2); }
TEST(PresCardSaveCallKill, NoFlagsNoLinksSweep2) { KillEverywhere(NoFlagsNoLinks, true, 1, 2); }
TEST(PresCardSaveCallKill, LinksFailForRoomSweep1) { KillEverywhere(LinksFailForRoom, true, 0, 2); }
TEST(PresCardSaveCallKill, LinksFailForRoomSweep2) { KillEverywhere(LinksFailForRoom, true, 1, 2); }
