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
ctest "$@"
status=$?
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
if [ -n "$(ls -A "$run_temp")" ]; then
  echo "Left in the run's temporary folder $run_temp:"
  find "$run_temp" -mindepth 1 -maxdepth 4 | sed "s|^$run_temp/||" | sort | head -n 200
  status=1
fi
exit "$status"
