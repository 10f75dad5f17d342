// The recording a card saved beside takes along is the very one the window
// read: a file written over since, or holding another exam now, stays where
// it is and the box says why; a file of another folder (a link's target) is
// copied, never tied to the new name; a long copy shows its progress and
// "Прервать" leaves nothing of it behind.
#include "CardViewTestCards.h"
#include "CardViewWindowRig.h"
#include "ChildProcess.h"
#include "RawRecordingWriter.h"
#include "RefusedCalls.h"
#include "StalledShare.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "../card/CardTestUtil.h"
#include "Common/CardSaveGuard.h"
#include "card/CardRecording.h"
#include "Common/MessageFormUnit.h"
#include "platform/FileIdentity.h"
#include "platform/OwnFiles.h"
#include "fullecg/FullEcgFrameUnit.h"
#include "TestSkip.h"

#include <QApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr uint32_t kShownId = 0x5EED00A1, kOtherId = 0x5EED00B2;

struct stat StatOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Writes `bytes` into the file at `path` in place: the same inode, new
// bytes (as a program that opens the file for writing does).
bool WriteInPlace(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// Puts another patient's card over `card`.
void ReplaceByAnotherCard(const QString &card)
{
    const QString other = CardViewTest::MakeXmlCard(40, 2, 99, QStringLiteral("other-patient.vorn"));
    ASSERT_FALSE(other.isEmpty());
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(card).constData()), 0);
}

QString NotCarried(const QString &why, const QString &file)
{
    return QStringLiteral("\n\nПолная ЭКГ карты не сохранена рядом с новым файлом: ") + why + QStringLiteral(":\n")
           + file;
}

// The files of a folder whose name tells a copy not yet named.
QStringList Temporaries(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".~copy-*")}, QDir::Files | QDir::Hidden);
}

// A share that answers plainly until armed, then stalls from `From` on.
class TArmedStall : public TStalledShare
{
public:
    using TStalledShare::TStalledShare;
    std::atomic<bool> Armed{false};
    int64_t ReadAt(int fd, int64_t pos, uint8_t *dest, int64_t count) override
    {
        return Armed ? TStalledShare::ReadAt(fd, pos, dest, count) : TRawFileReads::ReadAt(fd, pos, dest, count);
    }
};

QString Saved(const QString &file)
{
    return QStringLiteral("\n\nПолная ЭКГ карты сохранена рядом с новым файлом:\n") + file;
}

// The permission bits of what stands at `path`.
mode_t ModeOf(const QString &path) { return StatOf(path).st_mode & 07777; }

// The process's umask for one test.
class TUmask
{
public:
    explicit TUmask(mode_t mask) : Before(::umask(mask)) {}
    ~TUmask() { ::umask(Before); }

private:
    mode_t Before;
};

// A card "<name>.vorn" whose "<name>.raw" is a symbolic link to a
// recording in another folder (written by `write`), open in its window with
// an edit, and another patient's card put over its file.
struct TLinkedCard {
    QString Card, Dir, Target, Raw;
    TWindowRig Rig;
    TCardView *View = nullptr;

    void Make(const QString &name, const std::function<bool(const QString &)> &write)
    {
        Card = CardViewTest::MakeXmlCard(120, 5, 7, name + QStringLiteral(".vorn"));
        ASSERT_FALSE(Card.isEmpty());
        Dir = QFileInfo(Card).absolutePath();
        ASSERT_TRUE(QDir().mkpath(Dir + QStringLiteral("/elsewhere")));
        Target = Dir + QStringLiteral("/elsewhere/patient.raw");
        ASSERT_TRUE(write(Target));
        Raw = Dir + QLatin1Char('/') + name + QStringLiteral(".raw");
        ASSERT_TRUE(QFile::link(Target, Raw));
        View = Rig.Open(Card);
        ASSERT_TRUE(FullEcgTabShown(View));
        TypeConclusion(View, QStringLiteral("\nПравка врача."));
        ReplaceByAnotherCard(Card);
        Rig.Answer = AppMessageBox::mrYes;
    }
    QString Beside(const char *extension) const
    {
        return Dir + QLatin1Char('/') + QFileInfo(Card).completeBaseName() + QStringLiteral(" (сохранено)")
               + QLatin1String(extension);
    }
};

} // namespace

