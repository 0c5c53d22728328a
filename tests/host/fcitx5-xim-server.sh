#!/usr/bin/env bash
# Fcitx 5 on the current X display, offering XIM, with its pinyin engine active from the start (as a
# Chinese user sets it), and nothing else that talks to the session. Run inside dbus-run-session.
# Prints "ready" and the process group of the server (the test ends it) once it is registered on the
# display. With "on-the-spot" after the engine, the server reports the text being composed to the
# client (Fcitx's "Use On The Spot Style"), as IBus does; by default it draws it in its own window.
# FCITX_VERBOSE sets its logging rule (fcitx5 --verbose), to watch its side of a test.
set -euo pipefail
source "$(dirname "$0")/xim-server-lifetime.sh"

settings="$(mktemp -d)"
trap 'rm -rf "$settings"' EXIT
mkdir -p "$settings/fcitx5"
cat >"$settings/fcitx5/profile" <<'PROFILE'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
PROFILE
printf '[Behavior]\nActiveByDefault=True\n' >"$settings/fcitx5/config"
mkdir -p "$settings/fcitx5/conf"
[ "${2:-}" = on-the-spot ] && printf 'UseOnTheSpot=True\n' >"$settings/fcitx5/conf/xim.conf"
export XDG_CONFIG_HOME="$settings" XDG_DATA_HOME="$settings/data" XDG_CACHE_HOME="$settings/cache"

# Only the X frontends and the engine: no Wayland, tray or other front ends.
start_server() {
    fcitx5 --replace --verbose="${FCITX_VERBOSE:-default=3}" \
           --disable=wayland,waylandim,notificationitem,kimpanel,dbusfrontend,fcitx4frontend,ibusfrontend,clipboard &
    daemon=$!
}
start_server
# A test that has ended the server starts it again with SIGUSR1, as a user restarts it.
trap start_server USR1

await_xim_registration fcitx

ready_until_the_test_ends "$(ps -o pgid= -p "$daemon" | tr -d ' ')"
