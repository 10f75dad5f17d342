// The program's list of its own files (temporaries, placeholders, an
// extraction folder) in the user's settings folder: written whole or not
// at all, read back as written; the remover removes a name only while the
// file standing there is the one listed, holds none of the program's
// descriptors and shows no card in its command line; a program that is
// still running never has its files swept by another, one killed has them
// swept at the next start.
#include "ChildProcess.h"
#include "ProcessReads.h"
#include "SyscallSteps.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "platform/FileIdentity.h"
#include "platform/NewFile.h"
#include "platform/OwnFiles.h"
#include "TestSkip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kConfigVar[] = "VORN_OWN_CONFIG";
constexpr char kDirVar[] = "VORN_OWN_DIR";
constexpr char kGoVar[] = "VORN_OWN_GO";
constexpr char kDieVar[] = "VORN_OWN_DIE";

uint64_t InodeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? uint64_t(st.st_ino) : 0;
}

// The child's settings folder: the one the test shares with it.
void UseSharedSettings()
{
    qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVar));
}

// Waits (bounded) for a file the parent makes when the child may end.
void AwaitGo()
{
    const QByteArray go = qgetenv(kGoVar);
    for (int i = 0; i < 6000 && ::access(go.constData(), F_OK) != 0; ++i) {
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

QString ListsFolderIn(const QString &config) { return config + QStringLiteral("/VornDesk/temporaries"); }

// The output of a running child, read until it holds `mark`.
bool ReadUntil(QProcess &child, QByteArray &out, const QByteArray &mark)
{
    return TestWait::WaitFor(
        [&] {
            out += child.readAll();
            return out.contains(mark) || child.state() == QProcess::NotRunning;
        },
        120000) && out.contains(mark);
}

QByteArray After(const QByteArray &out, const QByteArray &mark)
{
    const qsizetype at = out.indexOf(mark);
    return at < 0 ? QByteArray() : out.mid(at + mark.size()).split('\n').front().trimmed();
}

bool Alive(int pid)
{
    // Reaped by whoever took it over once it ended; a zombie is no remover.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) != "Z";
}

} // namespace

TEST(OwnFiles, ListReadsBackAsWrittenAndNothingElseIsAList)
{
    OwnFiles::TList list;
    list.Entries.push_back({OwnFiles::Temporary, "/tmp/a b", ".~newAbC123", true, 1234567});
    list.Entries.push_back({OwnFiles::Placeholder, "/srv/share", "Иванов (сохранено).vorn", false, 0});
    list.Entries.push_back({OwnFiles::Folder, "/", "VornDesk-mail-x\n\ty", true, 18446744073709551615ull});
    // A temporary left on a share: its folder's mount, and the bytes written.
    list.Entries[0].Device = 53;
    list.Entries[0].Mount = "fuse.share server:/export / /mnt/a b";
    list.Entries[0].Sealed = true;
    list.Entries[0].Size = 131072;
    list.Entries[0].Digest = QByteArray::fromHex("ffeeddccbbaa99887766554433221100");
    OwnFiles::TSave save{7, true, {}};
    save.Members.push_back({"/cards", "card.ecg", false, true, 10, ".~newQwErTy", true, 11, ".~old1z", true, 10});
    save.Members.push_back({"/cards", "card.inf", true, false, 0, {}, false, 0, {}, false, 0});
    save.Members[0].TempSealed = true;
    save.Members[0].TempSize = 4096;
    save.Members[0].TempTime = 1765500000123456789ull;
    save.Members[0].BackupSealed = true;
    save.Members[0].BackupSize = 0;
    save.Members[0].BackupTime = 1;
    save.Members[0].TempDigest = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    save.Members[0].BackupDigest = QByteArray(16, '\0');
    save.Members[0].OldSealed = true;
    save.Members[0].OldSize = 4000;
    save.Members[0].OldTime = 1765500000000000001ull;
    save.Members[0].TempWhole = 4096;
    // A temporary whose digest is listed before it is sealed.
    save.Members[1].Temp = ".~newUnSeal1";
    save.Members[1].TempDigest = QByteArray::fromHex("ffeeddccbbaa99887766554433221100");
    save.Members[1].TempWhole = 12;
    list.Saves.push_back(save);
    list.Moves.push_back({'m', "/cards", ".~newQwErTy", ".~sweep-abcdefabcdef"});
    list.Moves.push_back({'r', "/cards", ".~sweep-0123456789ab", ".~sweep-0123456789ab"});
    list.Moves.push_back({'e', "/cards", ".~sweep-zzzz", ".~sweep-zzzz"});
    list.Saves.push_back({8, false, {}});
    list.Notes.push_back({3, OwnFiles::NotCarried, "/cards/card (сохранено).vorn", "/cards/card (сохранено).raw",
                          "/share/card.raw"});
    list.Notes.push_back({4, OwnFiles::KeptAside, "/mail/Иванов.bpm", "/home/u/Иванов (сохранено).bpm", {}});
    list.Notes.push_back({5, OwnFiles::Unrecognised, {}, "/cards/card.inf.~newXyZ987", {}});
    list.Notes.push_back({6, OwnFiles::NotBack, "/cards/card.ecg", "/cards/.~sweep-abcdefabcdef", {}});
    list.Notes.push_back({7, OwnFiles::NotesNotCarried, "/cards/card (сохранено).vorn", "/cards/card (сохранено).wav",
                          "/share/card.wav"});
    list.Notes.push_back({8, OwnFiles::CutOff, "/cards/card.ecg", "Программа была прервана:\n/cards/card.ecg", {}});
    const QByteArray bytes = OwnFiles::Format(list);
    OwnFiles::TList back;
    ASSERT_TRUE(OwnFiles::Parse(bytes, back)) << bytes.toStdString();
    EXPECT_EQ(back, list);
    EXPECT_EQ(OwnFiles::Format(back), bytes);
    OwnFiles::TList empty;
    ASSERT_TRUE(OwnFiles::Parse(OwnFiles::Format({}), empty));
    EXPECT_EQ(empty, OwnFiles::TList{});

    const QByteArray head = "VornDesk own files 1\n";
    const struct {
        const char *What;
        QByteArray Bytes;
    } refused[] = {
        {"nothing", ""},
        {"another head", "VornDesk own files 2\n"},
        {"cut short", bytes.left(bytes.size() - 1)},
        {"a name with a slash", head + "E f 1 " + QByteArray("/tmp").toHex() + ' ' + QByteArray("a/b").toHex() + '\n'},
        {"a folder not whole", head + "E f 1 " + QByteArray("tmp").toHex() + ' ' + QByteArray("a").toHex() + '\n'},
        {"odd hex", head + "E f 1 2f7 61\n"},
        {"capital hex", head + "E f 1 2F 61\n"},
        {"an inode in two spellings", head + "E f 01 2f 61\n"},
        {"an inode past 64 bits", head + "E f 18446744073709551616 2f 61\n"},
        {"an unknown kind", head + "E x 1 2f 61\n"},
        {"a member without its save", head + "M 1 2f 61 0 - - - - -\n"},
        {"a member of another save", head + "S 1 w\nM 2 2f 61 0 - - - - -\n"},
        {"one save twice", head + "S 1 w\nS 1 p\n"},
        {"a zero byte in a name", head + "E f 1 2f 6100\n"},
        {"an extra field", head + "E f 1 2f 61 62\n"},
        {"an entry's digest cut short", head + "E f 1 2f 61 5 - 3 0011\n"},
        {"an entry's size spelt twice", head + "E f 1 2f 61 5 - 03 -\n"},
        {"an empty line", head + "\n"},
        {"a seal half known", head + "S 1 p\nM 1 2f 61 0 - - - - - - 5 - -\n"},
        {"a member of eleven fields", head + "S 1 p\nM 1 2f 61 0 - - - - - -\n"},
        {"a note of a relative path", head + "N 1 c 61 2f62 -\n"},
        {"a note of an unknown kind", head + "N 1 x 2f61 2f62 -\n"},
        {"one note twice", head + "N 1 c 2f61 2f62 -\nN 1 k 2f61 2f62 -\n"},
        {"a file left unrecognised with a card", head + "N 1 u 2f61 2f62 -\n"},
        {"a file not back without its name", head + "N 1 s - 2f62 -\n"},
        {"a file left that came from somewhere", head + "N 1 s 2f61 2f62 2f63\n"},
        {"a digest cut short", head + "S 1 p\nM 1 2f 61 0 - - - - - 1 1 - - 0011 - 1 1\n"},
        {"an old file's seal half known", head + "S 1 p\nM 1 2f 61 0 - - - - - 1 1 - - - - 1 -\n"},
        {"a digest without its size", head + "S 1 p\nM 1 2f 61 0 - - - - - - - - - " + QByteArray(32, '0')
                                          + " - - - -\n"},
        {"a size without its digest", head + "S 1 p\nM 1 2f 61 0 - - - - - - - - - - - - - 5\n"},
        {"an older make's digest without its seal", head + "S 1 p\nM 1 2f 61 0 - - - - - - - - - " + QByteArray(32, '0')
                                                        + " - - -\n"},
        {"a save's text from somewhere", head + "N 1 t 2f61 62 2f63\n"},
        {"a save's text of no card", head + "N 1 t - 62 -\n"},
        {"a step of an unknown kind", head + "J x 2f 61 62\n"},
        {"a step to another folder", head + "J m 2f 61 " + QByteArray("b/c").toHex() + "\n"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.What);
        OwnFiles::TList kept = list;
        EXPECT_FALSE(OwnFiles::Parse(c.Bytes, kept));
        EXPECT_EQ(kept, list);
    }
    // A list an older make wrote (no seals) is read, its files known by
    // their inodes alone.
    OwnFiles::TList older;
    ASSERT_TRUE(OwnFiles::Parse(head + "E f 1 2f 61\n", older));
    ASSERT_EQ(older.Entries.size(), 1u);
    EXPECT_TRUE(older.Entries[0].Mount.isEmpty());
    EXPECT_FALSE(older.Entries[0].Sealed);
    ASSERT_TRUE(OwnFiles::Parse(head + "S 1 p\nM 1 2f 61 0 5 " + QByteArray("t").toHex() + " 6 - -\n", older));
    ASSERT_EQ(older.Saves.size(), 1u);
    EXPECT_TRUE(older.Saves[0].Members[0].TempKnown);
    EXPECT_FALSE(older.Saves[0].Members[0].TempSealed);
    // And one with seals but no digests.
    ASSERT_TRUE(OwnFiles::Parse(head + "S 1 p\nM 1 2f 61 0 5 " + QByteArray("t").toHex() + " 6 - - 7 8 - -\n", older));
    EXPECT_TRUE(older.Saves[0].Members[0].TempSealed);
    EXPECT_TRUE(older.Saves[0].Members[0].TempDigest.isEmpty());
    EXPECT_FALSE(older.Saves[0].Members[0].OldSealed);
}

// The program's side: its files listed (one of them a name whose file was
// never seen, one whose file was replaced by another's since), a card held
// open, then the hand-over to the remover.
TEST(OwnFilesChild, ProgramHandsOverWhileHoldingACard)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by RemoverRemovesOnlyItsOwnAndHoldsNothingOfTheProgram";
    UseSharedSettings();
    const QString dir = qEnvironmentVariable(kDirVar);
    QByteArray temp = QFile::encodeName(dir) + "/.~newXXXXXX";
    const int fd = NewFile::CreateTemporary(temp);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "half", 4), 4);
    ::close(fd);
    QByteArray folder = QFile::encodeName(dir) + "/VornDesk-mail-XXXXXX";
    ASSERT_EQ(NewFile::CreateFolder(folder), 0);
    ASSERT_TRUE(TestFiles::WriteBytes(QFile::decodeName(folder) + QStringLiteral("/card.vorn"), "patient"));
    // Another client's file at a name listed before it was made, and one
    // put in the place of a file of ours.
    const QString theirs = dir + QStringLiteral("/theirs.vorn");
    const uint64_t oursThere = InodeOf(theirs);
    ASSERT_NE(oursThere, 0u);
    ASSERT_TRUE(TestFiles::WriteBytes(theirs + QStringLiteral(".new"), "another client's card"));
    ASSERT_EQ(::rename(QFile::encodeName(theirs + QStringLiteral(".new")).constData(),
                       QFile::encodeName(theirs).constData()),
              0);
    const QByteArray d = QFile::encodeName(dir);
    OwnFiles::SetEntries({
        {OwnFiles::Temporary, d, temp.mid(temp.lastIndexOf('/') + 1), true, InodeOf(QFile::decodeName(temp))},
        {OwnFiles::Folder, d, folder.mid(folder.lastIndexOf('/') + 1), true, InodeOf(QFile::decodeName(folder))},
        {OwnFiles::Placeholder, d, "card.vorn", false, 0},
        {OwnFiles::Temporary, d, "theirs.vorn", true, oursThere},
    });
    const int held = ::open(QFile::encodeName(dir + QStringLiteral("/held.vorn")).constData(), O_RDWR);
    ASSERT_GE(held, 0);
    OwnFiles::HandOverAtEnd();
    std::printf("REMOVER %d\n", OwnFiles::LastRemoverForTest());
    std::fflush(stdout);
    AwaitGo();
    ::close(held);
}

