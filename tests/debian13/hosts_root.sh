#!/usr/bin/env bash
# The Debian 13 root that Debian 13's hosts run in for the suite, made once per machine under the
# bootstrap's cache and made again when its package list below changes: a minimal root
# (make_a_root.sh), and the hosts, JACK, a virtual display, a window manager, xdotool and xclip installed
# there from Debian 13. Prints the root's path. Mounts happen only inside private mount namespaces
# (tests/debian13/in_the_root.sh).
# MusE and jalv are there for checks by hand in the root (docs/development.md says how).
# Usage: hosts_root.sh <source tree>   (as root, or a user who may sudo)
set -euo pipefail
[ "$(id -u)" -eq 0 ] || exec sudo -n --preserve-env=PARCHWILLOW_CACHE,HOME "$0" "$@"
source_tree="$(cd "$1" && pwd)"
fail() { echo "FAULT: $*" >&2; exit 1; }
source "$source_tree/tools/paths.sh"

packages="ardour qtractor muse jalv jackd2 jack-example-tools xvfb xauth openbox xdotool xclip x11-utils x11-apps python3"
folder="$CACHE/debian13-hosts"
root="$folder/root"
mkdir -p "$folder"

# One maker at a time; a test that finds the root made and its list unchanged takes it as it is.
exec 9> "$folder/lock"
flock 9
if [ -f "$root/etc/os-release" ] && [ "$(cat "$folder/packages" 2>/dev/null)" = "$packages" ]; then
    echo "$root"
    exit 0
fi

rm -f "$folder/packages"
start=$SECONDS
"$source_tree/tests/debian13/make_a_root.sh" "$source_tree" "$root"
"$source_tree/tests/debian13/in_the_root.sh" "$root" root \
    "DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $packages && apt-get clean" \
    > "$folder/packages.log" 2>&1 || { tail -20 "$folder/packages.log" >&2; fail "installing the hosts in the root"; }
echo "$packages" > "$folder/packages"
echo "[debian13] hosts' root made in $((SECONDS - start)) s:" \
     "$("$source_tree/tests/debian13/in_the_root.sh" "$root" root "dpkg-query -W -f='\${Package} \${Version}  ' ardour qtractor muse jalv")" >&2
echo "$root"
