#!/usr/bin/env bash
# Removes the Debian 13 root that install_in_a_fresh_root.sh left in the work folder, once its tests
# have run. Nothing is mounted in it outside the tests' private mount namespaces.
# Usage: remove_the_root.sh <work folder>   (as root, or a user who may sudo)
set -euo pipefail
[ "$(id -u)" -eq 0 ] || exec sudo -n "$0" "$@"
rm -rf "$1/root"
