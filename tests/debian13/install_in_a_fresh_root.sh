#!/usr/bin/env bash
# The install command as a new user runs it on a fresh Debian 13: a minimal Debian 13 root made with
# debootstrap from this machine's own Debian mirror, a user in it who may sudo, the checkout copied in
# (no build tree, no cache), and `tools/install.sh` run as that user in the C locale. It passes when
# the command ends well: its packages installed with Debian 13's names, the plug-in built with
# Debian 13's compiler, both bundles installed, loaded by the host check and their windows captured.
# /proc, /dev and /sys are mounted only inside a private mount namespace, so nothing stays mounted.
# The root is made in <work folder>/root and removed when the test ends.
# Usage: install_in_a_fresh_root.sh <source tree> <work folder>   (as root, or a user who may sudo)
set -euo pipefail
source_tree="$(cd "$1" && pwd)"
work="$2"

[ "$(id -u)" -eq 0 ] || exec sudo -n "$0" "$@"

fail() { echo "FAULT: $*" >&2; exit 1; }

root="$work/root"
trap 'rm -rf "$root"' EXIT
start=$SECONDS
"$(dirname "$0")/make_a_root.sh" "$source_tree" "$root"
echo "[debian13] root made in $((SECONDS - start)) s"

echo "musician ALL=(ALL) NOPASSWD:ALL" > "$root/etc/sudoers.d/musician"
chmod 440 "$root/etc/sudoers.d/musician"
rsync -a --exclude /build --exclude /.git "$source_tree/" "$root/home/musician/parchwillow/"
chroot "$root" chown -R musician:musician /home/musician/parchwillow

start=$SECONDS
"$(dirname "$0")/in_the_root.sh" "$root" musician "cd parchwillow && LANG=C LC_ALL=C tools/install.sh" \
    > "$work/install.log" 2>&1 || { tail -40 "$work/install.log"; fail "tools/install.sh in the Debian 13 root"; }
echo "[debian13] tools/install.sh as a new user: $((SECONDS - start)) s, $(grep -c '^Setting up' "$work/install.log") packages set up"

home="$root/home/musician"
for format in vst3 lv2; do
    find "$home/.$format/Parchwillow.$format" -name '*Parchwillow.so' | grep -q . || fail "no $format bundle was installed"
    [ -s "$home/parchwillow/build/parchwillow-window-$format.png" ] || fail "no screenshot of the $format window"
done
[ "$(grep -c 'MIDI in: no, MIDI out: no' "$work/install.log")" = 2 ] || fail "the host check did not load both bundles"
grep -E '^\[bootstrap\] found' "$work/install.log"
echo "[debian13] passed"