// A card that knows no id shows "X.raw"; then another program writes
// another exam, or other samples of the same exam, into that very file
// (with or without putting its times back) and puts another patient's card
// over "X.vorn". The card saved beside takes no recording: nothing is
// linked, the box says why, and the saved card opens without a full ECG of
// the other exam.
TEST(CardViewRecordingCarry, RecordingWrittenOverSinceItWasReadStaysBehind)
{
    struct TCase {
        const char *What;
        bool TimesPutBack;
        QString Why;
        bool SameExam = false;
    };
    const QString changed = QStringLiteral("файл записи изменён после того, как карта его открыла");
    const QString otherExam =
        QStringLiteral("в файле записи теперь другое исследование (идентификатор 5EED00B2 вместо 5EED00A1)");
    const TCase cases[] = {
        {"written over", false, otherExam},
        {"written over, times put back", true, otherExam},
        {"the same exam's samples changed", false, changed, true},
        // Only the inode's change time, which no program puts back, shows it.
        {"the same exam's samples changed, times put back", true, changed, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        const QString name = QStringLiteral("over%1").arg(int(&c - cases));
        const QString card = CardViewTest::MakeXmlCard(120, 5, 7, name + QStringLiteral(".vorn"));
        ASSERT_FALSE(card.isEmpty());
        const QString dir = QFileInfo(card).absolutePath();
        const QString raw = dir + QLatin1Char('/') + name + QStringLiteral(".raw");
        ASSERT_TRUE(TestFiles::WriteBytes(raw, RawRecordingWriter::V5File(kShownId, 2, 1000, 6000)));
        TWindowRig rig;
        TCardView *view = rig.Open(card);
        ASSERT_TRUE(FullEcgTabShown(view));
        ASSERT_EQ(view->FullEcg()->RawData().GetRecordingId(), kShownId);
        TypeConclusion(view, QStringLiteral("\nПравка врача."));

        const struct stat before = StatOf(raw);
        QByteArray other = RawRecordingWriter::V5File(c.SameExam ? kShownId : kOtherId, 2, 1000, 6000);
        if (c.SameExam)
            other[other.size() - 2] = char(other[other.size() - 2] ^ 0x5A);
        ASSERT_TRUE(WriteInPlace(raw, other));
        if (c.TimesPutBack) {
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(raw).constData(), times, 0), 0);
        }
        ASSERT_EQ(StatOf(raw).st_ino, before.st_ino);
        ReplaceByAnotherCard(card);

        rig.Answer = AppMessageBox::mrYes;
        ASSERT_TRUE(view->SaveCardChanges()) << view->GetSaveError().toStdString();
        const QString beside = dir + QLatin1Char('/') + name + QStringLiteral(" (сохранено).vorn");
        const QString besideRaw = dir + QLatin1Char('/') + name + QStringLiteral(" (сохранено).raw");
        EXPECT_EQ(rig.Boxes, QStringList{CardSaveGuard::ChangedText(card, beside) + NotCarried(c.Why, raw)});
        EXPECT_FALSE(QFileInfo::exists(besideRaw)) << "another exam's recording linked to the saved card";
        EXPECT_EQ(CardTest::ReadAll(raw), other);
        EXPECT_TRUE(Temporaries(dir).isEmpty());
        rig.View.reset();

        TWindowRig again;
        TCardView *saved = again.Open(beside);
        ASSERT_TRUE(saved->Card()->IsLoaded());
        EXPECT_FALSE(FullEcgTabShown(saved));
        EXPECT_TRUE(again.Boxes.isEmpty()) << again.Boxes.join('\n').toStdString();
    }
}

