#!/usr/bin/env bash
# On a machine without FUSE the share tests skip: the run must fail and name
# them. The probe's share test run, under CTest's skip rule for a test
# program, where /dev/fuse cannot be opened: in a mount namespace of its
# own with /dev/fuse covered by an empty file, read-only.
#   NoFuseCheck.sh <probe program> <scripts/run-ctest.sh> <CTest's name of the check>
set -uo pipefail
source "$(dirname "$0")/RunnerCheck.sh"
probe="$1"
runner="$2"
dir="$(mktemp -d "${TMPDIR:-/tmp}/no-fuse-XXXXXX")" || exit 1
trap 'rm -rf "$dir"' EXIT
cat >"$dir/CTestTestfile.cmake" <<CTEST
add_test(SkipProbe.MountsAStallingShare "$probe" "--gtest_filter=SkipProbe.MountsAStallingShare")
set_tests_properties(SkipProbe.MountsAStallingShare PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
CTEST
: >"$dir/no-fuse"
without_fuse=(bash -c 'mount --bind "$0" /dev/fuse && mount -o remount,bind,ro /dev/fuse && exec "$@"' "$dir/no-fuse")
if [ -e /dev/fuse ]; then
  if unshare -m true 2>/dev/null; then
    without_fuse=(unshare -m "${without_fuse[@]}")
  elif unshare -r -m true 2>/dev/null; then
    without_fuse=(unshare -r -m "${without_fuse[@]}")
  else
    skip_at_limit "$3" "no mount namespace can be made here to hide /dev/fuse in"
  fi
else
  without_fuse=()
fi
out="$("${without_fuse[@]}" bash "$runner" --test-dir "$dir" 2>&1)"
status=$?
echo "$out"
echo "----"
fail=0
echo "$out" | grep -q '100% tests passed' || { echo "FAILED: CTest itself should have called the share test passed (skipped)"; fail=1; }
[ "$status" -ne 0 ] || { echo "FAILED: the run without /dev/fuse passed"; fail=1; }
named="$(listed "$out" "Tests skipped for want of what the README's install provides")"
if [ "$named" != "vorn_early_end_probe SkipProbe.MountsAStallingShare: /dev/fuse cannot be opened here" ]; then
  echo "FAILED: the run should name the share test and why it skipped; it named:"
  echo "$named"
  fail=1
fi
[ "$fail" -eq 0 ] && echo "Without /dev/fuse the run failed naming the share test"
exit "$fail"
