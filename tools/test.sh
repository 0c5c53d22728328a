#!/usr/bin/env bash
# Builds everything (Release), and the state fuzzer (clang with sanitizers, in $BUILD_DIR/fuzz), then
# runs the whole test suite through CTest, under a virtual X display when there is no display already.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/configure.sh

echo "[test] state fuzzer build in $BUILD_DIR/fuzz" >&2
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD_DIR/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPARCHWILLOW_JUCE_DIR="$CACHE/juce-8.0.6" -DPARCHWILLOW_BUILD_TESTS=OFF -DPARCHWILLOW_BUILD_FUZZER=ON >/dev/null
cmake --build "$BUILD_DIR/fuzz" --target state_fuzzer

cmake --build "$BUILD_DIR"

run=(ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 900)
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "${run[@]}"
else
    "${run[@]}"
fi
