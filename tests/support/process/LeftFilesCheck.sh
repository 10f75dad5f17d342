#!/usr/bin/env bash
# A file a test leaves in its program's own temporary folder fails the run
# and is named by it, though the program removes the folder at its end and
# CTest calls the test passed: the probe's test run once leaving a file and
# once leaving nothing. The runner must fail the first and name it alone,
# and pass a run of the second alone, naming nothing.
#   LeftFilesCheck.sh <probe program> <scripts/run-ctest.sh>
set -uo pipefail
source "$(dirname "$0")/RunnerCheck.sh"
probe="$1"
runner="$2"
dir="$(mktemp -d "${TMPDIR:-/tmp}/left-files-XXXXXX")" || exit 1
trap 'rm -rf "$dir"' EXIT
test="--gtest_filter=LeftFilesProbe.LeavesAFileWhereTold"
mkdir "$dir/both" "$dir/clean"
cat >"$dir/both/CTestTestfile.cmake" <<CTEST
add_test(Leaves "env" "VORN_PROBE_LEAVE=planted.txt" "$probe" "$test")
add_test(LeavesNothing "$probe" "$test")
CTEST
cat >"$dir/clean/CTestTestfile.cmake" <<CTEST
add_test(LeavesNothing "$probe" "$test")
CTEST
fail=0
out="$(bash "$runner" --test-dir "$dir/both" -V 2>&1)"
status=$?
echo "$out"
echo "----"
failed_run_names "$status" "$out" "Test programs whose tests left files in their temporary folder"
notes="$named"
if [ "$(echo "$notes" | wc -l)" -ne 1 ] || ! [[ "$notes" =~ ^"$probe $test left in its temporary folder ".*": planted.txt"$ ]]; then
  echo "FAILED: the run should name the program that left the file, and the file, alone; it named:"
  echo "$notes"
  fail=1
fi
out="$(bash "$runner" --test-dir "$dir/clean" -V 2>&1)"
status=$?
if [ "$status" -ne 0 ] || echo "$out" | grep -q '^Test programs whose tests left files'; then
  echo "$out"
  echo "FAILED: a run whose test left nothing failed or named something"
  fail=1
fi
[ "$fail" -eq 0 ] && echo "The file left was caught: the run failed and named it, and a run that left nothing passed naming nothing"
exit "$fail"
