// Each skipped test of a test program (but a child that a test starts: its
// parent hears of the skip and says it again) leaves a note of its kind and
// reason where VORN_TEST_SKIPS names a folder, for the script that ran the
// suite to name at the run's end (see TestSkip.h). Linked into each test
// program.
#include "../TestSkip.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

struct TKind
{
    const char *Tag;
    const char *Name;
};

const TKind kKinds[] = {
    {TestSkip::kProvided, "provided"},
    {TestSkip::kLimit, "limit"},
    {TestSkip::kChildsOwn, "childs-own"},
};

// The first skip's reason, on one line: a child's output passed on may run
// to many.
std::string SkipMessage(const ::testing::TestResult &result)
{
    for (int k = 0; k < result.total_part_count(); ++k) {
        const ::testing::TestPartResult &part = result.GetTestPartResult(k);
        if (!part.skipped())
            continue;
        std::string text = part.message();
        // The scoped traces gtest adds below the reason.
        if (const auto trace = text.find("\nGoogle Test trace:"); trace != std::string::npos)
            text.erase(trace);
        for (char &c : text)
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        if (text.size() > 400)
            text = text.substr(0, 400) + "...";
        return text;
    }
    return {};
}

class TSkipNotes : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        const char *folder = std::getenv("VORN_TEST_SKIPS");
        if (!test.result()->Skipped() || !folder || !*folder || std::getenv("VORN_TEST_CHILD"))
            return;
        std::string reason = SkipMessage(*test.result());
        const char *kind = "undeclared";
        for (const TKind &k : kKinds)
            if (reason.compare(0, std::strlen(k.Tag), k.Tag) == 0) {
                kind = k.Name;
                reason.erase(0, std::strlen(k.Tag));
                break;
            }
        if (reason.empty())
            reason = "(no reason given)";
        const char *slash = std::strrchr(program_invocation_name, '/');
        const std::string note = std::string(kind) + "\t" + (slash ? slash + 1 : program_invocation_name) + " " +
                                 test.test_suite_name() + "." + test.name() + ": " + reason + "\n";
        // Lines appended whole: a later program of the same id adds its own.
        if (File.empty())
            File = std::string(folder) + "/" + std::to_string(long(::getpid()));
        const int fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, note.data(), note.size()) != ssize_t(note.size()))
            ADD_FAILURE() << "the skip could not be noted in " << File << " (" << std::strerror(errno) << "): " << note;
        if (fd >= 0)
            ::close(fd);
    }

    std::string File;
};

const bool gInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TSkipNotes);
    return true;
}();

} // namespace
