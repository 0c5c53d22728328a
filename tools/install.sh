#!/usr/bin/env bash
# Builds Parchwillow (Release), installs Parchwillow.vst3 into the per-user VST3 folder ~/.vst3 and
# Parchwillow.lv2 into the per-user LV2 folder ~/.lv2, then loads each installed bundle as a host of
# its format does, prints what the host sees, opens the plug-in's window (under a virtual X display
# when there is no display) and writes its screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/configure.sh

cmake --build "$BUILD_DIR" --target Parchwillow_VST3 Parchwillow_LV2 parchwillow-hostcheck

install_bundle() {
    local bundle="$1" destination="$2"
    mkdir -p "$destination"
    rm -rf "$destination/$(basename "$bundle")"
    cp -R "$bundle" "$destination/"
    echo "Installed $destination/$(basename "$bundle")"
}
install_bundle "$BUNDLE" "$HOME/.vst3"
install_bundle "$LV2_BUNDLE" "$HOME/.lv2"

display=()
[ -n "${DISPLAY:-}" ] || display=(xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24")
for format in vst3 lv2; do
    echo
    "${display[@]}" "$BUILD_DIR/tools/host/parchwillow-hostcheck" "$HOME/.$format/Parchwillow.$format" \
                    "$BUILD_DIR/parchwillow-window-$format.png"
done
