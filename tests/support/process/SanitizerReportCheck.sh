#!/usr/bin/env bash
# A sanitizer's report in a process whose exit no test reads fails the
# sanitized run, named with its program: the probe's test, which passes
# whatever its child and grandchild do, run with a leak planted in the
# child, once in the test and once under Qt's event loop (which GLib's
# dispatch calls: the libraries' suppressions must not take the program's
# own leaks there), and with a use-after-free and a signed overflow in the
# grandchild (UBSan's runtime, apart from ASan's in GCC, is told log_path by
# scripts/sanitize-ubsan-path.c). The runner must fail that run naming the
# four reports, and pass a run where nothing
# is planted, or only an allocation the allocator refuses as too large (a
# warning some tests make on purpose), naming nothing.
#   SanitizerReportCheck.sh <sanitized probe program> <scripts/run-ctest.sh>
set -uo pipefail
source "$(dirname "$0")/RunnerCheck.sh"
probe="$1"
runner="$2"
dir="$(mktemp -d "${TMPDIR:-/tmp}/sanitizer-reports-XXXXXX")" || exit 1
trap 'rm -rf "$dir"' EXIT
test="--gtest_filter=SanitizerReportProbe.PlantsWhereTold"
mkdir "$dir/planted" "$dir/clean"
cat >"$dir/planted/CTestTestfile.cmake" <<CTEST
add_test(ChildLeaks "env" "VORN_PROBE_PLANT=leak" "$probe" "$test")
add_test(ChildLeaksUnderTheEventLoop "env" "VORN_PROBE_PLANT=leak-in-event-loop" "$probe" "$test")
add_test(GrandchildUsesAFreedBlock "env" "VORN_PROBE_PLANT=use-after-free" "$probe" "$test")
add_test(GrandchildOverflowsASignedSum "env" "VORN_PROBE_PLANT=undefined" "$probe" "$test")
CTEST
cat >"$dir/clean/CTestTestfile.cmake" <<CTEST
add_test(NothingPlanted "$probe" "$test")
add_test(AnAllocationRefused "env" "VORN_PROBE_PLANT=refused-allocation" "$probe" "$test")
CTEST
heading="Sanitizer reports of processes the tests started"
program="$(basename "$probe")"
fail=0
out="$(bash "$runner" --test-dir "$dir/planted" 2>&1)"
status=$?
echo "$out"
echo "----"
failed_run_names "$status" "$out" "$heading"
named="$(echo "$out" | sed -n "/^$heading:\$/,\$p" | grep "^$program (process [0-9]*): ")"
if [ "$(echo "$named" | grep -c "ERROR: LeakSanitizer: detected memory leaks")" -ne 2 ] ||
  [ "$(echo "$named" | grep -c "ERROR: AddressSanitizer: heap-use-after-free")" -ne 1 ] ||
  [ "$(echo "$named" | grep -c "runtime error: signed integer overflow")" -ne 1 ] ||
  [ "$(echo "$named" | wc -l)" -ne 4 ]; then
  echo "FAILED: the run should name the probe's two leaks, its use-after-free and its overflow, each once; it named:"
  echo "$named"
  fail=1
fi
out="$(bash "$runner" --test-dir "$dir/clean" 2>&1)"
status=$?
if [ "$status" -ne 0 ] || echo "$out" | grep -q "^$heading"; then
  echo "$out"
  echo "FAILED: a run where nothing was planted, or a refused allocation alone, failed or named a report"
  fail=1
fi
[ "$fail" -eq 0 ] && echo "The reports of children and a grandchild whose exits no test read failed the run, named; a clean run passed"
exit "$fail"
