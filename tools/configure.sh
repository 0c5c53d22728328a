# Sourced by tools/install.sh and tools/test.sh: brings in the dependencies if needed and configures
# the Release build in build/ (BUILD_DIR may move it). Sets BUILD_DIR and BUNDLE.
bash "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"

CACHE="${PARCHWILLOW_CACHE:-$HOME/.cache/parchwillow}"
BUILD_DIR="${BUILD_DIR:-build}"
BUNDLE="$BUILD_DIR/Parchwillow_artefacts/Release/VST3/Parchwillow.vst3"

echo "[configure] Release build in $BUILD_DIR" >&2
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DPARCHWILLOW_JUCE_DIR="$CACHE/juce-8.0.6" \
      -DPARCHWILLOW_VST3_VALIDATOR="$CACHE/vst3-validator/validator" \
      -DPARCHWILLOW_STATE_FUZZER="$(realpath -m "$BUILD_DIR/fuzz/tests/fuzz/state_fuzzer")" >/dev/null
