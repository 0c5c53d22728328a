#!/usr/bin/env bash
# An IBus input method server on the current X display, offering XIM, with one engine chosen (the
# first argument: libpinyin, the default, hangul or anthy), as a user of that language runs it. Run
# inside dbus-run-session. Prints "ready" and the process group that ibus-daemon makes for itself and its
# servers (the test ends it) once the server is registered on the display.
set -euo pipefail
source "$(dirname "$0")/xim-server-lifetime.sh"
engine="${1:-libpinyin}"

# The engines read their settings through GSettings: a file of the server's own, in which the Korean
# engine starts in its Hangul mode and the Japanese one in hiragana (as their users set them) instead
# of typing Latin letters.
settings="$(mktemp -d)"
trap 'rm -rf "$settings"' EXIT
mkdir -p "$settings/glib-2.0/settings"
printf '[org/freedesktop/ibus/engine/hangul]\ninitial-input-mode=%s\n\n[org/freedesktop/ibus/engine/anthy/common]\ninput-mode=0\n' \
       "'hangul'" >"$settings/glib-2.0/settings/keyfile"
# IBus keeps the list of engines it found in a cache of its own: a fresh one, so that an engine
# installed or mended since an earlier run is seen.
export GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME="$settings" XDG_CACHE_HOME="$settings/cache"

# Debian's engines written in Python (Anthy's) run the python3 they find first, which must be
# Debian's own, with its GObject bindings, not one that a developer's environment puts before it.
export PATH="/usr/bin:/bin:$PATH"

ibus-daemon --xim --panel=disable --config=/usr/libexec/ibus-memconf --replace &
daemon=$!

# "ibus engine NAME" ends with a failure status even when it has set the engine: ask it back instead.
for _ in $(seq 100); do
    ibus engine "$engine" >/dev/null 2>&1 || true
    [ "$(ibus engine 2>/dev/null)" = "$engine" ] && break
    sleep 0.1
done
[ "$(ibus engine)" = "$engine" ] || { echo "ibus has no engine $engine" >&2; exit 1; }

await_xim_registration ibus

# A test that has ended the XIM server (ibus-x11) starts it again with SIGUSR1, as a user restarts it.
trap '/usr/libexec/ibus-x11 &' USR1

ready_until_the_test_ends "$daemon"
