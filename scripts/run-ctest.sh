#!/usr/bin/env bash
# Runs CTest with the given arguments and then looks for test programs that
# ended before their tests did: each leaves a mark (its program and tests)
# in VORN_TEST_ENDS while its tests run and takes it away at their end, so a
# program that a runtime ended early, even with 0, fails the run here.
#   bash scripts/run-ctest.sh --test-dir build --parallel 8 ...
set -uo pipefail
VORN_TEST_ENDS="$(mktemp -d "${TMPDIR:-/tmp}/vorn-ends-XXXXXX")"
export VORN_TEST_ENDS
ctest "$@"
status=$?
if [ -n "$(ls -A "$VORN_TEST_ENDS")" ]; then
  echo "Test programs that ended before their tests did:"
  cat "$VORN_TEST_ENDS"/*
  status=1
fi
rm -rf "$VORN_TEST_ENDS"
exit "$status"
