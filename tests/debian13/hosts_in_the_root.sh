#!/usr/bin/env bash
# Debian 13's hosts on the bundles this build made, as a user of the release packages on Debian 13
# runs them: in the Debian 13 root that install_in_a_fresh_root.sh left, with the hosts' packages
# installed there from Debian 13, this build's LV2 bundle and the host tests' files copied in, and the
# test run as the root's user on a virtual X display of its own, with a window manager, in the C
# locale. Today: Qtractor 1.5.4, whose every edit must mark the session modified (it counts a change
# to the parameter it changed last as part of that change, unlike Qtractor 0.9.31).
# Usage: hosts_in_the_root.sh <source tree> <work folder> <LV2 bundle folder> <ALSA sequencer stand-in>
set -euo pipefail
source_tree="$(cd "$1" && pwd)"
work="$(cd "$2" && pwd)"
lv2_folder="$(cd "$3" && pwd)"
stand_in="$(realpath "$4")"

[ "$(id -u)" -eq 0 ] || exec sudo -n "$0" "$@"

fail() { echo "FAULT: $*" >&2; exit 1; }
root="$work/root"
[ -f "$root/etc/os-release" ] || fail "no Debian 13 root in $work (made by install_in_a_fresh_root.sh)"
in_root="$source_tree/tests/debian13/in_the_root.sh"

# What the tests drive and read the screen with; the root has Xvfb and xauth from the install command.
start=$SECONDS
"$in_root" "$root" root "DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    qtractor jackd2 jack-example-tools xdotool openbox x11-utils x11-apps python3" \
    > "$work/hosts-packages.log" 2>&1 || { tail -20 "$work/hosts-packages.log"; fail "installing the hosts in the root"; }
echo "[debian13] hosts installed in $((SECONDS - start)) s: $("$in_root" "$root" root "dpkg-query -W -f='\${Version}' qtractor") of Qtractor"

tests="$root/home/musician/host-tests"
rm -rf "$tests" && mkdir -p "$tests/tests" "$tests/tools" "$tests/lv2"
cp -r "$source_tree/tests/qtractor" "$source_tree/tests/support" "$tests/tests/"
cp "$source_tree/tools/with-window-manager.sh" "$tests/tools/"
cp -r "$lv2_folder/Parchwillow.lv2" "$tests/lv2/"
cp "$stand_in" "$tests/alsa_seq_stand_in.so"
chroot "$root" chown -R musician:musician /home/musician/host-tests

"$in_root" "$root" musician "cd host-tests && LANG=C LC_ALL=C xvfb-run --auto-servernum \
    --server-args='-screen 0 1280x1024x24 -ardelay 60000' tools/with-window-manager.sh \
    python3 tests/qtractor/idle_track_keeps_edits.py \$HOME/host-tests/lv2 \$HOME/host-tests/alsa_seq_stand_in.so \
    \$HOME/host-tests/qtractor-work" || fail "Qtractor in the Debian 13 root"
echo "[debian13] Qtractor passed"
