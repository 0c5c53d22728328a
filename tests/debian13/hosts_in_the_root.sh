#!/usr/bin/env bash
# Debian 13's hosts on the bundles this build made, as a user of the release packages on Debian 13
# runs them: in the Debian 13 root of hosts_root.sh (made once per machine), with this build's
# bundle and the host test's files copied in, and the test run as the root's user in the C locale.
#   qtractor lv2|vst3 FOLDER STAND_IN   Qtractor 1.5.4's GUI on a virtual display with a window
#                                  manager (tests/qtractor), on the bundle of that format in FOLDER:
#                                  every edit on an idle track marks the session modified, every time
#                                  (Qtractor 1.5 counts a change to the parameter it changed last as
#                                  part of that change, unlike 0.9.31; its VST3 host has no setDirty)
#   ardour vst3|lv2 BUNDLE         Ardour 8's headless session tool (tests/ardour): the notes and the
#                                  parameters kept through saves and fresh processes
# Usage: hosts_in_the_root.sh <source tree> qtractor|ardour <arguments>
#        (as root, or a user who may sudo)
set -euo pipefail
[ "$(id -u)" -eq 0 ] || exec sudo -n --preserve-env=PARCHWILLOW_CACHE,HOME "$0" "$@"
source_tree="$(cd "$1" && pwd)"
host="$2"
shift 2

fail() { echo "FAULT: $*" >&2; exit 1; }
root="$("$source_tree/tests/debian13/hosts_root.sh" "$source_tree")" || fail "no Debian 13 root for the hosts"
in_root="$source_tree/tests/debian13/in_the_root.sh"
echo "[debian13] in $root:" "$("$in_root" "$root" root "dpkg-query -W -f='\${Package} \${Version}  ' qtractor ardour")"

# The test's files, and what it runs on, under the root's user's home: a folder for each test, made
# afresh.
tests="/home/musician/host-tests-$host-$1"
rm -rf "$root$tests" && mkdir -p "$root$tests/tests" "$root$tests/tools" "$root$tests/files"
cp -r "$source_tree/tests/qtractor" "$source_tree/tests/ardour" "$source_tree/tests/support" "$root$tests/tests/"
cp "$source_tree/tools/with-window-manager.sh" "$root$tests/tools/"
case "$host" in
  qtractor)
    [ $# -eq 3 ] || fail "usage: $0 SOURCE qtractor lv2|vst3 FOLDER STAND_IN"
    cp -r "$2/Parchwillow.$1" "$root$tests/files/"
    cp "$3" "$root$tests/files/alsa_seq_stand_in.so"
    command="xvfb-run --auto-servernum --server-args='-screen 0 1280x1024x24 -ardelay 60000' \
             tools/with-window-manager.sh python3 tests/qtractor/idle_track_keeps_edits.py \
             $1 $tests/files $tests/files/alsa_seq_stand_in.so $tests/qtractor-work" ;;
  ardour)
    [ $# -eq 2 ] || fail "usage: $0 SOURCE ardour vst3|lv2 BUNDLE"
    cp -a "$2" "$root$tests/files/"
    command="python3 tests/ardour/session_round_trip.py $1 $tests/files/$(basename "$2") \
             $tests/ardour-$1-work /usr/bin/ardour8-lua" ;;
  *) fail "unknown host test: $host" ;;
esac
chroot "$root" chown -R musician:musician "$tests"

"$in_root" "$root" musician "cd $tests && LANG=C LC_ALL=C $command" || fail "$host $* in the Debian 13 root"
echo "[debian13] $host passed"
