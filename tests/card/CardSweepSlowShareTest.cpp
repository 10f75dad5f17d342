// A large card on a slow share, its save killed where the next start has to
// put it right (inside the last writes of its new files, and at the steps
// that seal and place them), the next start on the same mount and on the
// share mounted anew: the share's server counts what the start reads of
// each of the card's files, and none is read more than once (every byte
// through a share is a network read before the window opens). Then the
// card is as before the save or as after it, nothing of the program's is
// left, and the box says only what was done.
#include "CardTestUtil.h"

#include "CallKill.h"
#include "ChildProcess.h"
#include "ProgressWindow.h"
#include "RecorderImage.h"
#include "StallingShare.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "WaitFor.h"
#include "Common/AppMessageBox.h"
#include "Common/ConfigUnit.h"
#include "Common/LeftAtStart.h"
#include "Common/MessageFormUnit.h"
#include "card/CreateCardPack.h"
#include "card/EcgCard.h"
#include "cardview/CardViewUnit.h"
#include "platform/SweepWait.h"
#include "shell/MainUnit.h"
#include "TestSkip.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>

using namespace CardTest;
using namespace CallKill;

namespace {

constexpr char kKindVar[] = "VORN_SLOWSHARE_KIND";
constexpr char kShownVar[] = "VORN_SLOWSHARE_SETTINGS";
constexpr char kAbortVar[] = "VORN_SLOWSHARE_ABORT";

const QString kTyped = QStringLiteral("Заключение, набранное перед сбоем");

struct TKind {
    const char *What;
    bool Legacy;
};

const TKind kKinds[] = {{"legacy set", true}, {"XML card", false}};

QString MainName(const TKind &k) { return k.Legacy ? QStringLiteral("card.ecg") : QStringLiteral("card.vorn"); }

// About 100 MB of card, most of it in one stream (a long recording's
// fragments, the recorder's data kept with it), bytes that do not repeat
// within a page.
QByteArray LargeStream(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t x = 0x2545F491u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

void WriteLargeCard(const TKind &k, const QString &path)
{
    if (k.Legacy) {
        LegacyCardWriter w = FullCard();
        w.Siblings[2] = LargeStream(100 << 20);
        ASSERT_TRUE(w.Write(path));
        return;
    }
    TRecorderStreams streams = RecorderImage::MakeContent(30, 3, 7).Streams();
    // Base64 in the card: three bytes become four.
    streams[TRecorderStreams::SGN] = LargeStream(75 << 20);
    QStringList info{QStringLiteral("Режим_исследования=24"), QStringLiteral("Дата_начала=05-03-24"),
                     QStringLiteral("Метка_файла=VORN"), QStringLiteral("Время_начала=09:30"),
                     QStringLiteral("Имя=Первый")};
    TCreateCardPack().CreateEcgCard(path, streams, 1, info);
    ASSERT_GT(QFileInfo(path).size(), 100 << 20);
}

// A folder copied as a medium mounted anew shows it: the same names, bytes,
// modes and times, and names of one file still one file (a second name is
// kept across a remount), every file under a new inode.
void CopyFolder(const QString &from, const QString &to)
{
    ASSERT_TRUE(QDir().mkpath(to));
    std::map<std::pair<dev_t, ino_t>, QString> copied;
    for (const QFileInfo &f : QDir(from).entryInfoList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString there = to + QLatin1Char('/') + f.fileName();
        if (f.isDir()) {
            CopyFolder(f.filePath(), there);
            continue;
        }
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(f.filePath()).constData(), &st), 0);
        if (const auto first = copied.find({st.st_dev, st.st_ino}); first != copied.end()) {
            ASSERT_EQ(::link(QFile::encodeName(first->second).constData(), QFile::encodeName(there).constData()), 0);
            continue;
        }
        ASSERT_TRUE(QFile::copy(f.filePath(), there)) << there.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(there).constData(), st.st_mode & 07777), 0);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(there).constData(), times, 0), 0);
        copied[{st.st_dev, st.st_ino}] = there;
    }
}

void Empty(const QString &folder)
{
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folder));
}

