// A test program for the checks of the suite's runner alone. One test tells
// the process id it runs under and, where VORN_PROBE_END_EARLY is set, ends
// the program there with 0, as a runtime that gives up inside a test may.
// Another leaves a file named by VORN_PROBE_LEAVE in the program's own
// temporary folder, as a test that forgets what it made there does. Others
// skip: one of the kind VORN_PROBE_SKIP names, one where a share through
// FUSE cannot be mounted, as the share tests do.
#include "../StallingShare.h"
#include "../TestSkip.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

TEST(EarlyEndProbe, EndsWhereTold)
{
    std::printf("PID %ld\n", long(::getpid()));
    std::fflush(stdout);
    if (std::getenv("VORN_PROBE_END_EARLY"))
        ::_exit(0);
}

TEST(LeftFilesProbe, LeavesAFileWhereTold)
{
    const char *name = std::getenv("VORN_PROBE_LEAVE");
    if (!name)
        return;
    const char *temp = std::getenv("TMPDIR");
    ASSERT_NE(temp, nullptr);
    const std::string path = std::string(temp) + "/" + name;
    std::FILE *file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    EXPECT_GT(std::fputs("left\n", file), 0);
    EXPECT_EQ(std::fclose(file), 0);
}

TEST(SkipProbe, SkipsAsTold)
{
    const char *kind = std::getenv("VORN_PROBE_SKIP");
    if (!kind)
        return;
    const std::string reason = std::string("planted skip of the kind ") + kind;
    if (std::strcmp(kind, "provided") == 0)
        GTEST_SKIP() << TestSkip::kProvided << reason;
    if (std::strcmp(kind, "limit") == 0)
        GTEST_SKIP() << TestSkip::kLimit << reason;
    if (std::strcmp(kind, "childs-own") == 0)
        GTEST_SKIP() << TestSkip::kChildsOwn << reason;
    GTEST_SKIP() << reason;
}

TEST(SkipProbe, MountsAStallingShare)
{
    int argc = 1;
    char name[] = "vorn_early_end_probe";
    char *argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    TStallingShare share;
    if (!share.Error.isEmpty())
        GTEST_SKIP() << TestSkip::kProvided << share.Error.toStdString();
}
