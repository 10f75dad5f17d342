#!/usr/bin/env bash
# Installs what is missing, builds VornDesk and starts it, passing on its arguments
# (for example a card file to open).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF
exec "${VORN_BUILD_DIR:-build}/bin/vorndesk" "$@"