// Each file of the card's folder as the server keeps it: its inode there
// (what the server counts reads by), with its name and size.
struct TFileThere {
    QString Name;
    quint64 Size = 0;
};
std::map<quint64, TFileThere> FilesThere(const QString &kept)
{
    std::map<quint64, TFileThere> files;
    for (const QString &name : QDir(kept).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat st {};
        if (::lstat(QFile::encodeName(kept + QLatin1Char('/') + name).constData(), &st) == 0 && S_ISREG(st.st_mode))
            files[quint64(st.st_ino)] = {name, quint64(st.st_size)};
    }
    return files;
}

// The next start on the share, counted: each file at most once, and
// nothing read of a file the start made. Returns what it read, and its box.
QString CountedStart(TStallingShare &share, const QString &dir, const QString &kept, const QString &config,
                     const QProcessEnvironment &env, const char *mount, qint64 &read, qint64 &there)
{
    const std::map<quint64, TFileThere> files = FilesThere(kept);
    there = 0;
    for (const auto &[inode, file] : files)
        there += qint64(file.Size);
    const std::map<quint64, quint64> before = share.Reads();
    const TRun start = RunChild(QStringLiteral("CardSweepSlowShareChild.Start"), env, dir, config, {}, 0);
    EXPECT_FALSE(start.Killed) << start.Output.toStdString();
    EXPECT_TRUE(start.Output.contains("BOX:")) << "the start did not run: " << start.Output.toStdString();
    read = 0;
    for (const auto &[inode, now] : share.Reads()) {
        const quint64 was = before.count(inode) ? before.at(inode) : 0;
        if (now == was)
            continue;
        read += qint64(now - was);
        const auto file = files.find(inode);
        if (file == files.end()) {
            ADD_FAILURE() << mount << ": read " << now - was << " bytes of a file the start made";
            continue;
        }
        EXPECT_LE(now - was, file->second.Size)
            << mount << ": " << file->second.Name.toStdString() << " (" << file->second.Size << " bytes) read "
            << now - was << " bytes";
    }
    EXPECT_LE(read, there) << mount;
    return start.Box;
}

// After the starts: the card as before the save or as after it, the box
// true of the folder, nothing of the program's left, the list gone.
void CheckAfterStart(const QString &box, const QString &dir, const QString &kept, const QString &config,
                     const TFolder &before, const TFolder &after)
{
    QStringList named;
    const TFolder now = OnDisk(kept);
    CheckBox(box, dir, now, before, after, ListLeft(config), named);
    EXPECT_TRUE(box.contains(QStringLiteral("Программа была прервана во время сохранения"))) << box.toStdString();
    const TFolder card = CardOnly(now);
    EXPECT_TRUE(Same(card, before) || Same(card, after))
        << "the card is neither as before nor as after the save:" << Differ(card, before) << " /"
        << Differ(card, after) << "\n"
        << box.toStdString();
    for (const auto &[name, bytes] : now)
        EXPECT_FALSE(Ours(name)) << "left: " << name.toStdString() << "\n" << box.toStdString();
    EXPECT_FALSE(ListLeft(config)) << "the list is still there";
}

