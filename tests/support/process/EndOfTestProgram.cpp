// A test program ends as the program does: once the tests have run and
// their results are written, without the libraries' exit handlers (Qt
// Multimedia's sound connection can abort in them), running only the
// clean-ups registered with ProcessEnd::AtEnd. Linked into each test program.
#include "platform/ProcessEnd.h"

#include <gtest/gtest.h>

namespace {

class TEndOfTestProgram : public ::testing::EmptyTestEventListener
{
    void OnTestProgramEnd(const ::testing::UnitTest &unitTest) override
    {
        // What RUN_ALL_TESTS would have returned to main.
        ProcessEnd::End(unitTest.Passed() ? 0 : 1);
    }
};

// The end events reach the listeners last-appended first: appended at start,
// this one comes after the result printer has printed the summary.
const bool gInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TEndOfTestProgram);
    return true;
}();

} // namespace
