// A card saved beside (another patient's card was put at its name) with its
// full recording given a name beside it, stopped at every call that changes
// a file (the card's write, the recording's link or copy, the list of the
// program's files), and the next start's sweep stopped at each of its
// calls, on each kind of file system a clinic has; then a start that can
// write. The file at the card's name and the recording are never touched;
// the card beside is there whole or not at all; its recording is there
// whole, or missing and named by a start; nothing of the program's is left,
// and each box says only what was done.
#include "CallKill.h"
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "ChildProcess.h"
#include "RawRecordingWriter.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "VoiceFileWriter.h"
#include "TestSkip.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace CallKill;

namespace {

const QString kTyped = QStringLiteral("\nЗаключение, набранное перед сбоем");
const QString kCard = QStringLiteral("card.vorn"), kRaw = QStringLiteral("card.raw");
const QString kBeside = QStringLiteral("card (сохранено).vorn"), kBesideRaw = QStringLiteral("card (сохранено).raw");
// Another patient's card, put over the card while its window is open.
const QString kOther = QStringLiteral("other.vorn");
// The recording's voice notes, where a recording has them.
const QString kWav = QStringLiteral("card.wav"), kBesideWav = QStringLiteral("card (сохранено).wav");
constexpr uint32_t kId = 0x5EED00A1;

// The folder after the starts: the card's files as they were, the card
// beside whole or not there, its recording (and its notes) whole or named
// as missing.
void CheckCarry(const TFolder &before, const TFolder &after, const TFolder &now, const QStringList &named,
                const std::string &boxes)
{
    const TFolder files = CardOnly(now);
    const bool notes = before.count(kWav) != 0;
    if (notes) {
        EXPECT_TRUE(files.count(kWav) && files.at(kWav) == before.at(kWav)) << "the notes touched\n" << boxes;
    }
    for (const QString &name : {kCard, kRaw}) {
        EXPECT_TRUE(files.count(name) && files.at(name) == before.at(name)) << name.toStdString() << " touched\n"
                                                                             << boxes;
    }
    TFolder rest = files;
    rest.erase(kCard);
    rest.erase(kRaw);
    rest.erase(kWav);
    if (rest.empty())
        return; // as before the save
    ASSERT_TRUE(rest.count(kBeside)) << "neither before nor after the save:" << Differ(files, after) << "\n" << boxes;
    EXPECT_TRUE(SameFile(kBeside, rest.at(kBeside), after.at(kBeside))) << "the card beside is not the edit\n"
                                                                         << boxes;
    if (rest.count(kBesideRaw)) {
        EXPECT_EQ(rest.at(kBesideRaw), after.at(kBesideRaw)) << "the recording beside is not whole\n" << boxes;
        // Its notes go with it, or a start has named them as not there.
        if (notes && rest.count(kBesideWav)) {
            EXPECT_EQ(rest.at(kBesideWav), after.at(kBesideWav)) << "the notes beside are not whole\n" << boxes;
            EXPECT_EQ(rest.size(), 3u) << Differ(files, after);
            return;
        }
        if (notes) {
            EXPECT_TRUE(named.contains(kBesideWav)) << "the recording beside without its notes, told nowhere\n"
                                                    << boxes;
        }
        EXPECT_EQ(rest.size(), 2u) << Differ(files, after);
        return;
    }
    EXPECT_EQ(rest.size(), 1u) << Differ(files, after);
    // The edit is in a file the user did not choose, its recording missing:
    // a start has named both.
    EXPECT_TRUE(named.contains(kBeside)) << "the card beside named nowhere\n" << boxes;
    EXPECT_TRUE(named.contains(kBesideRaw)) << "its missing recording named nowhere\n" << boxes;
}

void KillEverywhere(size_t behaviour, bool inSweep, long part = 0, long parts = 1, bool notes = false,
                    bool cut = false, int rounds = 0)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TBehaviour b = Behaviours()[behaviour];
    TKill run;
    run.SaveTest = QStringLiteral("CardRecordingCarryCallKillChild.Save");
    run.StartTest = QStringLiteral("CardRecordingCarryCallKillChild.Start");
    // The card, its recording, and the other card aside.
    run.Templ = TestPaths::ScratchDir();
    const QString aside = TestPaths::ScratchDir();
    const QString card = CardViewTest::MakeXmlCard(20, 3, 7, kCard);
    const QString other = CardViewTest::MakeXmlCard(20, 2, 99, kOther);
    ASSERT_FALSE(card.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    ASSERT_TRUE(QFile::copy(card, run.Templ + QLatin1Char('/') + kCard));
    ASSERT_TRUE(QFile::copy(other, aside + QLatin1Char('/') + kOther));
    ASSERT_TRUE(TestFiles::WriteBytes(run.Templ + QLatin1Char('/') + kRaw,
                                      RawRecordingWriter::V5File(kId, 2, 1000, 6000)));
    if (notes) {
        ASSERT_TRUE(TestFiles::WriteBytes(run.Templ + QLatin1Char('/') + kWav,
                                          VoiceFileWriter::NoteBlock(kId, {}, VoiceFileWriter::TestAudio(400))
                                              + VoiceFileWriter::AudioBlock(kId, VoiceFileWriter::TestAudio(800, 1))));
    }
    run.Before = OnDisk(run.Templ);
    run.Before[kCard] = OnDisk(aside).at(kOther);
    run.Prepare = [aside](const QString &, const QString &config) {
        ASSERT_TRUE(QFile::copy(aside + QLatin1Char('/') + kOther, config + QLatin1Char('/') + kOther));
    };

    long from = 0, calls = 0;
    MeasureSave(run, b, from, calls);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(run.After.count(kBeside), 1u) << Differ(run.Before, run.After);
    ASSERT_EQ(run.After.count(kBesideRaw), 1u) << Differ(run.Before, run.After);
    ASSERT_EQ(run.After.count(kBesideWav), notes ? 1u : 0u) << Differ(run.Before, run.After);
    ASSERT_EQ(run.After.size(), notes ? 6u : 4u) << Differ(run.Before, run.After);
    // A save told finished is the card beside's; its recording follows.
    run.Finished = [&run](const TFolder &card) {
        return card.count(kBeside) && SameFile(kBeside, card.at(kBeside), run.After.at(kBeside));
    };
    run.Check = [&run](const TFolder &now, const QStringList &named, const std::string &boxes) {
        CheckCarry(run.Before, run.After, now, named, boxes);
    };
    // On a share mounted anew before each start the program knows its
    // copies by their sources beside them: nothing of its own is left.
    run.Strict = b.Renumber;
    if (rounds > 0) {
        const QString templ = run.Templ;
        run.Reset = [templ, aside](const QString &dir, const QString &config) {
            // The user puts the card back and removes the card saved beside.
            for (const QString &name : {kBeside, kBesideRaw, kBesideWav})
                QFile::remove(dir + QLatin1Char('/') + name);
            for (const QString &name : {kCard, kRaw, kWav}) {
                QFile::remove(dir + QLatin1Char('/') + name);
                if (QFileInfo::exists(templ + QLatin1Char('/') + name)) {
                    ASSERT_TRUE(QFile::copy(templ + QLatin1Char('/') + name, dir + QLatin1Char('/') + name));
                }
            }
            QFile::remove(config + QLatin1Char('/') + kOther);
            ASSERT_TRUE(QFile::copy(aside + QLatin1Char('/') + kOther, config + QLatin1Char('/') + kOther));
        };
        CallKill::KillRoundsOnOneFolder(run, b, notes ? "carry with voice notes" : "carry", 20261218u, rounds);
    } else if (cut) {
        CallKill::CutEverywhere(run, b, notes ? "carry with voice notes" : "carry", from, 20261218u);
    } else {
        CallKill::KillEverywhere(run, b, notes ? "carry with voice notes" : "carry", from, calls, inSweep, part,
                                 parts);
    }
}

} // namespace