void ReadsOnceOnASlowShare(size_t kindIndex, size_t part, size_t parts)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TKind &kind = kKinds[kindIndex];
    // A share whose server takes a millisecond over each request.
    TStallingShare share(std::chrono::microseconds(1000));
    ASSERT_TRUE(share.Error.isEmpty()) << share.Error.toStdString();
    share.CountReads();
    QTemporaryDir templ, config, keptState, keptConfig;
    WriteLargeCard(kind, templ.path() + QLatin1Char('/') + MainName(kind));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    TFolder before = OnDisk(templ.path());
    // The legacy save's child removes the conclusion's file first.
    if (kind.Legacy)
        before.erase(QFileInfo(TEcgCard::LegacyStreamPath(QStringLiteral("card.ecg"), TEcgCard::StreamReport)).fileName());
    const QString dir = share.Folder() + QStringLiteral("/card"), kept = share.Kept() + QStringLiteral("/card");
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kKindVar), QString::number(kindIndex));
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kConfigVar), config.path());

    // The whole save once: its calls, and those that wrote bytes (with how
    // many bytes each).
    CopyFolder(templ.path(), kept);
    const QString sizes = config.path() + QStringLiteral(".writes");
    QProcessEnvironment measure = env;
    measure.insert(QStringLiteral("VORN_SHIM_WRITE_SIZES"), sizes);
    const TRun whole = RunChild(QStringLiteral("CardSweepSlowShareChild.Save"), measure, dir, config.path(), {}, 0);
    ASSERT_TRUE(whole.Output.contains("SAVED")) << whole.Output.toStdString();
    const TFolder after = OnDisk(kept);
    const qsizetype fromAt = whole.Output.indexOf("FROM:");
    ASSERT_GE(fromAt, 0);
    const long from = whole.Output.mid(fromAt + 5).split('\n').front().trimmed().toLong();
    std::map<long, qint64> writes;
    for (const QByteArray &line : TestFiles::ReadBytes(sizes).split('\n'))
        if (const QList<QByteArray> parts = line.split(' '); parts.size() == 2 && parts[0].toLong() > from)
            writes[parts[0].toLong()] += parts[1].toLongLong();
    QFile::remove(sizes);
    ASSERT_FALSE(writes.empty());
    const long last = writes.rbegin()->first, calls = whole.Calls;
    ASSERT_GT(calls, last);
    const long largest = std::max_element(writes.begin(), writes.end(), [](const auto &a, const auto &b) {
                             return a.second < b.second;
                         })->first;

    // The points: inside the largest write (a seeded part of its bytes in,
    // the large file cut part-way) and inside the last one, then the steps
    // after the last write, spread over about five kills.
    struct TPoint {
        long Call;
        bool Cut;
    };
    std::vector<TPoint> points{{largest, true}};
    if (last != largest)
        points.push_back({last, true});
    const long steps = calls - last, stride = std::max(1L, steps / 5);
    for (long k = last + 1; k <= calls; k += stride)
        points.push_back({k, false});
    if (points.back().Call != calls)
        points.push_back({calls, false});

    int told = 0;
    for (size_t i = part; i < points.size(); i += parts) {
        const TPoint &p = points[i];
        if (::testing::Test::HasFailure())
            break;
        SCOPED_TRACE(testing::Message() << kind.What << ", save killed " << (p.Cut ? "inside the write at call " : "at call ")
                                        << p.Call << " of " << calls);
        Empty(kept);
        Empty(config.path());
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        CopyFolder(templ.path(), kept);
        QStringList shim;
        if (p.Cut)
            shim << QStringLiteral("VORN_SHIM_CUT_SEED=%1").arg(20261218u + unsigned(p.Call));
        const TRun save = RunChild(QStringLiteral("CardSweepSlowShareChild.Save"), env, dir, config.path(), shim, p.Call);
        ASSERT_TRUE(save.Killed) << save.Output.toStdString();
        if (!ListLeft(config.path()))
            continue; // nothing for the next start to put right
        // The killed state, kept aside for the share mounted anew.
        Empty(keptState.path());
        Empty(keptConfig.path());
        CopyFolder(kept, keptState.path());
        CopyFolder(config.path(), keptConfig.path());
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        qint64 read = 0, there = 0;
        const QString sameMount = CountedStart(share, dir, kept, config.path(), env, "same mount", read, there);
        std::printf("READS: %s | save killed %s call %ld of %ld | same mount | %lld of %lld bytes\n", kind.What,
                    p.Cut ? "inside the write at" : "at", p.Call, calls, static_cast<long long>(read),
                    static_cast<long long>(there));
        CheckAfterStart(sameMount, dir, kept, config.path(), before, after);

        // The same state on the share mounted anew: new inode numbers,
        // a new device, the list's files known by their bytes alone.
        Empty(kept);
        Empty(config.path());
        CopyFolder(keptState.path(), kept);
        CopyFolder(keptConfig.path(), config.path());
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        share.Disconnect();
        ASSERT_TRUE(share.ReviveRenumbered()) << share.Error.toStdString();
        share.CountReads();
        const QString anew = CountedStart(share, dir, kept, config.path(), env, "mounted anew", read, there);
        std::printf("READS: %s | save killed %s call %ld of %ld | mounted anew | %lld of %lld bytes\n", kind.What,
                    p.Cut ? "inside the write at" : "at", p.Call, calls, static_cast<long long>(read),
                    static_cast<long long>(there));
        std::fflush(stdout);
        CheckAfterStart(anew, dir, kept, config.path(), before, after);
        ++told;
    }
    EXPECT_GE(told, 1) << "no kill left the next start anything to put right";
}


