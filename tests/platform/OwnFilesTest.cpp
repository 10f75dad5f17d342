// The program's list of its own files (temporaries, placeholders, an
// extraction folder) in the user's settings folder: written whole or not
// at all, read back as written; the remover removes a name only while the
// file standing there is the one listed, holds none of the program's
// descriptors and shows no card in its command line; a program that is
// still running never has its files swept by another, one killed has them
// swept at the next start.
#include "ChildProcess.h"
#include "TestApp.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "WaitFor.h"
#include "platform/NewFile.h"
#include "platform/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kConfigVar[] = "VORN_OWN_CONFIG";
constexpr char kDirVar[] = "VORN_OWN_DIR";
constexpr char kGoVar[] = "VORN_OWN_GO";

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
    OwnFiles::TSave save{7, true, {}};
    save.Members.push_back({"/cards", "card.ecg", false, true, 10, ".~newQwErTy", true, 11, ".~old1z", true, 10});
    save.Members.push_back({"/cards", "card.inf", true, false, 0, {}, false, 0, {}, false, 0});
    list.Saves.push_back(save);
    list.Saves.push_back({8, false, {}});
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
        {"an empty line", head + "\n"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.What);
        OwnFiles::TList kept = list;
        EXPECT_FALSE(OwnFiles::Parse(c.Bytes, kept));
        EXPECT_EQ(kept, list);
    }
}

// The program's side: its files listed (one of them a name whose file was
// never seen, one whose file was replaced by another's since), a card held
// open, then the hand-over to the remover.
TEST(OwnFilesChild, ProgramHandsOverWhileHoldingACard)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << "run by RemoverRemovesOnlyItsOwnAndHoldsNothingOfTheProgram";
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
    EXPECT_TRUE(QDir(lists).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(lists).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

// A running program with a temporary of its own; it ends when the test
// ends it.
TEST(OwnFilesChild, ProgramWithATemporary)
{
    if (!ChildProcess::IsChild())
        GTEST_SKIP() << "run by ProgramsSweepOnlyWhatAnEndedProgramLeft";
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
    EXPECT_TRUE(OwnFiles::SweepLeft().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(theirs));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(own)));

    other.kill();
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_TRUE(QFileInfo::exists(theirs)) << "gone with the kill already: nothing to sweep";
    EXPECT_TRUE(OwnFiles::SweepLeft().isEmpty()) << "a temporary alone is no save to tell of";
    EXPECT_FALSE(QFileInfo::exists(theirs));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(own)));
    EXPECT_EQ(QDir(lists).entryList({QStringLiteral("*.list")}, QDir::Files),
              QStringList{OwnFiles::OwnName() + QStringLiteral(".list")});
    EXPECT_EQ(NewFile::Remove(own), 0);
}
