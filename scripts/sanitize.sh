#!/usr/bin/env bash
# Builds the whole test suite with GCC, AddressSanitizer and UndefinedBehaviorSanitizer
# (RelWithDebInfo) into build-asan/ and runs it; the first finding stops the process that made it, and
# scripts/run-ctest.sh gathers every process's reports (log_path) and fails the run on any.
# Extra arguments go to ctest (for example -R Mail); VORN_JOBS limits the build and the test runs alike.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# UBSan's reports go where log_path says only once its own runtime is told
# (see the file).
mkdir -p build-asan
gcc -O2 -fPIC -c scripts/sanitize-ubsan-path.c -o build-asan/sanitize-ubsan-path.o
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$PWD/build-asan/sanitize-ubsan-path.o" \
  -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=OFF "${LAUNCHER[@]}" >/dev/null
cmake --build build-asan --parallel "${VORN_JOBS:-$(nproc)}"

export QT_QPA_PLATFORM=offscreen
# Some tests make a picture too large on purpose: the allocator reports that
# as a failed allocation, which is what they check.
# GCC 12's runtime guesses where a loaded library's thread-local block lies
# from the 16 bytes before it, as C libraries before 2.25 laid them out; a
# block that lands 16 bytes past a page boundary (by chance, about one in a
# hundred) is misread, and the leak check dies scanning it ("Tracer caught
# signal 11"): Qt's plugins have such blocks. The guess is turned off; the
# leak check then does not look into those blocks, which can only make it
# report more. tests/support/process/LeakCheckTlsProbe.cpp places such a block.
export ASAN_OPTIONS="halt_on_error=1:allocator_may_return_null=1:detect_leaks=1:intercept_tls_get_addr=0"
# Leaks count, except what a library keeps until the process ends and the
# program cannot free (each named with its reason in the file).
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitize-lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
source scripts/sound-server.sh
sound_server_start
trap sound_server_stop EXIT
bash scripts/run-ctest.sh --test-dir build-asan --output-on-failure --parallel "${VORN_JOBS:-$(nproc)}" --timeout 900 "$@"