// A program that ends with files listed: once it has ended, the remover
// takes away its temporary and its folder (with the card in it), and
// nothing else: not a name whose file it never saw (another client's card
// written there), not another's file put in the place of one of its own.
// While it waits it holds no descriptor of the program's (the card the
// program held open) and its command line names no card.
TEST(OwnFiles, RemoverRemovesOnlyItsOwnAndHoldsNothingOfTheProgram)
{
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir(), config = TestPaths::ScratchDir();
    const QString go = TestPaths::ScratchDir() + QStringLiteral("/go");
    ASSERT_TRUE(TestFiles::WriteBytes(dir + QStringLiteral("/card.vorn"), "another client's card at the name"));
    ASSERT_TRUE(TestFiles::WriteBytes(dir + QStringLiteral("/theirs.vorn"), "ours once"));
    ASSERT_TRUE(TestFiles::WriteBytes(dir + QStringLiteral("/held.vorn"), "the card held open"));
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kConfigVar), config);
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kGoVar), go);
    QProcess child;
    ChildProcess::StartTest(child, QStringLiteral("OwnFilesChild.ProgramHandsOverWhileHoldingACard"), env);
    QByteArray out;
    ASSERT_TRUE(ReadUntil(child, out, "REMOVER ")) << out.toStdString();
    const int remover = After(out, "REMOVER ").toInt();
    ASSERT_GT(remover, 0) << out.toStdString();

    // Looked at once it runs the remover's own program and waits in it for
    // the program's end.
    const QString exe = QStringLiteral("/proc/%1/exe").arg(remover);
    ASSERT_TRUE(TestWait::WaitFor(
        [&] {
            return QFileInfo(exe).symLinkTarget().endsWith("/vorndesk-remover")
                && TestFiles::ReadBytes(QStringLiteral("/proc/%1/wchan").arg(remover)).contains("lock");
        },
        60000))
        << QFileInfo(exe).symLinkTarget().toStdString()
        << TestFiles::ReadBytes(QStringLiteral("/proc/%1/wchan").arg(remover)).toStdString();
    QByteArray args;
    {
        const int cmdline = ::open(QStringLiteral("/proc/%1/cmdline").arg(remover).toLatin1().constData(), O_RDONLY);
        ASSERT_GE(cmdline, 0);
        char buffer[4096];
        for (ssize_t n; (n = ::read(cmdline, buffer, sizeof buffer)) > 0;)
            args.append(buffer, n);
        ::close(cmdline);
    }
    EXPECT_TRUE(args.startsWith(QByteArray("vorndesk-remover\0", 17)))
        << args.toHex().toStdString();
    EXPECT_FALSE(args.contains(QFile::encodeName(dir))) << args.toStdString();
    const QString lists = ListsFolderIn(config);
    QStringList fds;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/%1/fd").arg(remover)).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString to = fd.symLinkTarget();
        fds << fd.fileName() + QStringLiteral(" → ") + to;
        EXPECT_TRUE(to == QStringLiteral("/dev/null") || to.startsWith(lists + QLatin1Char('/')))
            << fd.fileName().toStdString() << " → " << to.toStdString();
    }
    EXPECT_FALSE(fds.isEmpty());
    EXPECT_TRUE(Alive(remover)) << "the remover did not wait for the program's end";

    ASSERT_TRUE(TestFiles::WriteBytes(go, "go"));
    ASSERT_TRUE(child.waitForFinished(120000));
    out += child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    ASSERT_TRUE(TestWait::WaitFor([&] { return !Alive(remover); }, 60000));

    QStringList left = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("card.vorn"), QStringLiteral("held.vorn"), QStringLiteral("theirs.vorn")}));
    EXPECT_EQ(TestFiles::ReadBytes(dir + QStringLiteral("/card.vorn")), "another client's card at the name");
    EXPECT_EQ(TestFiles::ReadBytes(dir + QStringLiteral("/theirs.vorn")), "another client's card");
    EXPECT_EQ(TestFiles::ReadBytes(dir + QStringLiteral("/held.vorn")), "the card held open");
    // The remover tells nobody: the file it found at its temporary's name,
    // not its own, stays listed (alone) for the next start to name.
    const QStringList kept = QDir(lists).entryList({QStringLiteral("*.list")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(kept.size(), 1) << QDir(lists).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    OwnFiles::TList list;
    ASSERT_TRUE(OwnFiles::Parse(TestFiles::ReadBytes(lists + QLatin1Char('/') + kept.front()), list));
    ASSERT_EQ(list.Entries.size(), 1u);
    EXPECT_EQ(list.Entries[0].Name, "theirs.vorn");
    EXPECT_TRUE(list.Saves.empty());
}

// A running program with a temporary of its own; it ends when the test
// ends it.
TEST(OwnFilesChild, ProgramWithATemporary)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by ProgramsSweepOnlyWhatAnEndedProgramLeft";
    UseSharedSettings();
    QByteArray temp = QFile::encodeName(qEnvironmentVariable(kDirVar)) + "/.~newXXXXXX";
    const int fd = NewFile::CreateTemporary(temp);
    ASSERT_GE(fd, 0);
    std::printf("TEMPORARY %s\n", temp.constData());
    std::fflush(stdout);
    AwaitGo();
    ::close(fd);
    NewFile::Remove(temp);
}

