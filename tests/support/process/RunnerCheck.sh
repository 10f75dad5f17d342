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