// Told to the parent, a line at a time.
void Say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// What a progress window on screen says (its two lines), modal (an open's,
// with "Прервать") or free (the start's own, which takes nothing from the
// user); empty when none is shown.
QString Says(bool modal, bool *abort = nullptr)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TMessageForm *>(w); form && form->isVisible() && form->isModal() == modal) {
            if (abort)
                *abort = form->AbortButton() && form->AbortButton()->isVisible();
            return form->FirstLine() + QLatin1Char('\n') + form->SecondLine();
        }
    return {};
}

// The output of a running child, read until it holds `mark` or ends.
bool ReadUntil(QProcess &child, QByteArray &out, const QByteArray &mark)
{
    TestWait::WaitFor(
        [&] {
            out += child.readAll();
            return out.contains(mark) || child.state() == QProcess::NotRunning;
        },
        240000);
    out += child.readAll();
    return out.contains(mark);
}

QByteArray Told(const QByteArray &out, const QByteArray &mark)
{
    const qsizetype at = out.indexOf('\n' + mark + ':');
    return at < 0 ? QByteArray() : out.mid(at + mark.size() + 2).split('\n').front().trimmed();
}

} // namespace

TEST(CardSweepSlowShareChild, Save)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardSweepSlowShare";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    const TKind &kind = kKinds[qEnvironmentVariableIntValue(kKindVar)];
    TEcgCard card;
    ASSERT_EQ(card.LoadCard(qEnvironmentVariable(kDirVar) + QLatin1Char('/') + MainName(kind), true), 0)
        << card.GetLastError().toStdString();
    // A file of the set gone meanwhile: the save puts the whole set back,
    // the large stream with it (an edit in place writes only the header,
    // the conclusion and the labels).
    if (kind.Legacy) {
        ASSERT_TRUE(QFile::remove(TEcgCard::LegacyStreamPath(qEnvironmentVariable(kDirVar) + QStringLiteral("/card.ecg"),
                                                             TEcgCard::StreamReport)));
    }
    TellFrom();
    card.SetReportText(kTyped);
    ASSERT_EQ(card.SaveCard(QString()), 0) << card.GetLastError().toStdString();
    TellSaved();
}

TEST(CardSweepSlowShareChild, Start)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardSweepSlowShare";
    StartChild();
}

// Each kind's points in parts, so that each test stays well within its
// limit on a loaded machine.
TEST(CardSweepSlowShare, ALegacySetsFilesAreReadOnceByTheStart1) { ReadsOnceOnASlowShare(0, 0, 3); }
TEST(CardSweepSlowShare, ALegacySetsFilesAreReadOnceByTheStart2) { ReadsOnceOnASlowShare(0, 1, 3); }
TEST(CardSweepSlowShare, ALegacySetsFilesAreReadOnceByTheStart3) { ReadsOnceOnASlowShare(0, 2, 3); }
TEST(CardSweepSlowShare, AnXmlCardIsReadOnceByTheStart1) { ReadsOnceOnASlowShare(1, 0, 4); }
TEST(CardSweepSlowShare, AnXmlCardIsReadOnceByTheStart2) { ReadsOnceOnASlowShare(1, 1, 4); }
TEST(CardSweepSlowShare, AnXmlCardIsReadOnceByTheStart3) { ReadsOnceOnASlowShare(1, 2, 4); }
TEST(CardSweepSlowShare, AnXmlCardIsReadOnceByTheStart4) { ReadsOnceOnASlowShare(1, 3, 4); }