// A program starting beside a running one sweeps nothing of that one's,
// nor its own; once the other is killed, its temporary is swept and its
// list goes.
TEST(OwnFiles, ProgramsSweepOnlyWhatAnEndedProgramLeft)
{
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir();
    const QString go = TestPaths::ScratchDir() + QStringLiteral("/go");
    QByteArray own = QFile::encodeName(dir) + "/.~newXXXXXX";
    const int ownFd = NewFile::CreateTemporary(own);
    ASSERT_GE(ownFd, 0);
    ::close(ownFd);
    const QString lists = OwnFiles::ListFolder();
    ASSERT_FALSE(lists.isEmpty());

    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kConfigVar), qEnvironmentVariable("XDG_CONFIG_HOME"));
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kGoVar), go);
    QProcess other;
    ChildProcess::StartTest(other, QStringLiteral("OwnFilesChild.ProgramWithATemporary"), env);
    QByteArray out;
    ASSERT_TRUE(ReadUntil(other, out, "TEMPORARY ")) << out.toStdString();
    const QString theirs = QFile::decodeName(After(out, "TEMPORARY "));
    ASSERT_TRUE(QFileInfo::exists(theirs));

    // Both running: nothing of either is swept, by either.
    EXPECT_TRUE(OwnFiles::SweepLeft().Texts.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(theirs));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(own)));

    other.kill();
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_TRUE(QFileInfo::exists(theirs)) << "gone with the kill already: nothing to sweep";
    EXPECT_TRUE(OwnFiles::SweepLeft().Texts.isEmpty()) << "a temporary alone is no save to tell of";
    EXPECT_FALSE(QFileInfo::exists(theirs));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(own)));
    EXPECT_EQ(QDir(lists).entryList({QStringLiteral("*.list")}, QDir::Files),
              QStringList{OwnFiles::OwnName() + QStringLiteral(".list")});
    EXPECT_EQ(NewFile::Remove(own), 0);
}