// "X.raw" is a symbolic link to another patient's recording in another
// folder: the card saved beside gets a copy of the bytes shown, not a
// second name of that patient's file, so nothing later done to that file
// reaches the saved card.
TEST(CardViewRecordingCarry, RecordingOfAnotherFolderIsCopiedNotLinked)
{
    const QByteArray recording = RawRecordingWriter::V5File(kShownId, 2, 1000, 6000);
    TLinkedCard linked;
    linked.Make(QStringLiteral("linked"), RawRecordingWriter::WriterOf(recording));
    ASSERT_TRUE(linked.View);
    ASSERT_TRUE(linked.View->SaveCardChanges()) << linked.View->GetSaveError().toStdString();
    const QString besideRaw = linked.Beside(".raw");
    EXPECT_EQ(linked.Rig.Boxes, QStringList{CardSaveGuard::ChangedText(linked.Card, linked.Beside(".vorn"))
                                            + QStringLiteral("\n\nПолная ЭКГ карты сохранена рядом с новым файлом:\n")
                                            + besideRaw});
    EXPECT_EQ(CardTest::ReadAll(besideRaw), recording);
    EXPECT_NE(StatOf(besideRaw).st_ino, StatOf(linked.Target).st_ino) << "a second name of the other patient's file";
    EXPECT_TRUE(Temporaries(linked.Dir).isEmpty());
    linked.Rig.View.reset();

    ASSERT_TRUE(WriteInPlace(linked.Target, RawRecordingWriter::V5File(kOtherId, 2, 1000, 6000)));
    TWindowRig again;
    TCardView *saved = again.Open(linked.Beside(".vorn"));
    ASSERT_TRUE(FullEcgTabShown(saved));
    EXPECT_EQ(saved->FullEcg()->RawData().GetFileName(), besideRaw);
    EXPECT_EQ(saved->FullEcg()->RawData().GetRecordingId(), kShownId);
}