// The program's start as the user has it, on the card's share: its main
// window, the sweep over it, and the card opened from the window while the
// sweep is at it.
TEST(CardSweepSlowShareChild, StartShown)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by CardSweepSlowShare";
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
    TestApp::EnsureApp();
    SetSettingsFilePath(qEnvironmentVariable(kShownVar));
    const QString card = qEnvironmentVariable(kDirVar) + QStringLiteral("/card.vorn");
    QStringList boxes;
    bool windowAtBox = false;
    const AppMessageBox::THook oldBox = AppMessageBox::SetHook([&](const AppMessageBox::TRequest &r) {
        boxes << r.Text;
        windowAtBox = windowAtBox || !Says(false).isEmpty();
        return int(AppMessageBox::mrOk);
    });
    {
        TVornDesk_MainForm form;
        form.SetCommandLine({QStringLiteral("vorndesk")});
        form.StartOwnProgram = [](const QString &) { return true; };
        form.show();
        ASSERT_TRUE(TestWait::WaitFor([&form] { return !form.OnStartTimer->isActive(); }));
        LeftAtStart::Sweep(&form);
        // The start's window, once the work has lasted.
        ASSERT_TRUE(TestWait::WaitFor([] { return !Says(false).isEmpty(); }, 120000));
        Say("SHOWN:" + Says(false).toUtf8().toHex());
        // The card opened meanwhile: its progress window says what it waits for.
        bool told = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            bool abort = false;
            const QString said = Says(true, &abort);
            if (told || !said.contains(QLatin1Char('\n')) || said.startsWith(QStringLiteral("Чтение карты")))
                return;
            told = true;
            Say("OPENWAITS:" + said.toUtf8().toHex() + ':' + (abort ? "abort" : "none") + ':'
                + (Says(false).isEmpty() ? "alone" : "with the start's"));
            // "Прервать" pressed while the share holds the sweep.
            if (qEnvironmentVariableIsSet(kAbortVar))
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *f = qobject_cast<TMessageForm *>(w); f && f->isVisible() && f->isModal() && f->AbortButton())
                        f->AbortButton()->click();
        });
        look.start(5);
        const bool opened = form.OpenCardFile(card, nullptr);
        look.stop();
        TCardView *view = nullptr;
        for (TMdiChildForm *f : form.ChildForms())
            if (auto *v = qobject_cast<TCardView *>(f))
                view = v;
        Say("OPENED:" + QByteArray(opened ? "1" : "0") + ':'
            + (view && view->Card() ? view->Card()->GetReportText().toUtf8().toHex() : QByteArray()));
        // The window goes when the work ends, before its box.
        ASSERT_TRUE(TestWait::WaitFor(
            [&] { return !SweepWait::SweepingForTest() && !boxes.isEmpty() && Says(false).isEmpty(); }, 120000));
        Say(QByteArray("WINDOWATBOX:") + (windowAtBox ? "1" : "0"));
        Say("BOX:" + boxes.join(QStringLiteral("\n\n")).toUtf8().toHex());
    }
    AppMessageBox::SetHook(oldBox);
}