namespace {

// The lists folder of a child's settings, as the test lays it out.
struct TForeignLists {
    QString Lists;
    QStringList Victims; // files the lists name, each to stay
};

QByteArray ListNaming(const QString &file)
{
    OwnFiles::TList list;
    const QFileInfo info(file);
    list.Entries.push_back({OwnFiles::Temporary, QFile::encodeName(info.absolutePath()),
                            QFile::encodeName(info.fileName()), true, InodeOf(file)});
    return OwnFiles::Format(list);
}

QStringList Listing(const QString &folder)
{
    QStringList all = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    all.sort();
    return all;
}

QString BoxOf(const QByteArray &output, const QByteArray &mark)
{
    return QString::fromUtf8(QByteArray::fromHex(After(output, mark)));
}

} // namespace

// A start's sweep, told twice, in the settings the test gives.
TEST(OwnFilesChild, SweepTwice)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by the sweep's tests";
    UseSharedSettings();
    const OwnFiles::TSwept first = OwnFiles::SweepLeft(), second = OwnFiles::SweepLeft();
    std::printf("FIRST %s\nSECOND %s\n", first.Texts.join(QStringLiteral("\n\n")).toUtf8().toHex().constData(),
                second.Texts.join(QStringLiteral("\n\n")).toUtf8().toHex().constData());
    std::fflush(stdout);
    // The box shown: what it names is told.
    for (const uint64_t note : first.Notes)
        OwnFiles::DropNote(note);
}

// The lists folder holds what is no list of the user's: a list of another
// user's (its lock too), a pipe and a link at a list's name, damaged lists
// with and without their lock. The start's sweep reads none of them, waits
// on none, removes nothing they name and leaves nothing new beside them.
TEST(OwnFiles, OnlyTheUsersOwnPlainListsAreReadAndNothingIsLeftBeside)
{
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir(), config = TestPaths::ScratchDir();
    const QString lists = ListsFolderIn(config);
    ASSERT_TRUE(QDir().mkpath(lists));
    ASSERT_EQ(::chmod(QFile::encodeName(lists).constData(), 0700), 0);
    QStringList victims;
    for (const char *name : {"foreign.vorn", "link.vorn", "foreign-lock.vorn"}) {
        victims << dir + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(TestFiles::WriteBytes(victims.back(), "the user's card"));
    }
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        return TestFiles::WriteBytes(lists + QLatin1Char('/') + name, bytes);
    };
    const auto chownTo = [&](const QString &name, uid_t uid) {
        return ::chown(QFile::encodeName(lists + QLatin1Char('/') + name).constData(), uid, uid) == 0;
    };
    const bool root = ::getuid() == 0;
    // Another user's list and lock (only root can give them away).
    if (root) {
        ASSERT_TRUE(put(QStringLiteral("100-foreign.lock"), {}));
        ASSERT_TRUE(put(QStringLiteral("100-foreign.list"), ListNaming(victims[0])));
        ASSERT_TRUE(chownTo(QStringLiteral("100-foreign.lock"), 65534));
        ASSERT_TRUE(chownTo(QStringLiteral("100-foreign.list"), 65534));
        ASSERT_EQ(::chmod(QFile::encodeName(lists + QStringLiteral("/100-foreign.list")).constData(), 0644), 0);
        // The user's list behind another's lock.
        ASSERT_TRUE(put(QStringLiteral("105-foreign-lock.lock"), {}));
        ASSERT_TRUE(chownTo(QStringLiteral("105-foreign-lock.lock"), 65534));
        ASSERT_TRUE(put(QStringLiteral("105-foreign-lock.list"), ListNaming(victims[2])));
    }
    // A pipe at a list's name, and one at a lock's.
    ASSERT_TRUE(put(QStringLiteral("101-fifo.lock"), {}));
    ASSERT_EQ(::mkfifo(QFile::encodeName(lists + QStringLiteral("/101-fifo.list")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(lists + QStringLiteral("/106-fifo-lock.lock")).constData(), 0600), 0);
    // Damaged lists, without and with a lock.
    ASSERT_TRUE(put(QStringLiteral("102-damaged.list"), "VornDesk own files 1\nE f"));
    ASSERT_TRUE(put(QStringLiteral("103-damaged.lock"), {}));
    ASSERT_TRUE(put(QStringLiteral("103-damaged.list"), "not a list at all\n"));
    // A link at a list's name, to a list naming a file of the user's.
    const QString elsewhere = TestPaths::ScratchDir() + QStringLiteral("/real.list");
    ASSERT_TRUE(TestFiles::WriteBytes(elsewhere, ListNaming(victims[1])));
    ASSERT_TRUE(put(QStringLiteral("104-link.lock"), {}));
    ASSERT_TRUE(QFile::link(elsewhere, lists + QStringLiteral("/104-link.list")));
    const QStringList before = Listing(lists);

    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kConfigVar), config);
    QProcess child;
    ChildProcess::StartTest(child, QStringLiteral("OwnFilesChild.SweepTwice"), env);
    QByteArray out;
    ASSERT_TRUE(ReadUntil(child, out, "SECOND ")) << "the sweep waits: " << out.toStdString();
    // Ended already once it told its second sweep: waitForFinished then says no.
    ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(120000));
    out += child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_EQ(BoxOf(out, "FIRST "), QString()) << out.toStdString();

    for (const QString &victim : victims)
        EXPECT_EQ(TestFiles::ReadBytes(victim), "the user's card") << victim.toStdString();
    // Nothing new beside them (the child's own place among the lists has
    // gone with it).
    EXPECT_EQ(Listing(lists), before);
    if (!root)
        GTEST_SKIP() << TestSkip::kLimit << "another user's list needs root to be made";
}

// Settings where no list can be kept (a file stands at the settings
// folder's name): the start is told so once.
TEST(OwnFiles, SettingsWhereNoListCanBeKeptAreToldOnce)
{
    TestApp::EnsureApp();
    const QString config = TestPaths::ScratchDir() + QStringLiteral("/config");
    ASSERT_TRUE(TestFiles::WriteBytes(config, "a file, not a folder"));
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kConfigVar), config);
    const ChildProcess::TResult start = ChildProcess::RunTest(QStringLiteral("OwnFilesChild.SweepTwice"), env);
    ASSERT_TRUE(start.Passed()) << start.Output.toStdString();
    const QString first = BoxOf(start.Output, "FIRST ");
    EXPECT_TRUE(first.startsWith(QStringLiteral("Список временных файлов программы вести негде:\n")
                                 + ListsFolderIn(config) + QLatin1Char('\n')))
        << first.toStdString();
    EXPECT_TRUE(first.endsWith(QStringLiteral("не будут найдены и удалены при следующем запуске."))) << first.toStdString();
    EXPECT_EQ(BoxOf(start.Output, "SECOND "), QString());
}

