#!/usr/bin/env bash
# A test program that ends early is caught even when a later program gets
# its process id: two runs of the probe, each in a pid namespace of its own
# so that both have the same id, the first ending inside its test with 0,
# the second whole. CTest calls both passed; the suite's runner must fail
# the run and name the first.
#   EarlyEndCheck.sh <probe program> <scripts/run-ctest.sh> <CTest's name of the check>
set -uo pipefail
source "$(dirname "$0")/RunnerCheck.sh"
probe="$1"
runner="$2"
if ! unshare -p -f --mount-proc true 2>/dev/null; then
  skip_at_limit "$3" "no pid namespace can be made here (unshare -p needs root, or a system that allows it)"
fi
dir="$(mktemp -d "${TMPDIR:-/tmp}/early-end-XXXXXX")" || exit 1
trap 'rm -rf "$dir"' EXIT
early="--gtest_filter=EarlyEndProbe.EndsWhereTold"
whole="--gtest_filter=EarlyEndProbe.*"
cat >"$dir/CTestTestfile.cmake" <<CTEST
add_test(EndsEarly "unshare" "-p" "-f" "--mount-proc" "env" "VORN_PROBE_END_EARLY=1" "$probe" "$early")
add_test(EndsWhole "unshare" "-p" "-f" "--mount-proc" "$probe" "$whole")
CTEST
out="$(bash "$runner" --test-dir "$dir" -V 2>&1)"
status=$?
echo "$out"
echo "----"
fail=0
pids="$(echo "$out" | grep -o 'PID [0-9]*' | sort -u)"
if [ "$(echo "$out" | grep -c 'PID [0-9]*')" -ne 2 ] || [ "$(echo "$pids" | wc -l)" -ne 1 ]; then
  echo "FAILED: the two programs did not run under the same id: $(echo "$out" | grep -o 'PID [0-9]*' | tr '\n' ' ')"
  fail=1
fi
failed_run_names "$status" "$out" "Test programs that ended before their tests did"
marks="$named"
if [ "$marks" != "$probe $early" ]; then
  echo "FAILED: the run should name the program that ended early, and it alone; it named:"
  echo "$marks"
  fail=1
fi
[ "$fail" -eq 0 ] && echo "The early end under $(echo "$pids") was caught: the run failed naming $early"
exit "$fail"
