// A test program for the check of early ends alone: its one test tells the
// process id it runs under and, where VORN_PROBE_END_EARLY is set, ends the
// program there with 0, as a runtime that gives up inside a test may.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

TEST(EarlyEndProbe, EndsWhereTold)
{
    std::printf("PID %ld\n", long(::getpid()));
    std::fflush(stdout);
    if (std::getenv("VORN_PROBE_END_EARLY"))
        ::_exit(0);
}
