// The decoding pool beside a recording's open is sized by the processors the
// program may run on: started under taskset on a few of a machine's
// processors, it starts no more threads than those few can run.
#include "fullecg/RawDecodeThreads.h"
#include "platform/Processors.h"

#include "ChildProcess.h"
#include "TestApp.h"
#include "TestSkip.h"

#include <QDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <sched.h>

namespace {

int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

int AllowedProcessors(cpu_set_t &set)
{
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

} // namespace

// The child narrows itself to three of the processors before anything asks
// how many there are, as taskset -c would, and hands the pool more work than
// it may take at once.
TEST(RawDecodeThreads, PoolTakesTheProcessorsTheProgramMayRunOn)
{
    TestApp::EnsureApp();
    cpu_set_t allowed;
    if (!ChildProcess::IsChild()) {
        if (AllowedProcessors(allowed) < 4)
            GTEST_SKIP() << TestSkip::kLimit << "fewer than four processors to narrow from";
        const ChildProcess::TResult r =
            ChildProcess::RunTest(QStringLiteral("RawDecodeThreads.PoolTakesTheProcessorsTheProgramMayRunOn"), {});
        EXPECT_TRUE(r.Passed()) << r.Output.toStdString();
        return;
    }
    ASSERT_GE(AllowedProcessors(allowed), 4);
    cpu_set_t three;
    CPU_ZERO(&three);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 3; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &three);
            ++kept;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof three, &three), 0);

    EXPECT_EQ(Processors::Usable(), 3);
    // The caller walks the file on one of them; the pool has the others.
    EXPECT_EQ(RawFormat::TDecodeThreads::Cap(), 2);

    std::mutex lock;
    std::condition_variable changed;
    bool go = false;
    int running = 0;
    const int before = ThreadCount();
    {
        RawFormat::TDecodeThreads pool;
        for (int k = 0; k < 12; ++k)
            pool.Post([&] {
                std::unique_lock<std::mutex> g(lock);
                ++running;
                changed.notify_all();
                changed.wait(g, [&] { return go; });
            });
        EXPECT_EQ(ThreadCount() - before, 2);
        {
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [&] { return running >= 2; });
            go = true;
        }
        changed.notify_all();
        pool.Close(false);
        EXPECT_EQ(running, 12);
    }
    EXPECT_EQ(ThreadCount(), before);
}
