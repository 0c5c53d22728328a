#!/usr/bin/env bash
# Runs a command on the current X display with a window manager (openbox) beside it, as on a desktop.
# Plug-in windows behave differently under one: it gives the X focus to the host's window when the
# user clicks, and the plug-in's keys must survive that.
set -euo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
"$@"
