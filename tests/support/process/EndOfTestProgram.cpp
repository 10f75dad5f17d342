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
// left behind.
#include "platform/ProcessEnd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class TEndOfTestProgram : public ::testing::EmptyTestEventListener
{
    void OnTestProgramStart(const ::testing::UnitTest &) override
    {
        const char *folder = std::getenv("VORN_TEST_ENDS");
        if (!folder || !*folder || std::getenv("VORN_TEST_CHILD"))
            return;
        Mark = std::string(folder) + "/" + std::to_string(::getpid());
        if (FILE *f = std::fopen(Mark.c_str(), "w")) {
            std::fprintf(f, "%s --gtest_filter=%s\n", program_invocation_name,
                         GTEST_FLAG_GET(filter).c_str());
            std::fclose(f);
        }
    }

    void OnTestProgramEnd(const ::testing::UnitTest &unitTest) override
    {
        if (!Mark.empty())
            std::remove(Mark.c_str());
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