// A copy from a share that stops answering: the progress window shows,
// "Прервать" ends the wait at once, the box says the recording stayed
// where it was, and once the share answers again nothing of the copy is
// left, neither under the new name nor under a temporary one.
TEST(CardViewRecordingCarry, CopyStoppedOnAStalledShareLeavesNothingHalfWritten)
{
    // Larger than two pieces of the copy, so that the copy is under way
    // when the share stops.
    TLinkedCard linked;
    linked.Make(QStringLiteral("stalled"), [](const QString &path) {
        return RawRecordingWriter::WriteV6File(path, kShownId, 12, 500, 1500);
    });
    ASSERT_TRUE(linked.View);
    ASSERT_GT(QFileInfo(linked.Target).size(), 8 << 20);
    TCardView *view = linked.View;
    view->show();
    auto share = std::make_shared<TArmedStall>(QFileInfo(linked.Target).size() / 2);
    view->FullEcg()->RawData().SetFileReads(share);
    share->Armed = true;

    bool answered = false, gaveUp = false;
    QString shownText;
    int32_t shownAt = -1;
    StalledShare::WhenReady(
        [&] {
            auto *form = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
            return share->Stalled && form && form->AbortButton() && form->Position() > 0;
        },
        [&] {
            answered = true;
            auto *form = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
            shownText = form->FirstLine();
            shownAt = form->Position();
            QTest::mouseClick(form->AbortButton(), Qt::LeftButton);
        },
        [&] {
            gaveUp = true;
            share->Release();
        });
    ASSERT_TRUE(view->SaveCardChanges()) << view->GetSaveError().toStdString();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(gaveUp);
    EXPECT_EQ(shownText, QStringLiteral("Сохранение полной ЭКГ рядом с картой..."));
    EXPECT_GT(shownAt, 0);
    EXPECT_LT(shownAt, 1000);
    EXPECT_EQ(linked.Rig.Boxes,
              QStringList{CardSaveGuard::ChangedText(linked.Card, linked.Beside(".vorn"))
                          + NotCarried(QStringLiteral("копирование прервано пользователем, запись осталась под "
                                                      "прежним именем"),
                                       linked.Raw)});
    EXPECT_EQ(Temporaries(linked.Dir).size(), 1) << "the copy waits on the share";
    share->Release();
    ASSERT_TRUE(TestWait::WaitFor([&] { return Temporaries(linked.Dir).isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(linked.Beside(".raw")));
    EXPECT_TRUE(QFileInfo::exists(linked.Beside(".vorn")));
}

namespace {

// A card "<name>.vorn" with its recording "<name>.raw" beside it (written
// by `write`), open in its window with an edit.
struct TCardWithRecording {
    QString Card, Dir, Raw;
    TWindowRig Rig;
    TCardView *View = nullptr;

    void Make(const QString &name, const std::function<bool(const QString &)> &write)
    {
        Card = CardViewTest::MakeXmlCard(120, 5, 7, name + QStringLiteral(".vorn"));
        ASSERT_FALSE(Card.isEmpty());
        Dir = QFileInfo(Card).absolutePath();
        Raw = Dir + QLatin1Char('/') + name + QStringLiteral(".raw");
        ASSERT_TRUE(write(Raw));
        View = Rig.Open(Card);
        ASSERT_TRUE(FullEcgTabShown(View));
        TypeConclusion(View, QStringLiteral("\nПравка врача."));
        Rig.Answer = AppMessageBox::mrYes;
    }
    QString Beside(const char *extension) const
    {
        return Dir + QLatin1Char('/') + QFileInfo(Card).completeBaseName() + QStringLiteral(" (сохранено)")
               + QLatin1String(extension);
    }
};

} // namespace

// Every road that copies the recording (a link's target in another folder,
// a recording deleted behind the window and read through its descriptor)
// leaves the copy as readable as the card saved beside it: a colleague who
// opens the saved card from another account finds its full ECG.
TEST(CardViewRecordingCarry, CopiedRecordingIsAsReadableAsTheSavedCard)
{
    const TUmask mask(022);
    const QByteArray recording = RawRecordingWriter::V5File(kShownId, 2, 1000, 6000);
    {
        SCOPED_TRACE("a link's target in another folder");
        TLinkedCard linked;
        linked.Make(QStringLiteral("modelinked"), RawRecordingWriter::WriterOf(recording));
        ASSERT_TRUE(linked.View);
        ASSERT_EQ(ModeOf(linked.Target), 0644u);
        ASSERT_TRUE(linked.View->SaveCardChanges()) << linked.View->GetSaveError().toStdString();
        EXPECT_EQ(linked.Rig.Boxes, QStringList{CardSaveGuard::ChangedText(linked.Card, linked.Beside(".vorn"))
                                                + Saved(linked.Beside(".raw"))});
        EXPECT_EQ(ModeOf(linked.Beside(".raw")), 0644u);
        EXPECT_EQ(ModeOf(linked.Beside(".vorn")), 0644u);
    }
    {
        SCOPED_TRACE("deleted behind the window");
        TCardWithRecording shown;
        shown.Make(QStringLiteral("modegone"), RawRecordingWriter::WriterOf(recording));
        ASSERT_TRUE(shown.View);
        ASSERT_TRUE(QFile::remove(shown.Raw));
        ReplaceByAnotherCard(shown.Card);
        ASSERT_TRUE(shown.View->SaveCardChanges()) << shown.View->GetSaveError().toStdString();
        EXPECT_EQ(shown.Rig.Boxes, QStringList{CardSaveGuard::ChangedText(shown.Card, shown.Beside(".vorn"))
                                               + Saved(shown.Beside(".raw"))});
        EXPECT_EQ(CardTest::ReadAll(shown.Beside(".raw")), recording);
        EXPECT_EQ(ModeOf(shown.Beside(".raw")), 0644u);
    }
}

// A recording whose file was only touched, or had the same bytes copied
// over it, still holds what the window read: it goes along with the card.
TEST(CardViewRecordingCarry, RecordingWhoseTimeAloneChangedGoesAlong)
{
    const QByteArray recording = RawRecordingWriter::V5File(kShownId, 2, 1000, 6000);
    const std::pair<const char *, std::function<bool(const QString &)>> cases[] = {
        {"touched", [](const QString &) { return true; }},
        {"the same bytes copied over it", [&recording](const QString &raw) { return WriteInPlace(raw, recording); }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &[what, change] = cases[i];
        SCOPED_TRACE(what);
        TCardWithRecording shown;
        shown.Make(QStringLiteral("touched%1").arg(i), RawRecordingWriter::WriterOf(recording));
        ASSERT_TRUE(shown.View);
        const struct stat before = StatOf(shown.Raw);
        ASSERT_TRUE(change(shown.Raw));
        // An hour on, so that the time has changed whatever the clock's step.
        struct timespec times[2] = {before.st_atim, before.st_mtim};
        times[1].tv_sec += 3600;
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(shown.Raw).constData(), times, 0), 0);
        ASSERT_EQ(StatOf(shown.Raw).st_ino, before.st_ino);
        ReplaceByAnotherCard(shown.Card);

        ASSERT_TRUE(shown.View->SaveCardChanges()) << shown.View->GetSaveError().toStdString();
        EXPECT_EQ(shown.Rig.Boxes, QStringList{CardSaveGuard::ChangedText(shown.Card, shown.Beside(".vorn"))
                                               + Saved(shown.Beside(".raw"))});
        EXPECT_EQ(CardTest::ReadAll(shown.Beside(".raw")), recording);
    }
}

namespace {

constexpr char kRefusalsVar[] = "VORN_TEST_REFUSED_CALLS";

// Runs the test itself again in a child whose file system refuses what
// `refusals` names (the refusal cannot be taken back, so it stays there).
void RunRefusing(const char *test, int refusals)
{
    // The child is this very program, which the application names.
    TestApp::EnsureApp();
    QProcessEnvironment env;
    env.insert(QLatin1String(kRefusalsVar), QString::number(refusals));
    const ChildProcess::TResult r =
        ChildProcess::RunTest(QStringLiteral("CardViewRecordingCarry.") + QLatin1String(test), env);
    EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
}

} // namespace

// On a share that refuses a rename that may not replace (NFS, sshfs; and
// one without hard links either), the card saved beside still takes its
// recording, linked or copied, named without replacing anything and as
// readable as the card.
TEST(CardViewRecordingCarry, RecordingGoesAlongOnSharesThatRefuseRenameFlags)
{
    if (!ChildProcess::IsChild()) {
        for (const int refusals : {int(RefusedCalls::RenameFlags), RefusedCalls::RenameFlags | RefusedCalls::HardLinks}) {
            SCOPED_TRACE(refusals);
            RunRefusing("RecordingGoesAlongOnSharesThatRefuseRenameFlags", refusals);
        }
        return;
    }
    ASSERT_TRUE(RefusedCalls::Install(qEnvironmentVariableIntValue(kRefusalsVar)));
    const TUmask mask(022);
    const QByteArray recording = RawRecordingWriter::V5File(kShownId, 2, 1000, 6000);
    {
        SCOPED_TRACE("beside the card");
        TCardWithRecording shown;
        shown.Make(QStringLiteral("share"), RawRecordingWriter::WriterOf(recording));
        ASSERT_TRUE(shown.View);
        ReplaceByAnotherCard(shown.Card);
        ASSERT_TRUE(shown.View->SaveCardChanges()) << shown.View->GetSaveError().toStdString();
        EXPECT_EQ(shown.Rig.Boxes, QStringList{CardSaveGuard::ChangedText(shown.Card, shown.Beside(".vorn"))
                                               + Saved(shown.Beside(".raw"))});
        EXPECT_EQ(CardTest::ReadAll(shown.Beside(".raw")), recording);
        EXPECT_EQ(ModeOf(shown.Beside(".raw")), 0644u);
        EXPECT_TRUE(Temporaries(shown.Dir).isEmpty());
    }
    {
        SCOPED_TRACE("in another folder");
        TLinkedCard linked;
        linked.Make(QStringLiteral("sharelinked"), RawRecordingWriter::WriterOf(recording));
        ASSERT_TRUE(linked.View);
        ASSERT_TRUE(linked.View->SaveCardChanges()) << linked.View->GetSaveError().toStdString();
        EXPECT_EQ(linked.Rig.Boxes, QStringList{CardSaveGuard::ChangedText(linked.Card, linked.Beside(".vorn"))
                                                + Saved(linked.Beside(".raw"))});
        EXPECT_EQ(CardTest::ReadAll(linked.Beside(".raw")), recording);
        EXPECT_EQ(ModeOf(linked.Beside(".raw")), 0644u);
        EXPECT_TRUE(Temporaries(linked.Dir).isEmpty());
    }
}

// A new read-out under the card's name has set its recording aside to
// "<card> (прежняя запись).raw"; the window's edited card is saved beside,
// and its recording is copied there (the file system makes no hard links)
// from a share that stops answering. "Прервать": the box names where the
// recording lies now, not the name it had.
TEST(CardViewRecordingCarry, StoppedCopyOfARecordingSetAsideNamesWhereItLies)
{
    if (!ChildProcess::IsChild()) {
        RunRefusing("StoppedCopyOfARecordingSetAsideNamesWhereItLies", RefusedCalls::HardLinks);
        return;
    }
    ASSERT_TRUE(RefusedCalls::Install(RefusedCalls::HardLinks));
    TCardWithRecording shown;
    shown.Make(QStringLiteral("aside"), [](const QString &path) {
        return RawRecordingWriter::WriteV6File(path, kShownId, 12, 500, 1500);
    });
    ASSERT_TRUE(shown.View);
    TCardView *view = shown.View;
    view->show();
    auto share = std::make_shared<TArmedStall>(QFileInfo(shown.Raw).size() / 2);
    view->FullEcg()->RawData().SetFileReads(share);

    CardRecording::TSetAsideList moved;
    QString error;
    ASSERT_TRUE(CardRecording::SetAside(shown.Card, moved, error)) << error.toStdString();
    const QString kept = shown.Dir + QStringLiteral("/aside (прежняя запись).raw");
    ASSERT_TRUE(QFileInfo::exists(kept));
    ReplaceByAnotherCard(shown.Card);
    share->Armed = true;

    StalledShare::WhenReady(
        [&] {
            auto *form = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
            return share->Stalled && form && form->AbortButton() && form->Position() > 0;
        },
        [&] {
            auto *form = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
            QTest::mouseClick(form->AbortButton(), Qt::LeftButton);
        },
        [&] { share->Release(); });
    ASSERT_TRUE(view->SaveCardChanges()) << view->GetSaveError().toStdString();
    EXPECT_EQ(shown.Rig.Boxes,
              QStringList{CardSaveGuard::ChangedText(shown.Card, shown.Beside(".vorn"))
                          + NotCarried(QStringLiteral("копирование прервано пользователем, запись осталась под "
                                                      "прежним именем"),
                                       kept)});
    share->Release();
    ASSERT_TRUE(TestWait::WaitFor([&] { return Temporaries(shown.Dir).isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(shown.Beside(".raw")));
    EXPECT_TRUE(QFileInfo::exists(kept));
}

namespace {

int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

// "Прервать" pressed when the copy has just been done, before the window
// has heard of it: the copy stands, and so the box says it went along.
TEST(CardViewRecordingCarry, StopThatComesAfterTheCopyIsDoneChangesNothing)
{
    TLinkedCard linked;
    linked.Make(QStringLiteral("late"), [](const QString &path) {
        return RawRecordingWriter::WriteV6File(path, kShownId, 12, 500, 1500);
    });
    ASSERT_TRUE(linked.View);
    TCardView *view = linked.View;
    view->show();
    auto share = std::make_shared<TArmedStall>(QFileInfo(linked.Target).size() / 2);
    view->FullEcg()->RawData().SetFileReads(share);
    const int threads = ThreadCount();
    share->Armed = true;

    bool lateEnough = false;
    StalledShare::WhenReady(
        [&] {
            auto *form = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
            return share->Stalled && form && form->AbortButton() && form->Position() > 0;
        },
        [&] {
            auto *form = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
            share->Release();
            // The copy runs to its end and its thread leaves, while this
            // thread, held here, hears nothing of it yet.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (ThreadCount() > threads && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
            lateEnough = ThreadCount() <= threads;
            QTest::mouseClick(form->AbortButton(), Qt::LeftButton);
        },
        [&] { share->Release(); });
    ASSERT_TRUE(view->SaveCardChanges()) << view->GetSaveError().toStdString();
    ASSERT_TRUE(lateEnough) << "the copy's thread did not end";
    EXPECT_EQ(linked.Rig.Boxes, QStringList{CardSaveGuard::ChangedText(linked.Card, linked.Beside(".vorn"))
                                            + Saved(linked.Beside(".raw"))});
    EXPECT_EQ(CardTest::ReadAll(linked.Beside(".raw")), CardTest::ReadAll(linked.Target));
}

// A share whose times come in two-second steps and that keeps no change
// time of its own (a FAT-formatted share): the recording of another folder
// is rewritten in place after the card opened it, same size and exam, and
// its time put back, so that nothing the share tells differs. The copy
// compares the bytes it copies with what the window read: the changed
// recording stays behind and the box says why; the unchanged one goes
// along as ever.
TEST(CardViewRecordingCarry, RecordingChangedOnAShareOfTwoSecondTimesStaysBehind)
{
    struct TFatTimes {
        TFatTimes()
        {
            FileIdentity::SetStatForTest([](struct stat &st) {
                st.st_mtim.tv_sec -= st.st_mtim.tv_sec % 2;
                st.st_mtim.tv_nsec = 0;
                st.st_ctim = st.st_mtim;
            });
        }
        ~TFatTimes() { FileIdentity::SetStatForTest({}); }
    } fatTimes;
    const QByteArray recording = RawRecordingWriter::V5File(kShownId, 2, 1000, 6000);
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed, time put back" : "unchanged");
        struct timespec long_ago[2] = {};
        TLinkedCard linked;
        linked.Make(QStringLiteral("fat%1").arg(int(changed)), [&](const QString &path) {
            if (!RawRecordingWriter::WriterOf(recording)(path))
                return false;
            // Written a minute ago: the open's look at it is long after.
            ::clock_gettime(CLOCK_REALTIME, &long_ago[1]);
            long_ago[1].tv_sec -= 60;
            long_ago[0] = long_ago[1];
            return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), long_ago, 0) == 0;
        });
        ASSERT_TRUE(linked.View);
        QByteArray now = recording;
        if (changed) {
            now[now.size() - 2] = char(now[now.size() - 2] ^ 0x5A);
            ASSERT_TRUE(WriteInPlace(linked.Target, now));
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(linked.Target).constData(), long_ago, 0), 0);
        }
        ASSERT_TRUE(linked.View->SaveCardChanges()) << linked.View->GetSaveError().toStdString();
        const QString head = CardSaveGuard::ChangedText(linked.Card, linked.Beside(".vorn"));
        if (changed) {
            EXPECT_EQ(linked.Rig.Boxes,
                      QStringList{head + NotCarried(QStringLiteral("файл записи изменён после того, как карта его "
                                                                   "открыла"),
                                                    linked.Raw)});
            EXPECT_FALSE(QFileInfo::exists(linked.Beside(".raw"))) << "a recording other than the one read carried";
        } else {
            EXPECT_EQ(linked.Rig.Boxes, QStringList{head + Saved(linked.Beside(".raw"))});
            EXPECT_EQ(CardTest::ReadAll(linked.Beside(".raw")), recording);
        }
        EXPECT_EQ(CardTest::ReadAll(linked.Target), now);
        EXPECT_TRUE(Temporaries(linked.Dir).isEmpty());
    }
}

