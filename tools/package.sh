#!/usr/bin/env bash
# Builds Parchwillow (Release) and makes the release packages with CPack, in build/packages:
#   Parchwillow-<version>-linux-x86_64.tar.gz  and  parchwillow_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/configure.sh

cmake --build "$BUILD_DIR" --target Parchwillow_VST3 Parchwillow_LV2
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$BUILD_DIR/packages"
ls -l "$BUILD_DIR"/packages/*.tar.gz "$BUILD_DIR"/packages/*.deb
