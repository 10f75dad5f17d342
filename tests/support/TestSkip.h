#pragma once
// A skipped test says whose want it is, so that a run without what the
// tests need does not end green with their coverage gone. The tag begins
// the skip's message:
//   GTEST_SKIP() << TestSkip::kProvided << "LibreOffice is not installed";
// Each test program notes its skipped tests (support/process/SkipNotes.cpp);
// scripts/run-ctest.sh names them all at the run's end and fails the run on
// a skip for want of what the README's install provides, or one that gives
// no kind.
namespace TestSkip {

// What scripts/install-deps.sh installs or the test scripts start: FUSE and
// /dev/fuse, the sound server, Xvfb and the window managers, the office
// suite, the browsers, Qt's GTK theme. Missing, the install or the machine
// is at fault: the run fails.
inline constexpr char kProvided[] = "[provided] ";
// A real limit of this machine or build that no install changes: not root,
// no namespaces or seccomp user notification, too few processors, no USB, a
// sanitizer's allocator, what the installed version of a program cannot do.
// Named at the run's end; the run goes on.
inline constexpr char kLimit[] = "[limit] ";
// A child's own test, run by its parent in a child process: run directly it
// has nothing to do.
inline constexpr char kChildsOwn[] = "[child's own] ";

} // namespace TestSkip
