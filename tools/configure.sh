# Sourced by tools/install.sh and tools/test.sh: brings in the dependencies if needed and configures
# the Release build in build/ (BUILD_DIR may move it). Sets BUILD_DIR, BUNDLE and LV2_BUNDLE.
bash "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"

source "$(dirname "${BASH_SOURCE[0]}")/paths.sh"
BUILD_DIR="${BUILD_DIR:-build}"
BUNDLE="$BUILD_DIR/Parchwillow_artefacts/Release/VST3/Parchwillow.vst3"
LV2_BUNDLE="$BUILD_DIR/Parchwillow_artefacts/Release/LV2/Parchwillow.lv2"

echo "[configure] Release build in $BUILD_DIR" >&2
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      "${JUCE_CMAKE_ARGS[@]}" -DPARCHWILLOW_VST3_VALIDATOR="$VST3_VALIDATOR_DIR/validator" >/dev/null
