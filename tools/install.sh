#!/usr/bin/env bash
# Builds Parchwillow (Release), installs Parchwillow.vst3 into the per-user VST3 folder ~/.vst3, then
# loads the installed bundle as a VST3 host does and prints what the host sees.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/configure.sh

cmake --build "$BUILD_DIR" --target Parchwillow_VST3 parchwillow-hostcheck

destination="$HOME/.vst3"
mkdir -p "$destination"
rm -rf "$destination/Parchwillow.vst3"
cp -R "$BUNDLE" "$destination/"
echo "Installed $destination/Parchwillow.vst3"

"$BUILD_DIR/tools/host/parchwillow-hostcheck" "$destination/Parchwillow.vst3"
