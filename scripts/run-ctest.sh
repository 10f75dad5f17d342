#!/usr/bin/env bash
# Runs CTest with the given arguments in a temporary folder of the run's own
# and then looks for what the test programs should not have left:
# - The temporary folder (TMPDIR) is a new one, made for this run alone and
#   removed at its end, so no test sees what other programs on the machine
#   make in the system's temporary folder, and nothing of the run stays
#   among the user's own files. Whatever is still in it once the tests have
#   ended (a test program's folders are removed at its end) fails the run.
# - Programs that ended before their tests did: each leaves a mark (its
#   program and tests) in VORN_TEST_ENDS, under a name of its start's own,
#   while its tests run and takes it away at their end, so a program that a
#   runtime ended early, even with 0, fails the run here.
# - What tests left in their program's own temporary folder (inside the
#   run's): each program looks at its end, names what is left in a note in
#   VORN_TEST_LEFT and removes the folder all the same; the run names them
#   at its end and fails (a child's own folder, left to the test that made
#   it, is not named).
# - Sanitizer reports of every process a test starts, child or grandchild,
#   whatever the test reads of its exit: the sanitizers' options (inherited
#   by every process) send them into a folder of the run's (log_path), and
#   any report there at the end fails the run, named with its program. A
#   test that provokes a report on purpose gives its child a log_path of
#   its own and reads it there.
# - Skipped tests: each test program notes its skips with their kind
#   (tests/support/TestSkip.h) in VORN_TEST_SKIPS; the run names them all at
#   its end, and fails on a skip for want of what the README's install
#   provides, on one that says no kind, and on a test CTest skipped that
#   left no note of why.
#   bash scripts/run-ctest.sh --test-dir build --parallel 8 ...
set -uo pipefail
run_temp="$(mktemp -d "${TMPDIR:-/tmp}/vorn-run-XXXXXX")" || exit 1
trap 'rm -rf "$run_temp"' EXIT
# Tests that run a piece as another user pass through it to their own files.
chmod 711 "$run_temp"
export TMPDIR="$run_temp"
VORN_TEST_ENDS="$run_temp/ends"
mkdir "$VORN_TEST_ENDS" || exit 1
export VORN_TEST_ENDS
VORN_TEST_LEFT="$run_temp/left"
mkdir "$VORN_TEST_LEFT" || exit 1
export VORN_TEST_LEFT
VORN_TEST_SKIPS="$run_temp/skips"
mkdir "$VORN_TEST_SKIPS" || exit 1
export VORN_TEST_SKIPS
# Written into by processes of other users too (a piece run as another
# user), none able to list or remove another's report.
reports="$run_temp/sanitizer-reports"
mkdir "$reports" && chmod 1733 "$reports" || exit 1
# Set last, so each wins over a log_path given before; every sanitizer's
# options, as whichever is read last sets it for all.
for options in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  export "$options=${!options:+${!options}:}log_path=$reports/report:log_exe_name=1"
done
ctest_output="$(mktemp "${run_temp%/*}/vorn-run-ctest-XXXXXX")" || exit 1
trap 'rm -rf "$run_temp" "$ctest_output"' EXIT
ctest "$@" | tee "$ctest_output"
status=${PIPESTATUS[0]}
if [ -n "$(ls -A "$VORN_TEST_ENDS")" ]; then
  echo "Test programs that ended before their tests did:"
  cat "$VORN_TEST_ENDS"/*
  status=1
fi
rm -rf "$VORN_TEST_ENDS"
if [ -n "$(ls -A "$VORN_TEST_LEFT")" ]; then
  echo "Test programs whose tests left files in their temporary folder:"
  cat "$VORN_TEST_LEFT"/*
  status=1
fi
rm -rf "$VORN_TEST_LEFT"
# A report's file is named report.<program>.<process id>. An allocation the
# allocator refused as too large, which some tests make on purpose
# (allocator_may_return_null), leaves a warning alone: no report.
report_files=()
for report in "$reports"/report.*; do
  [ -f "$report" ] || continue
  if grep -qvE '^(==[^=]*==[0-9]+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes)?$' "$report"; then
    report_files+=("$report")
  fi
done
if [ "${#report_files[@]}" -gt 0 ]; then
  echo "Sanitizer reports of processes the tests started:"
  for report in "${report_files[@]}"; do
    name="${report##*/report.}"
    what="$(grep -m1 -E 'ERROR: [A-Za-z]+Sanitizer|runtime error:|WARNING: [A-Za-z]+Sanitizer' "$report")"
    echo "${name%.*} (process ${name##*.}): ${what:-$(head -n 1 "$report")}"
    sed 's/^/    /' "$report" | head -n 60
  done
  status=1
fi
rm -rf "$reports"
# CTest's own list, after its summary: a test's output shown before it may
# hold the list of a run inside the test.
skipped_by_ctest="$(awk '/^Total Test time/ { summary = NR } { line[NR] = $0 }
  END { for (k = summary + 1; k <= NR; ++k) if (line[k] ~ /^The following tests did not run:$/) list = 1;
        else if (list && line[k] ~ /^[[:space:]]+[0-9]+ - .* \(Skipped\)$/) {
          sub(/^[[:space:]]+[0-9]+ - /, "", line[k]); sub(/ \(Skipped\)$/, "", line[k]); print line[k] }
        else list = 0 }' "$ctest_output")"
notes="$(cat "$VORN_TEST_SKIPS"/* 2>/dev/null | sort -u)"
rm -rf "$VORN_TEST_SKIPS"
# Lines of one kind, its tag taken off.
skips_of() {
  [ -n "$notes" ] && echo "$notes" | sed -n "s/^$1\t/  /p"
}
provided="$(skips_of provided)"
undeclared="$(skips_of undeclared)"
limits="$(skips_of limit)"
childs_own="$(skips_of childs-own)"
unnoted=""
while IFS= read -r test; do
  [ -z "$test" ] && continue
  if ! echo "$notes" | grep -qF " $test: "; then
    unnoted+="  $test"$'\n'
  fi
done <<<"$skipped_by_ctest"
if [ -n "$limits" ]; then
  echo "Tests skipped at a limit of this machine or build:"
  echo "$limits"
fi
if [ -n "$childs_own" ]; then
  echo "Children's own tests, skipped here (their parents run them in child processes):"
  echo "$childs_own"
fi
if [ -n "$provided" ]; then
  echo "Tests skipped for want of what the README's install provides:"
  echo "$provided"
  status=1
fi
if [ -n "$undeclared" ]; then
  echo "Tests skipped without saying whose want it is (tests/support/TestSkip.h):"
  echo "$undeclared"
  status=1
fi
if [ -n "$unnoted" ]; then
  echo "Tests CTest skipped that left no note of why:"
  printf '%s' "$unnoted"
  status=1
fi
if [ -n "$(ls -A "$run_temp")" ]; then
  echo "Left in the run's temporary folder $run_temp:"
  find "$run_temp" -mindepth 1 -maxdepth 4 | sed "s|^$run_temp/||" | sort | head -n 200
  status=1
fi
exit "$status"
