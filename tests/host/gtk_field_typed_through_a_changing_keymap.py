#!/usr/bin/python3
"""The desktop's anchor for LoadedPlugin.KeysTypedThroughAChangingKeymapArriveWhole: a GTK 3 text
view typed into by xdotool with the same text (characters the US layout lacks, each bound to a spare
key for the moment of its press), round after round, under whatever load the test runs under.
Prints how many rounds arrived whole. Run it beside the test on the same display, e.g. with a busy
loop sharing its core:

    taskset -c 5 sh -c 'while :; do :; done' &
    xvfb-run -a tools/with-window-manager.sh taskset -c 5 tests/host/gtk_field_typed_through_a_changing_keymap.py 200
    PARCHWILLOW_KEYMAP_ROUNDS=200 xvfb-run -a tools/with-window-manager.sh taskset -c 5 \\
        build/tests/host_tests --gtest_filter=LoadedPlugin.KeysTypedThroughAChangingKeymapArriveWhole
"""
import subprocess
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

TEXT = "жук ✓ שלום مرحبا 你好 αβγ "   # the test's text


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    window = Gtk.Window()
    view = Gtk.TextView()
    window.add(view)
    window.set_default_size(500, 400)
    window.move(0, 0)
    window.show_all()
    buffer = view.get_buffer()
    state = {"round": 0, "typing": None, "before": "", "whole": 0}

    def text():
        return buffer.get_text(buffer.get_start_iter(), buffer.get_end_iter(), True)

    def step():
        if state["typing"] is None:
            state["before"] = text()
            state["typing"] = subprocess.Popen(["env", "LC_ALL=C.UTF-8", "xdotool", "type", TEXT])
            return True
        if state["typing"].poll() is None:
            return True
        state["typing"] = None
        arrived = text()[len(state["before"]):]
        if arrived == TEXT:
            state["whole"] += 1
        else:
            print(f"round {state['round']}: {arrived!r} arrived", flush=True)
        state["round"] += 1
        if state["round"] < rounds:
            return True
        print(f"[ gtk      ] {state['whole']} of {rounds} rounds arrived whole", flush=True)
        Gtk.main_quit()
        return False

    def start():
        subprocess.run(["xdotool", "mousemove", "100", "100", "click", "1"], check=True)
        GLib.timeout_add(20, step)
        return False

    GLib.timeout_add(1500, start)
    Gtk.main()


if __name__ == "__main__":
    main()
