// A new file is made as every file written in its folder is (the umask's
// permissions, or those of the file whose place it takes) and named without
// replacing anything, on every file system: also where renames may not be
// told not to replace, and where there are no hard links.
#include "platform/NewFile.h"

#include "RefusedCalls.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QFile>

#include <gtest/gtest.h>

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
