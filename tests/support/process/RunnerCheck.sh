# What the checks of the suite's runner share, sourced by them: the runner
# must fail a run whose every test CTest called passed, and name under its
# heading what failed it.
#   failed_run_names <status> <output> <heading>
# Sets `named` to the lines named under the heading, and fail=1, saying why,
# where CTest did not call every test passed or the run did not fail.
failed_run_names() {
  local status="$1" out="$2" heading="$3"
  if ! echo "$out" | grep -q '100% tests passed'; then
    echo "FAILED: CTest itself should have called both programs passed"
    fail=1
  fi
  if [ "$status" -eq 0 ]; then
    echo "FAILED: the run passed, though it should have failed: $heading"
    fail=1
  fi
  named="$(echo "$out" | sed -n "/^$heading:\$/,/^[^/]/p" | grep "^/")"
}

# A check that cannot be made here: noted as a limit of the machine for the
# outer run's list of skips (see scripts/run-ctest.sh), then CTest's skip.
#   skip_at_limit <CTest's name of the check> <reason>
skip_at_limit() {
  echo "SKIPPED: $2"
  if [ -n "${VORN_TEST_SKIPS:-}" ]; then
    printf 'limit\t%s %s: %s\n' "$(basename "$0")" "$1" "$2" >>"$VORN_TEST_SKIPS/$(basename "$0")-$$"
  fi
  exit 77
}

# The lines the run's output lists under a heading (each indented by two).
#   listed <output> <heading>
listed() {
  echo "$1" | awk -v heading="$2:" '$0 == heading { on = 1; next } on && /^  / { print substr($0, 3); next } { on = 0 }'
}
