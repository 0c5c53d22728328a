#!/usr/bin/env bash
# Builds everything (Release) and runs the whole test suite through CTest, under a virtual X display
# when there is no display already.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/configure.sh

cmake --build "$BUILD_DIR"

run=(ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 900)
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "${run[@]}"
else
    "${run[@]}"
fi