// A start's sweep and its box: the box shown (what it names told), or the
// start killed first.
TEST(OwnFilesChild, SweepThenTellOrDie)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by AStartKilledBeforeItsBoxLeavesTheNextToNameWhatItFound";
    UseSharedSettings();
    const int64_t read = ProcessReads::BytesRead();
    const OwnFiles::TSwept swept = OwnFiles::SweepLeft();
    std::printf("READ %lld\n", static_cast<long long>(ProcessReads::BytesRead() - read));
    std::printf("BOX %s\n", swept.Texts.join(QStringLiteral("\n\n")).toUtf8().toHex().constData());
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet(kDieVar))
        ::kill(::getpid(), SIGKILL);
    for (const uint64_t note : swept.Notes)
        OwnFiles::DropNote(note);
}

// An ended program's list names a file the start cannot take for the
// program's (at a temporary's name, another inode: a medium mounted anew),
// or holds a note of a file that keeps an edit. The start names it and
// rewrites that list without it; killed before its box was shown, the next
// start names it again (unless it has gone since), and once a box has been
// shown, no start names it any more.
TEST(OwnFiles, AStartKilledBeforeItsBoxLeavesTheNextToNameWhatItFound)
{
    TestApp::EnsureApp();
    const struct {
        const char *What;
        bool Note;      // the ended program's note, not a file it listed
        bool GoneAfter; // the file removed after the killed start
    } cases[] = {
        {"a file at a temporary's name, another inode", false, false},
        {"the same, removed before the next start", false, true},
        {"a note of a card kept aside", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const QString dir = TestPaths::ScratchDir(), config = TestPaths::ScratchDir();
        const QString lists = ListsFolderIn(config);
        ASSERT_TRUE(QDir().mkpath(lists));
        ASSERT_EQ(::chmod(QFile::encodeName(lists).constData(), 0700), 0);
        const QString file = dir + QStringLiteral("/card.ecg.~newAbC123");
        ASSERT_TRUE(TestFiles::WriteBytes(file, "half of a save"));
        OwnFiles::TList ended;
        if (c.Note)
            ended.Notes.push_back({1, OwnFiles::KeptAside, QFile::encodeName(dir + QStringLiteral("/card.vorn")),
                                   QFile::encodeName(file), {}});
        else
            ended.Entries.push_back({OwnFiles::Temporary, QFile::encodeName(dir), "card.ecg.~newAbC123", true,
                                     InodeOf(file) + 1});
        ASSERT_TRUE(TestFiles::WriteBytes(lists + QStringLiteral("/1-ended.list"), OwnFiles::Format(ended)));
        ASSERT_TRUE(TestFiles::WriteBytes(lists + QStringLiteral("/1-ended.lock"), {}));
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(kConfigVar), config);
        const auto start = [&](bool die) {
            QProcessEnvironment with = env;
            if (die)
                with.insert(QString::fromLatin1(kDieVar), QStringLiteral("1"));
            return ChildProcess::RunTest(QStringLiteral("OwnFilesChild.SweepThenTellOrDie"), with);
        };

        const ChildProcess::TResult killed = start(true);
        ASSERT_TRUE(killed.Finished && !killed.Passed()) << killed.Output.toStdString();
        const QString box = BoxOf(killed.Output, "BOX ");
        EXPECT_TRUE(box.contains(file)) << box.toStdString();
        // The ended program's list is gone: only the killed start's own
        // names the file now.
        EXPECT_FALSE(QFileInfo::exists(lists + QStringLiteral("/1-ended.list")));
        if (c.GoneAfter) {
            ASSERT_TRUE(QFile::remove(file));
        }

        const ChildProcess::TResult next = start(false);
        ASSERT_TRUE(next.Passed()) << next.Output.toStdString();
        EXPECT_EQ(BoxOf(next.Output, "BOX ").toStdString(), c.GoneAfter ? std::string() : box.toStdString());
        const ChildProcess::TResult after = start(false);
        ASSERT_TRUE(after.Passed()) << after.Output.toStdString();
        EXPECT_EQ(BoxOf(after.Output, "BOX ").toStdString(), std::string());
        EXPECT_EQ(Listing(lists), QStringList());
        if (!c.GoneAfter) {
            EXPECT_EQ(TestFiles::ReadBytes(file), "half of a save");
        }
    }
}

