#!/usr/bin/env bash
# Builds Parchwillow (Release), installs Parchwillow.vst3 into the per-user VST3 folder ~/.vst3, then
# loads the installed bundle as a VST3 host does, prints what the host sees, opens the plug-in's
# window (under a virtual X display when there is no display) and writes its screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/configure.sh

cmake --build "$BUILD_DIR" --target Parchwillow_VST3 parchwillow-hostcheck

destination="$HOME/.vst3"
mkdir -p "$destination"
rm -rf "$destination/Parchwillow.vst3"
cp -R "$BUNDLE" "$destination/"
echo "Installed $destination/Parchwillow.vst3"

check=("$BUILD_DIR/tools/host/parchwillow-hostcheck" "$destination/Parchwillow.vst3" "$BUILD_DIR/parchwillow-window.png")
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" "${check[@]}"
else
    "${check[@]}"
fi