// The card window's save of a card whose file another patient's card
// replaced: the card goes beside, its recording along.
TEST(CardRecordingCarryCallKillChild, Save)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardRecordingCarryCallKill";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const QString dir = qEnvironmentVariable(kDirVar);
    TWindowRig rig;
    TCardView *view = rig.Open(dir + QLatin1Char('/') + kCard);
    ASSERT_TRUE(FullEcgTabShown(view));
    TypeConclusion(view, kTyped);
    // Put there by the kernel directly: no call of the save's.
    const QByteArray from = QFile::encodeName(qEnvironmentVariable(kConfigVar) + QLatin1Char('/') + kOther);
    const QByteArray to = QFile::encodeName(dir + QLatin1Char('/') + kCard);
    ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0), 0);
    TellFrom();
    rig.Answer = AppMessageBox::mrYes;
    ASSERT_TRUE(view->SaveCardChanges()) << view->GetSaveError().toStdString();
    TellSaved();
}

TEST(CardRecordingCarryCallKillChild, Start)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardRecordingCarryCallKill";
    StartChild();
}

TEST(CardRecordingCarryCallKill, OrdinarySave1) { KillEverywhere(Ordinary, false, 0, 2); }
TEST(CardRecordingCarryCallKill, OrdinarySave2) { KillEverywhere(Ordinary, false, 1, 2); }
// Copied rather than linked: a call for each piece of the copy.
TEST(CardRecordingCarryCallKill, NoFlagsNoLinksSave1) { KillEverywhere(NoFlagsNoLinks, false, 0, 3); }
TEST(CardRecordingCarryCallKill, NoFlagsNoLinksSave2) { KillEverywhere(NoFlagsNoLinks, false, 1, 3); }
TEST(CardRecordingCarryCallKill, NoFlagsNoLinksSave3) { KillEverywhere(NoFlagsNoLinks, false, 2, 3); }
TEST(CardRecordingCarryCallKill, RenumberedSave1) { KillEverywhere(Renumbered, false, 0, 2); }
TEST(CardRecordingCarryCallKill, RenumberedSave2) { KillEverywhere(Renumbered, false, 1, 2); }
TEST(CardRecordingCarryCallKill, ReadOnlyThenWritableSave1) { KillEverywhere(ReadOnlyThenWritable, false, 0, 2); }
TEST(CardRecordingCarryCallKill, ReadOnlyThenWritableSave2) { KillEverywhere(ReadOnlyThenWritable, false, 1, 2); }
TEST(CardRecordingCarryCallKill, LinksFailForRoomSave1) { KillEverywhere(LinksFailForRoom, false, 0, 2); }
TEST(CardRecordingCarryCallKill, LinksFailForRoomSave2) { KillEverywhere(LinksFailForRoom, false, 1, 2); }
// The card beside placed by a link: a start in a read-only folder can
// remove neither name of it, and leaves the second for a later start.
TEST(CardRecordingCarryCallKill, NoFlagsReadOnlyThenWritableSave1)
{
    KillEverywhere(NoFlagsReadOnlyThenWritable, false, 0, 2);
}
TEST(CardRecordingCarryCallKill, NoFlagsReadOnlyThenWritableSave2)
{
    KillEverywhere(NoFlagsReadOnlyThenWritable, false, 1, 2);
}
TEST(CardRecordingCarryCallKill, NoModesSave) { KillEverywhere(NoModes, false); }
// Killed inside each write of the save and of the copies, on the same
// medium and mounted anew, where the share takes neither rename flags nor
// links (the recording copied, not linked).
TEST(CardRecordingCarryCallKill, OrdinaryCutInsideWrites) { KillEverywhere(Ordinary, false, 0, 1, true, true); }
TEST(CardRecordingCarryCallKill, NoFlagsNoLinksCutInsideWrites)
{
    KillEverywhere(NoFlagsNoLinks, false, 0, 1, true, true);
}
TEST(CardRecordingCarryCallKill, RenumberedNoLinksCutInsideWrites)
{
    KillEverywhere(RenumberedNoLinks, false, 0, 1, true, true);
}
// Every call, on a share without rename flags or links mounted anew before
// the next start; and seeded rounds on one such share.
TEST(CardRecordingCarryCallKill, RenumberedNoLinksSave1) { KillEverywhere(RenumberedNoLinks, false, 0, 3, true); }
TEST(CardRecordingCarryCallKill, RenumberedNoLinksSave2) { KillEverywhere(RenumberedNoLinks, false, 1, 3, true); }
TEST(CardRecordingCarryCallKill, RenumberedNoLinksSave3) { KillEverywhere(RenumberedNoLinks, false, 2, 3, true); }
TEST(CardRecordingCarryCallKill, RenumberedNoLinksRounds) { KillEverywhere(RenumberedNoLinks, false, 0, 1, true, false, 20); }
TEST(CardRecordingCarryCallKill, OrdinarySweep1) { KillEverywhere(Ordinary, true, 0, 3); }
TEST(CardRecordingCarryCallKill, OrdinarySweep2) { KillEverywhere(Ordinary, true, 1, 3); }
TEST(CardRecordingCarryCallKill, OrdinarySweep3) { KillEverywhere(Ordinary, true, 2, 3); }
TEST(CardRecordingCarryCallKill, NoFlagsNoLinksSweep1) { KillEverywhere(NoFlagsNoLinks, true, 0, 3); }
TEST(CardRecordingCarryCallKill, NoFlagsNoLinksSweep2) { KillEverywhere(NoFlagsNoLinks, true, 1, 3); }
TEST(CardRecordingCarryCallKill, NoFlagsNoLinksSweep3) { KillEverywhere(NoFlagsNoLinks, true, 2, 3); }

// The recording with its voice notes: the notes go with it, or the next
// start names them as not beside the card.
TEST(CardRecordingCarryCallKill, OrdinarySaveWithNotes1) { KillEverywhere(Ordinary, false, 0, 2, true); }
TEST(CardRecordingCarryCallKill, OrdinarySaveWithNotes2) { KillEverywhere(Ordinary, false, 1, 2, true); }
TEST(CardRecordingCarryCallKill, NoFlagsNoLinksSaveWithNotes1) { KillEverywhere(NoFlagsNoLinks, false, 0, 3, true); }
TEST(CardRecordingCarryCallKill, NoFlagsNoLinksSaveWithNotes2) { KillEverywhere(NoFlagsNoLinks, false, 1, 3, true); }
TEST(CardRecordingCarryCallKill, NoFlagsNoLinksSaveWithNotes3) { KillEverywhere(NoFlagsNoLinks, false, 2, 3, true); }
TEST(CardRecordingCarryCallKill, OrdinarySweepWithNotes1) { KillEverywhere(Ordinary, true, 0, 2, true); }
TEST(CardRecordingCarryCallKill, OrdinarySweepWithNotes2) { KillEverywhere(Ordinary, true, 1, 2, true); }
