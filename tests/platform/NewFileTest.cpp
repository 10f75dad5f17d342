// A new file is made as every file written in its folder is (the umask's
// permissions, or those of the file whose place it takes) and named without
// replacing anything, on every file system: also where renames may not be
// told not to replace, and where there are no hard links.
#include "platform/NewFile.h"

#include "RefusedCalls.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QByteArray &path)
{
    struct stat st {};
    ::stat(path.constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(NewFile, TemporaryFileGetsThePermissionsOfAFileWrittenThere)
{
    const QByteArray dir = QFile::encodeName(TestPaths::ScratchDir());
    const struct {
        mode_t Umask;
        std::optional<mode_t> Mode;
        mode_t Expected;
    } cases[] = {
        {022, std::nullopt, 0644},
        {027, std::nullopt, 0640},
        {077, std::nullopt, 0600},
        // In the place of a file that had its own, whatever the umask.
        {077, 0644, 0644},
        {022, 0600, 0600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.Umask);
        const mode_t before = ::umask(c.Umask);
        QByteArray temp = dir + "/.~newXXXXXX";
        const int fd = NewFile::CreateTemporary(temp, c.Mode);
        ::umask(before);
        ASSERT_GE(fd, 0) << errno;
        ::close(fd);
        EXPECT_FALSE(temp.endsWith("XXXXXX"));
        EXPECT_EQ(ModeOf(temp), c.Expected);
    }
    // Each call makes a file of its own.
    QByteArray a = dir + "/.~twinXXXXXX", b = a;
    const int fa = NewFile::CreateTemporary(a), fb = NewFile::CreateTemporary(b);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    ::close(fa);
    ::close(fb);
    EXPECT_NE(a, b);
}

TEST(NewFile, NamingNeverReplacesWhateverTheFileSystemRefuses)
{
    const struct {
        const char *What;
        int Refusals;
    } cases[] = {
        {"a local disk", 0},
        {"a share that refuses rename flags", RefusedCalls::RenameFlags},
        {"nor any hard links", RefusedCalls::RenameFlags | RefusedCalls::HardLinks},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const QByteArray dir = QFile::encodeName(TestPaths::ScratchDir());
        const QByteArray from = dir + "/from", taken = dir + "/taken", free = dir + "/free";
        ASSERT_TRUE(TestFiles::WriteBytes(QFile::decodeName(from), "new"));
        ASSERT_TRUE(TestFiles::WriteBytes(QFile::decodeName(taken), "someone else's"));
        int onTaken = -1, onFree = -1;
        ASSERT_TRUE(RefusedCalls::Run(c.Refusals, [&] {
            onTaken = NewFile::NameWithoutReplacing(from, taken);
            onFree = NewFile::NameWithoutReplacing(from, free);
        }));
        EXPECT_EQ(onTaken, EEXIST);
        EXPECT_EQ(TestFiles::ReadBytes(QFile::decodeName(taken)), "someone else's");
        EXPECT_EQ(onFree, 0);
        EXPECT_EQ(TestFiles::ReadBytes(QFile::decodeName(free)), "new");
        EXPECT_FALSE(QFile::exists(QFile::decodeName(from)));
    }
}

// Where the file system takes neither the rename flag nor hard links, the
// name is taken first by a placeholder made where nothing stands: a file
// another client puts at the name at the last instant (its own save's
// rename, or a plain write into the name) is never replaced, and the naming
// fails. Without such a client the file takes its name and no placeholder
// is left.
TEST(NewFile, NameTakenAtTheLastInstantIsNotReplacedWithoutRenameFlagsOrLinks)
{
    const struct {
        const char *What;
        std::function<void(const QByteArray &to)> PutThere;
    } cases[] = {
        {"another's save renamed there",
         [](const QByteArray &to) {
             const QByteArray theirs = to + ".theirs";
             ASSERT_TRUE(TestFiles::WriteBytes(QFile::decodeName(theirs), "someone else's"));
             ASSERT_EQ(::rename(theirs.constData(), to.constData()), 0);
         }},
        {"another's plain write into the name",
         [](const QByteArray &to) {
             QFile f(QFile::decodeName(to));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_EQ(f.write("someone else's"), 14);
         }},
    };
    const int refusals = RefusedCalls::RenameFlags | RefusedCalls::HardLinks;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        const QByteArray dir = QFile::encodeName(TestPaths::ScratchDir());
        const QByteArray from = dir + "/from", to = dir + "/card.vorn";
        ASSERT_TRUE(TestFiles::WriteBytes(QFile::decodeName(from), "new"));
        NewFile::SetLastInstantForTest(c.PutThere);
        int named = -1;
        ASSERT_TRUE(RefusedCalls::Run(refusals, [&] { named = NewFile::NameWithoutReplacing(from, to); }));
        NewFile::SetLastInstantForTest({});
        EXPECT_EQ(named, EEXIST);
        EXPECT_EQ(TestFiles::ReadBytes(QFile::decodeName(to)), "someone else's");
        EXPECT_EQ(TestFiles::ReadBytes(QFile::decodeName(from)), "new");
    }

    const QByteArray dir = QFile::encodeName(TestPaths::ScratchDir());
    const QByteArray from = dir + "/from", to = dir + "/card.vorn";
    ASSERT_TRUE(TestFiles::WriteBytes(QFile::decodeName(from), "new"));
    int named = -1;
    ASSERT_TRUE(RefusedCalls::Run(refusals, [&] { named = NewFile::NameWithoutReplacing(from, to); }));
    EXPECT_EQ(named, 0);
    EXPECT_EQ(TestFiles::ReadBytes(QFile::decodeName(to)), "new");
    EXPECT_EQ(QDir(QFile::decodeName(dir)).entryList(QDir::Files | QDir::Hidden), QStringList{"card.vorn"});
}

// A temporary whose removal fails because its share has gone is tried again
// once a new file is made in its folder, and every other failure or naming
// ends the program's hold on it.
TEST(NewFile, TemporaryIsTheProgramsUntilNamedOrRemoved)
{
    const QByteArray dir = QFile::encodeName(TestPaths::ScratchDir());
    QByteArray a = dir + "/.~newXXXXXX", b = a;
    const int fa = NewFile::CreateTemporary(a), fb = NewFile::CreateTemporary(b);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    ::close(fa);
    ::close(fb);
    EXPECT_TRUE(NewFile::Temporaries().contains(a));
    EXPECT_TRUE(NewFile::Temporaries().contains(b));
    EXPECT_EQ(NewFile::NameWithoutReplacing(a, dir + "/named"), 0);
    EXPECT_EQ(NewFile::Remove(b), 0);
    EXPECT_FALSE(NewFile::Temporaries().contains(a));
    EXPECT_FALSE(NewFile::Temporaries().contains(b));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(b)));
    EXPECT_EQ(QDir(QFile::decodeName(dir)).entryList(QDir::Files | QDir::Hidden), QStringList{"named"});
}