// A save cut off is put right by a start that is killed before its box:
// the ended program's list, which named the save, is gone by then, and the
// next start tells what the killed one found and did, once.
TEST(OwnFiles, AStartKilledAfterPuttingASaveRightLeavesTheNextToTellIt)
{
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir(), config = TestPaths::ScratchDir();
    const QString lists = ListsFolderIn(config);
    ASSERT_TRUE(QDir().mkpath(lists));
    ASSERT_EQ(::chmod(QFile::encodeName(lists).constData(), 0700), 0);
    const QString target = dir + QStringLiteral("/card.inf"), temp = dir + QStringLiteral("/card.inf.~newAbC123");
    ASSERT_TRUE(TestFiles::WriteBytes(target, "the conclusion as it was"));
    ASSERT_TRUE(TestFiles::WriteBytes(temp, "the conclusion as typed"));
    // A temporary written whole, its digest listed, the save not yet placing:
    // the edit whole, finished by the start.
    OwnFiles::TMember m;
    m.Folder = QFile::encodeName(dir);
    m.Target = "card.inf";
    {
        struct stat old {};
        ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &old), 0);
        m.OldKnown = true;
        m.OldInode = old.st_ino;
        m.OldSealed = true;
        m.OldSize = uint64_t(old.st_size);
        m.OldTime = uint64_t(old.st_mtim.tv_sec) * 1000000000ull + uint64_t(old.st_mtim.tv_nsec);
    }
    m.Temp = "card.inf.~newAbC123";
    m.TempKnown = true;
    m.TempInode = InodeOf(temp) + 1; // the medium mounted anew since
    m.TempDigest = FileIdentity::Take(temp).Digest;
    m.TempWhole = 23;
    ASSERT_FALSE(m.TempDigest.isEmpty());
    OwnFiles::TList ended;
    ended.Saves.push_back({1, false, {m}});
    ASSERT_TRUE(TestFiles::WriteBytes(lists + QStringLiteral("/1-ended.list"), OwnFiles::Format(ended)));
    ASSERT_TRUE(TestFiles::WriteBytes(lists + QStringLiteral("/1-ended.lock"), {}));
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kConfigVar), config);
    QProcessEnvironment dying = env;
    dying.insert(QString::fromLatin1(kDieVar), QStringLiteral("1"));

    const ChildProcess::TResult killed = ChildProcess::RunTest(QStringLiteral("OwnFilesChild.SweepThenTellOrDie"), dying);
    ASSERT_TRUE(killed.Finished && !killed.Passed()) << killed.Output.toStdString();
    const QString box = BoxOf(killed.Output, "BOX ");
    EXPECT_TRUE(box.startsWith(QStringLiteral("Программа была прервана во время сохранения файла:\n") + target))
        << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("сохранение завершено, в файле — сохранённые изменения")))
        << box.toStdString();
    // Known by its bytes whatever its inode: in place, not left as another's.
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(TestFiles::ReadBytes(target), QByteArray("the conclusion as typed"));
    EXPECT_FALSE(QFileInfo::exists(lists + QStringLiteral("/1-ended.list")));

    const ChildProcess::TResult next = ChildProcess::RunTest(QStringLiteral("OwnFilesChild.SweepThenTellOrDie"), env);
    ASSERT_TRUE(next.Passed()) << next.Output.toStdString();
    EXPECT_EQ(BoxOf(next.Output, "BOX ").toStdString(), box.toStdString());
    const ChildProcess::TResult after = ChildProcess::RunTest(QStringLiteral("OwnFilesChild.SweepThenTellOrDie"), env);
    ASSERT_TRUE(after.Passed()) << after.Output.toStdString();
    EXPECT_EQ(BoxOf(after.Output, "BOX ").toStdString(), std::string());
    EXPECT_EQ(Listing(lists), QStringList());
    EXPECT_EQ(TestFiles::ReadBytes(target), QByteArray("the conclusion as typed"));
}

// A client of the file (another program saving a card there), on a thread
// of its own: it takes the steps it is given in turn, and may be held in
// one (an open that breaks the sweep's lease waits for it to be let go).
class TClient {
public:
    enum TStep { Look, Open, Reopen, Write, Quit };

    explicit TClient(const QByteArray &path) : Path(path), Thread([this] { Work(); }) {}
    ~TClient()
    {
        Post(Quit);
        Thread.join();
        if (Fd >= 0)
            ::close(Fd);
        if (Looked >= 0)
            ::close(Looked);
    }
    TClient(const TClient &) = delete;
    TClient &operator=(const TClient &) = delete;

    // Plain stores and a wake-up: fit to be called while the sweep is held.
    void Post(TStep step)
    {
        const int n = Posted.load();
        Steps[n] = step;
        Posted.store(n + 1);
        Posted.notify_one();
    }
    bool HasPosted(TStep step) const { return std::find(Steps, Steps + Posted.load(), step) != Steps + Posted.load(); }
    bool Idle() const { return Done.load() == Posted.load(); }
    void AwaitIdle() const
    {
        while (!Idle())
            std::this_thread::yield();
    }
    bool Wrote() const { return Written.load(); }

private:
    void Work()
    {
        for (int next = 0;; ++next) {
            Posted.wait(next);
            const TStep step = Steps[next];
            if (step == Quit)
                return;
            Take(step);
            Done.store(next + 1);
        }
    }

