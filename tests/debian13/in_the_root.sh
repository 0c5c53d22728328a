#!/usr/bin/env bash
# Runs a shell command in a Debian root made by install_in_a_fresh_root.sh, as one of its users,
# with /proc, /dev and /sys mounted inside a private mount namespace: nothing stays mounted when the
# command ends or is killed. The root is first bound onto itself, so that it is a mount point (as /
# is on a real machine: tools in it that make private namespaces of their own need that).
# Usage: in_the_root.sh <root> <user> <command>   (as root, or a user who may sudo)
set -euo pipefail
[ "$(id -u)" -eq 0 ] || exec sudo -n "$0" "$@"
root="$(cd "$1" && pwd)"

exec unshare --mount --propagation private bash -c '
    root="$1"
    mount --bind "$root" "$root" && mount -t proc proc "$root/proc" &&
        mount --rbind /dev "$root/dev" && mount --rbind /sys "$root/sys" || exit 1
    if [ "$2" = root ]; then exec chroot "$root" bash -c "$3"; fi
    exec chroot "$root" su - "$2" -c "$3"' _ "$root" "$2" "$3"
