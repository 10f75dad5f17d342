#!/usr/bin/env bash
# Installs what is missing, builds VornDesk with its tests and benchmarks, and
# runs every test through CTest without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DVORN_BUILD_TESTS=ON -DVORN_BUILD_BENCH=ON
export QT_QPA_PLATFORM=offscreen
# Voice playback is tested through a real sound server: a private one for this run.
source scripts/sound-server.sh
sound_server_start
trap sound_server_stop EXIT
bash scripts/run-ctest.sh --test-dir "${VORN_BUILD_DIR:-build}" --output-on-failure --parallel "$(nproc)" --timeout 300
