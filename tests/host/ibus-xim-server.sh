#!/usr/bin/env bash
# An IBus input method server on the current X display, offering XIM, with its pinyin engine chosen,
# as a Chinese-writing user runs it. Run inside dbus-run-session. Prints "ready" and the process group
# that ibus-daemon makes for itself and its servers (the test ends it) once the server is registered
# on the display.
set -euo pipefail

ibus-daemon --xim --panel=disable --config=/usr/libexec/ibus-memconf --replace &
daemon=$!

# "ibus engine NAME" ends with a failure status even when it has set the engine: ask it back instead.
for _ in $(seq 100); do
    ibus engine libpinyin >/dev/null 2>&1 || true
    [ "$(ibus engine 2>/dev/null)" = libpinyin ] && break
    sleep 0.1
done
[ "$(ibus engine)" = libpinyin ] || { echo "ibus has no pinyin engine" >&2; exit 1; }

for _ in $(seq 100); do xprop -root XIM_SERVERS 2>/dev/null | grep -q "@server=ibus" && break; sleep 0.1; done
xprop -root XIM_SERVERS | grep -q "@server=ibus" || { echo "ibus offers no XIM server on $DISPLAY" >&2; exit 1; }

echo "ready $daemon"
wait "$daemon"