namespace {

constexpr char kCarryConfigVar[] = "VORN_TEST_CARRY_CONFIG";

} // namespace

// The program's side: a card saved beside, its recording being copied
// there from a share that has stopped, and the program killed meanwhile.
TEST(CardViewRecordingCarryChild, KilledDuringTheCopy)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by AKilledCopysNextStartNamesTheCardAndItsMissingRecording";
    qputenv("XDG_CONFIG_HOME", qgetenv(kCarryConfigVar));
    TLinkedCard linked;
    linked.Make(QStringLiteral("killed"), [](const QString &path) {
        return RawRecordingWriter::WriteV6File(path, kShownId, 12, 500, 1500);
    });
    ASSERT_TRUE(linked.View);
    auto share = std::make_shared<TArmedStall>(QFileInfo(linked.Target).size() / 2);
    linked.View->FullEcg()->RawData().SetFileReads(share);
    share->Armed = true;
    std::printf("DIR %s\nCARD %s\nRAW %s\n", qPrintable(linked.Dir), linked.Beside(".vorn").toUtf8().toHex().constData(),
                linked.Raw.toUtf8().toHex().constData());
    std::fflush(stdout);
    StalledShare::WhenReady(
        [&] { return share->Stalled && !Temporaries(linked.Dir).isEmpty(); }, [] { ::raise(SIGKILL); },
        [&] { share->Release(); });
    linked.View->SaveCardChanges();
    ADD_FAILURE() << "the copy was not cut off";
}

