// A test program for the check of the sanitized run's runner alone: its test
// starts itself again as a child, which starts a grandchild, and reads
// neither's exit. Where VORN_PROBE_PLANT says so, the child loses a block
// ("leak", or "leak-in-event-loop": from a handler Qt's event loop calls,
// below GLib's dispatch), or the grandchild reads a freed one
// ("use-after-free") or overflows a signed sum ("undefined"): the
// sanitizer reports it, in a process whose test passes all the same. A child's allocation the allocator refuses as too
// large ("refused-allocation"), as some tests make on purpose, is no report.
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const char *const kDepth = "VORN_PROBE_DEPTH";

// Where the block's only pointer is kept until it is dropped: a store the
// compiler cannot leave out.
void *volatile gKept = nullptr;

// Starts this program's test again one level down and waits for it,
// whatever its end.
void RunOneLevelDown(int depth)
{
    const std::string level = std::to_string(depth + 1);
    ::setenv(kDepth, level.c_str(), 1);
    ::setenv("VORN_TEST_CHILD", "1", 1);
    char filter[] = "--gtest_filter=SanitizerReportProbe.PlantsWhereTold";
    char *argv[] = {program_invocation_name, filter, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ), 0);
    int ignored = 0;
    ASSERT_EQ(::waitpid(pid, &ignored, 0), pid);
}

} // namespace

TEST(SanitizerReportProbe, PlantsWhereTold)
{
    const char *given = std::getenv(kDepth);
    const int depth = given ? std::atoi(given) : 0;
    const char *plant = std::getenv("VORN_PROBE_PLANT");
    const std::string what = plant ? plant : "";
    if (depth < 2)
        RunOneLevelDown(depth);
    if (depth == 1 && what == "leak") {
        gKept = std::malloc(104);
        gKept = nullptr;
    }
    if (depth == 1 && what == "refused-allocation") {
        volatile std::size_t tooLarge = std::size_t(1) << 45;
        void *refused = std::malloc(tooLarge);
        EXPECT_EQ(refused, nullptr);
        std::free(refused);
    }
    if (depth == 1 && what == "leak-in-event-loop") {
        int argc = 1;
        char name[] = "vorn_sanitizer_report_probe";
        char *argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        QTimer::singleShot(0, &app, [&app] {
            gKept = std::malloc(104);
            gKept = nullptr;
            app.quit();
        });
        app.exec();
    }
    if (depth == 2 && what == "use-after-free") {
        char *block = static_cast<char *>(std::malloc(16));
        char *volatile freed = block;
        std::free(block);
        EXPECT_NE(freed[3], 1);
    }
    if (depth == 2 && what == "undefined") {
        volatile int largest = 2147483647;
        const int sum = largest + depth;
        EXPECT_NE(sum, 0);
    }
}
