#!/usr/bin/env bash
# Skipped tests are named at the run's end with their reasons, and a skip
# for want of what the install provides fails the run: the probe's test
# skipped once of each kind, where CTest calls every one passed. The runner
# must fail that run naming the provided and the undeclared skip, list the
# machine's limit and the child's own test; a run whose skips are a
# limit and a child's own alone passes, naming the limit; a test CTest
# skipped with no note of why fails the run, named.
#   SkipCheck.sh <probe program> <scripts/run-ctest.sh>
set -uo pipefail
source "$(dirname "$0")/RunnerCheck.sh"
probe="$1"
runner="$2"
dir="$(mktemp -d "${TMPDIR:-/tmp}/skips-XXXXXX")" || exit 1
trap 'rm -rf "$dir"' EXIT
test="--gtest_filter=SkipProbe.SkipsAsTold"
mkdir "$dir/all" "$dir/limits" "$dir/unnoted"
cat >"$dir/all/CTestTestfile.cmake" <<CTEST
add_test(Provided "env" "VORN_PROBE_SKIP=provided" "$probe" "$test")
add_test(Limit "env" "VORN_PROBE_SKIP=limit" "$probe" "$test")
add_test(ChildsOwn "env" "VORN_PROBE_SKIP=childs-own" "$probe" "$test")
add_test(Undeclared "env" "VORN_PROBE_SKIP=undeclared" "$probe" "$test")
add_test(Runs "$probe" "$test")
CTEST
cat >"$dir/limits/CTestTestfile.cmake" <<CTEST
add_test(Limit "env" "VORN_PROBE_SKIP=limit" "$probe" "$test")
add_test(ChildsOwn "env" "VORN_PROBE_SKIP=childs-own" "$probe" "$test")
add_test(Runs "$probe" "$test")
CTEST
cat >"$dir/unnoted/CTestTestfile.cmake" <<CTEST
add_test(SkipsSilently "sh" "-c" "exit 77")
set_tests_properties(SkipsSilently PROPERTIES SKIP_RETURN_CODE 77)
CTEST
fail=0
planted="vorn_early_end_probe SkipProbe.SkipsAsTold: planted skip of the kind"
expect_listed() {
  local out="$1" heading="$2" want="$3" got
  got="$(listed "$out" "$heading")"
  if [ "$got" != "$want" ]; then
    echo "FAILED: under \"$heading\" the run should list"
    echo "$want"
    echo "and it listed:"
    echo "$got"
    fail=1
  fi
}

out="$(bash "$runner" --test-dir "$dir/all" 2>&1)"
status=$?
echo "$out"
echo "----"
echo "$out" | grep -q '100% tests passed' || { echo "FAILED: CTest itself should have called every test passed"; fail=1; }
[ "$status" -ne 0 ] || { echo "FAILED: the run with a provided and an undeclared skip passed"; fail=1; }
expect_listed "$out" "Tests skipped for want of what the README's install provides" "$planted provided"
expect_listed "$out" "Tests skipped without saying whose want it is (tests/support/TestSkip.h)" "$planted undeclared"
expect_listed "$out" "Tests skipped at a limit of this machine or build" "$planted limit"
expect_listed "$out" "Children's own tests, skipped here (their parents run them in child processes)" "$planted childs-own"

out="$(bash "$runner" --test-dir "$dir/limits" 2>&1)"
status=$?
if [ "$status" -ne 0 ]; then
  echo "$out"
  echo "FAILED: a run whose skips are a limit and a child's own test failed"
  fail=1
fi
expect_listed "$out" "Tests skipped at a limit of this machine or build" "$planted limit"

out="$(bash "$runner" --test-dir "$dir/unnoted" 2>&1)"
status=$?
if [ "$status" -eq 0 ]; then
  echo "$out"
  echo "FAILED: a run with a test CTest skipped, of which no note says why, passed"
  fail=1
fi
expect_listed "$out" "Tests CTest skipped that left no note of why" "SkipsSilently"

[ "$fail" -eq 0 ] && echo "Every skip was named with its reason; the provided, undeclared and unnoted ones failed their runs, a limit did not"
exit "$fail"
