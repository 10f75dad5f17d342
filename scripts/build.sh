#!/usr/bin/env bash
# Configures and builds VornDesk (Release) into build/. Usage: scripts/build.sh [extra cmake args]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${VORN_BUILD_DIR:-build}"
# A CI build fails on any compiler warning; elsewhere a warning is printed
# and the build goes on.
WERROR=OFF
if [ "${CI:-}" = true ]; then WERROR=ON; fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORN_WARNINGS_AS_ERRORS="$WERROR" "$@" >/dev/null
cmake --build "$BUILD_DIR" --parallel "${VORN_JOBS:-$(nproc)}"
