// A test program ends as the program does: once the tests have run and
// their results are written, without the libraries' exit handlers (Qt
// Multimedia's sound connection can abort in them), running only the
// clean-ups registered with ProcessEnd::AtEnd. Linked into each test program.
//
// A test program that ends before its tests have, with 0 (a sanitizer's
// runtime that gives up inside a test may), would pass under CTest unseen.
// Where VORN_TEST_ENDS names a folder, each test program (but a child that a
// test starts) leaves a mark there while its tests run, naming them, and
// takes it away at their end: the script that ran the suite fails on a mark
// left behind. Process ids are used again within minutes in a long run, and
// a program in another pid namespace may have the same one at the same
// time, so a mark's name is this start's alone (its id, its start time and
// random bytes) and is made only where no file stands: no later program can
// take over a mark left behind, nor remove it. A program that cannot leave
// its mark does not run its tests.
#include "platform/ProcessEnd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <unistd.h>

namespace {

std::string StartName()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != ssize_t(sizeof random))
        random = uint64_t(now.tv_nsec) * 0x9E3779B97F4A7C15ull ^ uint64_t(::getppid());
    char name[96];
    std::snprintf(name, sizeof name, "%ld-%lld.%09ld-%016llx", long(::getpid()), (long long)now.tv_sec,
                  long(now.tv_nsec), (unsigned long long)random);
    return name;
}

class TEndOfTestProgram : public ::testing::EmptyTestEventListener
{
    void OnTestProgramStart(const ::testing::UnitTest &) override
    {
        const char *folder = std::getenv("VORN_TEST_ENDS");
        if (!folder || !*folder || std::getenv("VORN_TEST_CHILD"))
            return;
        const std::string text = std::string(program_invocation_name) + " --gtest_filter=" + GTEST_FLAG_GET(filter) + "\n";
        for (int attempt = 0; attempt < 8 && Mark.empty(); ++attempt) {
            const std::string mark = std::string(folder) + "/" + StartName();
            const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                break;
            }
            const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (::close(fd) == 0 && written)
                Mark = mark;
            else
                ::unlink(mark.c_str());
        }
        if (Mark.empty()) {
            std::fprintf(stderr, "%s: no mark of this program's run could be left in %s (%s); its tests do not run\n",
                         program_invocation_name, folder, std::strerror(errno));
            ProcessEnd::End(1);
        }
    }

    void OnTestProgramEnd(const ::testing::UnitTest &unitTest) override
    {
        if (!Mark.empty())
            ::unlink(Mark.c_str());
        // What RUN_ALL_TESTS would have returned to main.
        ProcessEnd::End(unitTest.Passed() ? 0 : 1);
    }

    std::string Mark;
};

// The end events reach the listeners last-appended first: appended at start,
// this one comes after the result printer has printed the summary.
const bool gInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TEndOfTestProgram);
    return true;
}();

} // namespace