namespace {

void StartShownOnASlowShare(bool abort)
{
    TestApp::EnsureApp();
    ASSERT_TRUE(QFileInfo::exists(Shim()));
    const TKind &kind = kKinds[1];
    TStallingShare share(std::chrono::microseconds(1000));
    ASSERT_TRUE(share.Error.isEmpty()) << share.Error.toStdString();
    QTemporaryDir templ, config, settings;
    WriteLargeCard(kind, templ.path() + QLatin1Char('/') + MainName(kind));
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const TFolder before = OnDisk(templ.path());
    const QString dir = share.Folder() + QStringLiteral("/card"), kept = share.Kept() + QStringLiteral("/card");
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kKindVar), QStringLiteral("1"));
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kConfigVar), config.path());
    env.insert(QString::fromLatin1(kShownVar), settings.path() + QStringLiteral("/vorndesk.ini"));
    if (abort)
        env.insert(QString::fromLatin1(kAbortVar), QStringLiteral("1"));

    // The whole save once; then the save killed after its new file was
    // written whole, before it was placed: the start reads it to know it.
    CopyFolder(templ.path(), kept);
    const QString sizes = config.path() + QStringLiteral(".writes");
    QProcessEnvironment measure = env;
    measure.insert(QStringLiteral("VORN_SHIM_WRITE_SIZES"), sizes);
    const TRun whole = RunChild(QStringLiteral("CardSweepSlowShareChild.Save"), measure, dir, config.path(), {}, 0);
    ASSERT_TRUE(whole.Output.contains("SAVED")) << whole.Output.toStdString();
    const TFolder after = OnDisk(kept);
    const QList<QByteArray> written = TestFiles::ReadBytes(sizes).trimmed().split('\n');
    QFile::remove(sizes);
    const long killAt = written.back().split(' ').front().toLong() + 1;
    ASSERT_GT(killAt, 1);
    Empty(kept);
    Empty(config.path());
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    CopyFolder(templ.path(), kept);
    ASSERT_TRUE(RunChild(QStringLiteral("CardSweepSlowShareChild.Save"), env, dir, config.path(), {}, killAt).Killed);
    ASSERT_TRUE(ListLeft(config.path()));

    share.StallData(std::chrono::seconds(240));
    QProcess start;
    ChildProcess::StartTest(start, QStringLiteral("CardSweepSlowShareChild.StartShown"), env);
    QByteArray out;
    const bool waits = ReadUntil(start, out, "OPENWAITS");
    // "Прервать": the open is over while the share still holds the sweep.
    const bool over = !abort || ReadUntil(start, out, "OPENED");
    // The sweep is held by the share, mid-work, while the open waits.
    const bool held = share.Holding();
    share.Release();
    ReadUntil(start, out, "BOX");
    EXPECT_TRUE(start.waitForFinished(240000));
    out += start.readAll();
    ASSERT_TRUE(waits) << out.toStdString();
    EXPECT_TRUE(over) << out.toStdString();
    EXPECT_TRUE(held);
    EXPECT_TRUE((ChildProcess::TResult{true, start.exitCode(), out}.Passed())) << out.toStdString();

    const QString card = dir + QStringLiteral("/card.vorn");
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(Told(out, "SHOWN"))), SweepWait::WaitText(card));
    EXPECT_EQ(SweepWait::WaitText(card), QStringLiteral("Завершается прерванное сохранение карты\ncard.vorn"));
    const QList<QByteArray> open = Told(out, "OPENWAITS").split(':');
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(open.value(0))), SweepWait::WaitText(card));
    EXPECT_EQ(open.value(1), "abort");
    EXPECT_EQ(open.value(2), "with the start's");
    EXPECT_EQ(Told(out, "WINDOWATBOX"), "0") << "the start's window still up under its box";
    const QString box = QString::fromUtf8(QByteArray::fromHex(Told(out, "BOX")));
    CheckAfterStart(box, dir, kept, config.path(), before, after);
    // The open read the card the sweep left: the edit in place, or the
    // card as before with the edit named beside it. Stopped, it opened
    // nothing.
    const QList<QByteArray> opened = Told(out, "OPENED").split(':');
    if (abort) {
        EXPECT_EQ(opened.value(0), "0");
        EXPECT_TRUE(opened.value(1).isEmpty());
        return;
    }
    EXPECT_EQ(opened.value(0), "1");
    TEcgCard now;
    ASSERT_EQ(now.LoadCard(kept + QStringLiteral("/card.vorn"), true), 0);
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(opened.value(1))), now.GetReportText());
}

} // namespace

// A start putting a large card right on a slow share, the share holding the
// sweep's reads mid-work: the start's window says which card's save it is
// finishing, the card opened meanwhile waits saying so with "Прервать", the
// window goes when the work ends, and the box after it is true of the card.
// Let go, the open reads the card the sweep left; "Прервать" pressed, the
// open ends at once, the share still holding the sweep, and opens nothing.
TEST(CardSweepSlowShare, AStartPuttingALargeCardRightSaysSoAndAnOpenWaitsForIt)
{
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "\"Прервать\" pressed" : "the sweep let go");
        StartShownOnASlowShare(abort);
        if (HasFailure())
            return;
    }
}