    void Take(TStep step)
    {
        switch (step) {
        case Look: // the name looked up, the file not yet reached
            Looked = ::open(Path.constData(), O_PATH | O_CLOEXEC);
            break;
        case Open:
            Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            break;
        case Reopen: { // reaches the file it looked up, or makes the one it found missing
            char at[64];
            std::snprintf(at, sizeof at, "/proc/self/fd/%d", Looked);
            Fd = Looked >= 0 ? ::open(at, O_WRONLY | O_CLOEXEC)
                             : ::open(Path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            break;
        }
        case Write:
            Written.store(Fd >= 0 && ::write(Fd, "client", 6) == 6);
            if (Fd >= 0)
                ::close(Fd);
            Fd = -1;
            break;
        case Quit:
            break;
        }
    }

    QByteArray Path;
    TStep Steps[8] = {};
    std::atomic<int> Posted{0}, Done{0};
    std::atomic<bool> Written{false};
    int Fd = -1, Looked = -1;
    std::thread Thread;
};

// A client that writes into a file the program had taken as an empty
// placeholder, while a start sweeps the ended program's list: in every
// round the client's file stays at its name with what it wrote. The sweep
// is taken one call on a file at a time, and the client comes before each
// of them in turn (the first round before the first call, the last after
// the sweep): it opens the name and writes at once, before the sweep's next
// call or only once the sweep is over; or it is on its way, having looked
// the name up before that call and reaching the file just after the sweep
// has taken its lease on it, while the sweep waits for such clients.
// Every order of the parties' steps is met for certain, in a few hundred
// rounds, however busy the machine.
TEST(OwnFilesChild, PlaceholderRaceRounds)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by AClientWritingIntoAPlaceholderKeepsItsFile";
    UseSharedSettings();
    const QString dir = qEnvironmentVariable(kDirVar);
    const QString lists = OwnFiles::ListFolder();
    ASSERT_FALSE(lists.isEmpty());
    const QByteArray lock = QFile::encodeName(lists) + "/1-ended.lock", listPath = QFile::encodeName(lists) + "/1-ended.list";
    enum TWay { WritesAtOnce, WritesAtTheNextCall, WritesAfterTheSweep, OnItsWay };
    int rounds = 0, written = 0, lost = 0, kept = 0, made = 0, sweepPoints = 0, leasePoint = -1;
    constexpr int kMostPoints = 1000; // a bound should the sweep never end its calls
    bool after = false;
    for (int point = 0; !after && point < kMostPoints; ++point) {
        for (const TWay way : {WritesAtOnce, WritesAtTheNextCall, WritesAfterTheSweep, OnItsWay}) {
            // A client on its way has looked the name up before the lease.
            if (way == OnItsWay && leasePoint >= 0 && point > leasePoint)
                continue;
            const QString name = QStringLiteral("card-%1-%2.vorn").arg(point).arg(int(way));
            const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + name);
            const int placeholder = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(placeholder, 0);
            ::close(placeholder);
            const uint64_t inode = InodeOf(QFile::decodeName(path));
            OwnFiles::TList list;
            list.Entries.push_back({OwnFiles::Placeholder, QFile::encodeName(dir), QFile::encodeName(name), true, inode});
            ASSERT_TRUE(TestFiles::WriteBytes(QFile::decodeName(listPath), OwnFiles::Format(list)));
            ASSERT_TRUE(TestFiles::WriteBytes(QFile::decodeName(lock), {}));

            bool came = false;
            {
                TClient client(path);
                // What is posted while the sweep is held is taken before the
                // sweep goes on, unless the client's open waits for the
                // sweep's lease to be let go (its break shows on the lease).
                int leased = -1;
                const auto post = [&](std::initializer_list<TClient::TStep> steps) {
                    for (const TClient::TStep step : steps)
                        client.Post(step);
                    while (!client.Idle() && !(leased >= 0 && ::fcntl(leased, F_GETLEASE) != F_WRLCK))
                        std::this_thread::yield();
                };
                // The points: the sweep's calls on files, a call repeated
                // (its wait's looks at the lease) one point.
                int points = 0, reach = -1, leasing = -1;
                SyscallSteps::TCall last;
                const int calls = SyscallSteps::Run([] { OwnFiles::SweepLeft(); }, [&](int, const SyscallSteps::TCall &call) {
                    if (!SyscallSteps::TouchesFiles(call)
                        || (call.Nr == last.Nr && call.Args[0] == last.Args[0] && call.Args[1] == last.Args[1]))
                        return;
                    last = call;
                    // The lease asked for at the last point: held, if granted.
                    if (leasing >= 0 && points == reach)
                        leased = ::fcntl(leasing, F_GETLEASE) == F_WRLCK ? leasing : -1;
                    if (points == point) {
                        came = true;
                        if (way == OnItsWay)
                            post({TClient::Look});
                        else
                            post(way == WritesAtOnce ? std::initializer_list<TClient::TStep>{TClient::Open, TClient::Write}
                                                     : std::initializer_list<TClient::TStep>{TClient::Open});
                    } else if (way == WritesAtTheNextCall && points == point + 1) {
                        post({TClient::Write});
                    }
                    if (way == OnItsWay && came && points == reach)
                        post({TClient::Reopen, TClient::Write});
                    if (call.Nr == __NR_fcntl && call.Args[1] == F_SETLEASE && call.Args[2] == F_WRLCK) {
                        leasing = int(call.Args[0]);
                        leasePoint = points;
                        reach = points + 1;
                    } else if (call.Nr == __NR_fcntl && call.Args[1] == F_SETLEASE && int(call.Args[0]) == leasing) {
                        leasing = leased = -1;
                    }
                    ++points;
                });
                if (calls < 0)
                    GTEST_SKIP() << TestSkip::kLimit << "the system offers no way to hold a thread's system calls (seccomp user notification)";
                // What the client has not done yet, it does now.
                if (!came) {
                    // The sweep that nobody came to: all its points met.
                    after = true;
                    sweepPoints = points;
                    client.Post(way == OnItsWay ? TClient::Look : TClient::Open);
                }
                if (way == OnItsWay && !client.HasPosted(TClient::Reopen))
                    client.Post(TClient::Reopen);
                if (!client.HasPosted(TClient::Write))
                    client.Post(TClient::Write);
                client.AwaitIdle();
                ASSERT_TRUE(client.Wrote()) << "point " << point << ", way " << int(way);
            }
            ++rounds;
            ++written;
            const QByteArray there = TestFiles::ReadBytes(QFile::decodeName(path));
            if (there != "client") {
                ++lost;
                ADD_FAILURE() << "point " << point << ", way " << int(way) << ": " << there.toStdString();
            }
            (InodeOf(QFile::decodeName(path)) == inode ? kept : made)++;
            ::unlink(path.constData());
        }
    }
    QStringList left = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    std::printf("ROUNDS %d\nPOINTS %d\nLEASE %d\nAFTER %d\nWRITTEN %d\nLOST %d\nKEPT %d\nMADE %d\nLEFT %lld\n", rounds,
                sweepPoints, leasePoint, int(after), written, lost, kept, made, (long long)left.size());
    std::fflush(stdout);
}

TEST(OwnFiles, AClientWritingIntoAPlaceholderKeepsItsFile)
{
    TestApp::EnsureApp();
    // In memory where the system has such a folder: each round writes and
    // flushes a list, which on a busy disk takes long.
    const bool inMemory = QFileInfo(QStringLiteral("/dev/shm")).isDir();
    QTemporaryDir config(inMemory ? QStringLiteral("/dev/shm/vorn-own-XXXXXX") : TestPaths::ScratchDir() + QStringLiteral("/c-XXXXXX"));
    QTemporaryDir dir(inMemory ? QStringLiteral("/dev/shm/vorn-own-XXXXXX") : TestPaths::ScratchDir() + QStringLiteral("/d-XXXXXX"));
    ASSERT_TRUE(config.isValid() && dir.isValid());
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kConfigVar), config.path());
    env.insert(QString::fromLatin1(kDirVar), dir.path());
    const ChildProcess::TResult rounds = ChildProcess::RunTest(QStringLiteral("OwnFilesChild.PlaceholderRaceRounds"), env);
    if (rounds.Skipped())
        GTEST_SKIP() << TestSkip::kLimit << rounds.Output.toStdString();
    ASSERT_TRUE(rounds.Passed()) << rounds.Output.toStdString();
    const int count = After(rounds.Output, "ROUNDS ").toInt();
    // Every point of the sweep up to its end, each with the three writes.
    EXPECT_EQ(After(rounds.Output, "AFTER ").toInt(), 1) << rounds.Output.toStdString();
    const int points = After(rounds.Output, "POINTS ").toInt(), lease = After(rounds.Output, "LEASE ").toInt();
    EXPECT_GT(points, 5) << rounds.Output.toStdString();
    // The clients on their way: one for each point up to the lease.
    EXPECT_GT(lease, 0) << rounds.Output.toStdString();
    EXPECT_EQ(count, 3 * (points + 1) + lease + 1) << rounds.Output.toStdString();
    EXPECT_EQ(After(rounds.Output, "WRITTEN ").toInt(), count) << rounds.Output.toStdString();
    EXPECT_EQ(After(rounds.Output, "LOST ").toInt(), 0) << rounds.Output.toStdString();
    // Both ways were met: the placeholder given back to the client that
    // opened it, and removed before a client that came later made its own.
    EXPECT_GT(After(rounds.Output, "KEPT ").toInt(), 0) << rounds.Output.toStdString();
    EXPECT_GT(After(rounds.Output, "MADE ").toInt(), 0) << rounds.Output.toStdString();
    EXPECT_EQ(After(rounds.Output, "LEFT ").toInt(), 0) << "files under the sweep's names: " << rounds.Output.toStdString();
}