// The next start's side: the sweep and its box.
TEST(CardViewRecordingCarryChild, StartAfresh)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by AKilledCopysNextStartNamesTheCardAndItsMissingRecording";
    qputenv("XDG_CONFIG_HOME", qgetenv(kCarryConfigVar));
    const OwnFiles::TSwept swept = OwnFiles::SweepLeft();
    std::printf("BOX %s\n", swept.Texts.join(QStringLiteral("\n\n")).toUtf8().toHex().constData());
    std::fflush(stdout);
    // The box shown: what it names is told.
    for (const uint64_t note : swept.Notes)
        OwnFiles::DropNote(note);
}

// A program killed while it copies the recording of a card it has saved
// beside: the card beside holds the edit without its recording. The next
// start removes the unfinished copy and its box names that card, the
// recording's missing name beside it, and where the recording lies.
TEST(CardViewRecordingCarry, AKilledCopysNextStartNamesTheCardAndItsMissingRecording)
{
    TestApp::EnsureApp();
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kCarryConfigVar), TestPaths::ScratchDir());
    const ChildProcess::TResult killed = ChildProcess::RunTest(QStringLiteral("CardViewRecordingCarryChild.KilledDuringTheCopy"), env);
    const auto field = [](const QByteArray &out, const QByteArray &mark) {
        const qsizetype at = out.indexOf(mark);
        return at < 0 ? QByteArray() : out.mid(at + mark.size()).split('\n').front().trimmed();
    };
    const QString dir = QString::fromUtf8(field(killed.Output, "DIR "));
    ASSERT_EQ(killed.ExitCode, -1) << "not killed: " << killed.Output.toStdString();
    ASSERT_FALSE(dir.isEmpty()) << killed.Output.toStdString();
    const QString card = QString::fromUtf8(QByteArray::fromHex(field(killed.Output, "CARD ")));
    const QString raw = QString::fromUtf8(QByteArray::fromHex(field(killed.Output, "RAW ")));
    ASSERT_TRUE(QFileInfo::exists(card));
    EXPECT_EQ(Temporaries(dir).size(), 1);

    const ChildProcess::TResult start = ChildProcess::RunTest(QStringLiteral("CardViewRecordingCarryChild.StartAfresh"), env);
    ASSERT_TRUE(start.Passed()) << start.Output.toStdString();
    const QString box = QString::fromUtf8(QByteArray::fromHex(field(start.Output, "BOX ")));
    const QString besideRaw = QFileInfo(card).absolutePath() + QLatin1Char('/') + QFileInfo(card).completeBaseName()
                              + QStringLiteral(".raw");
    EXPECT_EQ(box, QStringLiteral("Программа была прервана во время сохранения полной ЭКГ рядом с картой, сохранённой "
                                  "в новый файл:\n")
                       + card
                       + QStringLiteral("\n\nВ этом файле — сохранённые изменения карты, но полная ЭКГ рядом с ним не "
                                        "сохранена:\n")
                       + besideRaw + QStringLiteral("\nЗапись осталась под прежним именем:\n") + raw);
    EXPECT_TRUE(Temporaries(dir).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(besideRaw));
    EXPECT_TRUE(QFileInfo::exists(card));
    QDir(dir).removeRecursively();
}
