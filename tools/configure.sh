# Sourced by tools/install.sh and tools/test.sh: brings in the dependencies if needed and configures
# the Release build in build/ (BUILD_DIR may move it). Sets BUILD_DIR, BUNDLE and LV2_BUNDLE.
# Sourced with --for-tests (tools/test.sh), it brings in what the tests need too and configures the
# tree with them; without it (tools/install.sh), the tree builds the plug-in and the host check only.
for_tests="${1:-}"
bash "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh" ${for_tests:+"$for_tests"}

source "$(dirname "${BASH_SOURCE[0]}")/paths.sh"
BUILD_DIR="${BUILD_DIR:-build}"
BUNDLE="$BUILD_DIR/Parchwillow_artefacts/Release/VST3/Parchwillow.vst3"
LV2_BUNDLE="$BUILD_DIR/Parchwillow_artefacts/Release/LV2/Parchwillow.lv2"

tree_args=(-DPARCHWILLOW_BUILD_TESTS=OFF)
[ "$for_tests" = --for-tests ] && tree_args=(-DPARCHWILLOW_BUILD_TESTS=ON -DPARCHWILLOW_VST3_VALIDATOR="$VST3_VALIDATOR_DIR/validator")

echo "[configure] Release build in $BUILD_DIR" >&2
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${JUCE_CMAKE_ARGS[@]}" "${tree_args[@]}" >/dev/null
