# Sourced by the input method server scripts beside it, which start a server ($daemon) for one test.

# Waits until the server is registered on the display as the XIM server of this name (ibus, fcitx).
await_xim_registration() {
    for _ in $(seq 100); do xprop -root XIM_SERVERS 2>/dev/null | grep -q "@server=$1" && break; sleep 0.1; done
    xprop -root XIM_SERVERS | grep -q "@server=$1" || { echo "$1 offers no XIM server on $DISPLAY" >&2; exit 1; }
}

# Prints "ready" and the process group for the test to end, then stays until the test ends it (the
# server may be ended and started again meanwhile), or until the test process is gone without ending
# it (a crash): then the server goes too, and nothing is left holding the test's output open.
ready_until_the_test_ends() {
    echo "ready $1"
    local test_process
    test_process=$(ps -o ppid= -p "$PPID" | tr -d ' ')   # the parent of dbus-run-session
    while kill -0 "$test_process" 2>/dev/null; do
        sleep 1 &
        wait $! || true   # also returns for each signal trapped
    done
    kill "$daemon" 2>/dev/null || true
}