// Temporaries whose removal failed because their share had gone are tried
// again (by the retry off the window's thread, and as a new file is made in
// their folder): while their folder is not there (a share not mounted) they
// stay listed, as they do when the one trying has given up; once it is,
// they go.
TEST(NewFile, LeftTemporariesGoOnlyOnceTheirFolderIsThere)
{
    const QByteArray scratch = QFile::encodeName(TestPaths::ScratchDir());
    const QByteArray dir = scratch + "/share", away = scratch + "/away";
    ASSERT_EQ(::mkdir(dir.constData(), 0700), 0);
    QByteArray a = dir + "/.~newXXXXXX", b = a;
    for (QByteArray *path : {&a, &b}) {
        const int fd = NewFile::CreateTemporary(*path);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    int removedA = 0, removedB = 0;
    ASSERT_TRUE(RefusedCalls::Run(RefusedCalls::Unlinks, [&] {
        removedA = NewFile::Remove(a);
        removedB = NewFile::Remove(b);
    }));
    EXPECT_EQ(removedA, ENOTCONN);
    EXPECT_EQ(removedB, ENOTCONN);
    for (const QByteArray &path : {a, b}) {
        EXPECT_TRUE(NewFile::Temporaries().contains(path));
        EXPECT_FALSE(NewFile::Held().contains(path));
    }

    ASSERT_EQ(::rename(dir.constData(), away.constData()), 0);
    EXPECT_EQ(NewFile::RemoveLeft(dir), 2);
    EXPECT_TRUE(NewFile::Temporaries().contains(a));
    EXPECT_TRUE(NewFile::Temporaries().contains(b));
    ASSERT_EQ(::rename(away.constData(), dir.constData()), 0);
    EXPECT_EQ(NewFile::RemoveLeft(dir, [] { return false; }), 2);
    EXPECT_TRUE(QFile::exists(QFile::decodeName(a)));
    EXPECT_TRUE(QFile::exists(QFile::decodeName(b)));

    QByteArray c = dir + "/.~newXXXXXX";
    const int fd = NewFile::CreateTemporary(c);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(NewFile::Temporaries().contains(a));
    EXPECT_FALSE(NewFile::Temporaries().contains(b));
    EXPECT_EQ(NewFile::Remove(c), 0);
    EXPECT_TRUE(QDir(QFile::decodeName(dir)).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