// A program that ends while a thread of it is held by a share for good
// keeps its lock: the remover gives up at its limit (here a short one)
// and leaves the list to a later start.
TEST(OwnFilesChild, ProgramStaysAfterItsHandOver)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << TestSkip::kChildsOwn << "run by TheRemoverGivesUpAtItsLimit";
    UseSharedSettings();
    OwnFiles::SetRemoverLimitForTest(1500);
    QByteArray temp = QFile::encodeName(qEnvironmentVariable(kDirVar)) + "/.~newXXXXXX";
    const int fd = NewFile::CreateTemporary(temp);
    ASSERT_GE(fd, 0);
    ::close(fd);
    OwnFiles::HandOverAtEnd();
    std::printf("REMOVER %d\n", OwnFiles::LastRemoverForTest());
    std::fflush(stdout);
    AwaitGo();
}

TEST(OwnFiles, TheRemoverGivesUpAtItsLimit)
{
    TestApp::EnsureApp();
    const QString dir = TestPaths::ScratchDir(), config = TestPaths::ScratchDir();
    const QString go = TestPaths::ScratchDir() + QStringLiteral("/go");
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(kConfigVar), config);
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QString::fromLatin1(kGoVar), go);
    QProcess child;
    ChildProcess::StartTest(child, QStringLiteral("OwnFilesChild.ProgramStaysAfterItsHandOver"), env);
    QByteArray out;
    ASSERT_TRUE(ReadUntil(child, out, "REMOVER ")) << out.toStdString();
    const int remover = After(out, "REMOVER ").toInt();
    ASSERT_GT(remover, 0) << out.toStdString();
    // Gone while the program still holds its lock.
    const bool gaveUp = TestWait::WaitFor([&] { return !Alive(remover); }, 60000);
    const bool programThere = child.state() != QProcess::NotRunning;
    ASSERT_TRUE(TestFiles::WriteBytes(go, "go"));
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_TRUE(gaveUp) << "the remover waits on without limit";
    EXPECT_TRUE(programThere);
    // Its list is left for a later start, the temporary with it.
    EXPECT_EQ(QDir(ListsFolderIn(config)).entryList({QStringLiteral("*.list")}, QDir::Files).size(), 1);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A save of a large card cut off (its new file whole, the save placing or
// not yet; a set with its old files kept as second names): the start that
// finishes it reads each of the card's files once, the old and the new,
// however many steps look at them (taken aside, put in place, looked at
// there). On a share that is a network read a file.
TEST(OwnFiles, AStartReadsACutOffSavesFilesOnce)
{
    TestApp::EnsureApp();
    constexpr int kSize = 8 * 1024 * 1024;
    const auto bytes = [](char fill) {
        QByteArray b(kSize, fill);
        for (int i = 0; i < kSize; i += 4096)
            b[i] = char(i / 4096);
        return b;
    };
    const struct {
        const char *What;
        bool Placing;
        bool Sealed;
        bool Set; // two files, the old ones kept as second names
    } cases[] = {
        {"one file, placing", true, true, false},
        {"one file, whole, not yet sealed", false, false, false},
        {"a set, placing", true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const QString dir = TestPaths::ScratchDir(), config = TestPaths::ScratchDir();
        const QString lists = ListsFolderIn(config);
        ASSERT_TRUE(QDir().mkpath(lists));
        ASSERT_EQ(::chmod(QFile::encodeName(lists).constData(), 0700), 0);
        OwnFiles::TSave save{1, c.Placing, {}};
        int64_t distinct = 0;
        for (const QString &name : c.Set ? QStringList{QStringLiteral("card.ecg"), QStringLiteral("card.inf")}
                                         : QStringList{QStringLiteral("card.vorn")}) {
            const QString target = dir + QLatin1Char('/') + name, temp = target + QStringLiteral(".~newAbC123");
            const QByteArray old = bytes('o'), edit = bytes('e');
            ASSERT_TRUE(TestFiles::WriteBytes(target, old));
            ASSERT_TRUE(TestFiles::WriteBytes(temp, edit));
            distinct += 2 * kSize;
            struct stat was {}, made {};
            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &was), 0);
            ASSERT_EQ(::lstat(QFile::encodeName(temp).constData(), &made), 0);
            OwnFiles::TMember m;
            m.Folder = QFile::encodeName(dir);
            m.Target = QFile::encodeName(name);
            m.OldKnown = true;
            m.OldInode = was.st_ino;
            m.OldSealed = true;
            m.OldSize = uint64_t(was.st_size);
            m.OldTime = uint64_t(was.st_mtim.tv_sec) * 1000000000ull + uint64_t(was.st_mtim.tv_nsec);
            m.Temp = QFile::encodeName(QFileInfo(temp).fileName());
            m.TempKnown = true;
            m.TempInode = made.st_ino;
            m.TempSealed = c.Sealed;
            m.TempSize = c.Sealed ? uint64_t(made.st_size) : 0;
            m.TempTime = c.Sealed ? uint64_t(made.st_mtim.tv_sec) * 1000000000ull + uint64_t(made.st_mtim.tv_nsec) : 0;
            m.TempDigest = FileIdentity::Take(temp).Digest;
            m.TempWhole = uint64_t(kSize);
            if (c.Set) {
                const QString backup = target + QStringLiteral(".~oldAbC123");
                ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(backup).constData()), 0);
                m.Backup = QFile::encodeName(QFileInfo(backup).fileName());
                m.BackupKnown = true;
                m.BackupInode = was.st_ino;
                m.BackupSealed = true;
                m.BackupSize = m.OldSize;
                m.BackupTime = m.OldTime;
                m.BackupDigest = FileIdentity::Take(target).Digest;
            }
            save.Members.push_back(m);
        }
        OwnFiles::TList ended;
        ended.Saves.push_back(save);
        ASSERT_TRUE(TestFiles::WriteBytes(lists + QStringLiteral("/1-ended.list"), OwnFiles::Format(ended)));
        ASSERT_TRUE(TestFiles::WriteBytes(lists + QStringLiteral("/1-ended.lock"), {}));
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(kConfigVar), config);
        const ChildProcess::TResult start = ChildProcess::RunTest(QStringLiteral("OwnFilesChild.SweepThenTellOrDie"), env);
        ASSERT_TRUE(start.Passed()) << start.Output.toStdString();
        const QString box = BoxOf(start.Output, "BOX ");
        EXPECT_TRUE(box.contains(QStringLiteral("сохранение завершено"))) << box.toStdString();
        const qsizetype at = start.Output.indexOf("READ ");
        ASSERT_GE(at, 0);
        const int64_t read = start.Output.mid(at + 5).split('\n').front().trimmed().toLongLong();
        // Each file once (the old ones read to tell them from the new), and
        // the list.
        EXPECT_LE(read, distinct + 256 * 1024) << "read " << read << " bytes of " << distinct;
        for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.contains(QLatin1String(".~"))) << "left: " << name.toStdString();
    }
}
