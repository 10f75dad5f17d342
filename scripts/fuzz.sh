#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan into build-fuzz/.
# With --smoke SECONDS, then runs every target that long on a starting corpus
# made by make_fuzz_seeds, and fails when any target finds a fault or has no
# seeds, or when its seeds cannot be made; each failure names the target, the
# input and shows the output.
set -euo pipefail
cd "$(dirname "$0")/.."
smoke=""
if [ "${1:-}" = "--smoke" ]; then
  smoke="${2:-5}"
fi
bash scripts/install-deps.sh
if ! command -v clang++ >/dev/null || [ ! -e "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]; then
  SUDO=""; if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends clang libclang-rt-14-dev
fi
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ "${LAUNCHER[@]}" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer" \
  -DVORN_FUZZ=ON -DVORN_BUILD_BENCH=OFF >/dev/null
# Every fuzz_<name> target; AUTOMOC's helper targets (fuzz_<name>_autogen…) are no fuzzers.
targets=$(cmake --build build-fuzz --target help | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\):.*/\1/p' | grep -v '_autogen')
extra=""
if [ -n "$smoke" ]; then extra="make_fuzz_seeds"; fi
# shellcheck disable=SC2086
cmake --build build-fuzz --parallel "${VORN_JOBS:-$(nproc)}" --target $targets $extra
[ -n "$smoke" ] || exit 0

export QT_QPA_PLATFORM=offscreen
seeds=build-fuzz/seeds
runs=build-fuzz/smoke
rm -rf "$seeds" "$runs"
mkdir -p "$runs"

# How a program ended, from its exit status.
ended() {
  if [ "$1" -gt 128 ]; then
    echo "was killed by SIG$(kill -l $(($1 - 128)) 2>/dev/null || echo $(($1 - 128)))"
  else
    echo "exited with status $1"
  fi
}

failed=()
count=0
for t in $targets; do
  name=${t#fuzz_}
  corpus="$runs/$name"
  mkdir -p "$corpus"
  count=$((count + 1))
  # The target's seeds are made by a run of the maker of their own, which
  # says before each step what it makes and from what: should a reader the
  # maker runs die (an abort, a sanitizer's report), the failure names the
  # target and the input, and the other targets still run. The maker's own
  # leaks at exit (Qt's statics) are no finding.
  status=0
  ASAN_OPTIONS=detect_leaks=0 build-fuzz/bin/make_fuzz_seeds "$seeds" "$name" >"$runs/$name.seeds.log" 2>&1 \
    || status=$?
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    step=$(sed -n 's/^make_fuzz_seeds: //p' "$runs/$name.seeds.log" | tail -n 1)
    echo "fuzz target $name: the seed maker $(ended "$status") while making its seeds${step:+, at: $step}"
    echo "its output ($runs/$name.seeds.log):"
    tail -n 60 "$runs/$name.seeds.log"
    continue
  fi
  # A few seconds from nothing reach no reader past its first checks: a
  # target without seeds would pass whatever its reader does.
  if [ -z "$(ls -A "$seeds/$name" 2>/dev/null)" ]; then
    failed+=("$name")
    echo "fuzz target $name has no seeds (make_fuzz_seeds writes none for it)"
    continue
  fi
  cp "$seeds/$name"/* "$corpus"/
  status=0
  "build-fuzz/bin/$t" -max_total_time="$smoke" -timeout=60 -rss_limit_mb=4096 \
    -artifact_prefix="$runs/$name-" "$corpus" >"$runs/$name.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    # The input it failed on: one of its seeds as made, or one it made from them.
    input=""
    # (A slow input it kept on the way is no failure.)
    for artifact in "$runs/$name-"{crash,leak,timeout,oom}-*; do
      [ -f "$artifact" ] || continue
      input="an input it made from its seeds, kept as $artifact"
      for seed in "$seeds/$name"/*; do
        if cmp -s "$seed" "$artifact"; then
          input="its seed $(basename "$seed") ($seed)"
          break
        fi
      done
      break
    done
    echo "fuzz target $name found a fault on ${input:-an input it did not keep} (it $(ended "$status"));" \
      "the end of its log ($runs/$name.log):"
    tail -n 60 "$runs/$name.log"
  fi
done
if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzz smoke run: ${#failed[@]} of $count targets found a fault or had no seeds: ${failed[*]}"
  exit 1
fi
echo "fuzz smoke run: every one of the $count targets ran ${smoke} s clean"
