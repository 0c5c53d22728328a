#!/usr/bin/env bash
# A minimal Debian 13 root made with debootstrap from this machine's own Debian mirror (found as the
# bootstrap finds it), with a user in it (musician) and the machine's name in its hosts file: what
# the install test and the hosts' root start from. Any earlier folder of that name goes first; the
# log is written beside it.
# Usage: make_a_root.sh <source tree> <root folder>   (as root)
set -euo pipefail
source_tree="$(cd "$1" && pwd)"
root="$2"
fail() { echo "FAULT: $*" >&2; exit 1; }
source "$source_tree/tools/system-mirror.sh"
read -r mirror keyring < <(system_mirror)

rm -rf "$root" && mkdir -p "$(dirname "$root")"
debootstrap --variant=minbase --keyring="$keyring" --include=sudo,ca-certificates trixie "$root" "$mirror" \
    > "$root.debootstrap.log" 2>&1 || { tail -20 "$root.debootstrap.log" >&2; fail "debootstrap of Debian 13"; }
grep -q '^VERSION_ID="13"' "$root/etc/os-release" || fail "the root is not Debian 13"
chroot "$root" useradd -m -s /bin/bash musician
echo "127.0.1.1 $(hostname)" >> "$root/etc/hosts"
