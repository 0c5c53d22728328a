#!/usr/bin/env python3
"""Key to pixel, from outside the processes, the plug-in's window beside a GTK 3 text view.

For each note size and caret place (the start, the middle, the end of the note), this starts an X
server of its own (Xvfb), the plug-in's window in a host (notes_window: the built VST3 bundle through
JUCE's VST3 hosting) and a GtkTextView holding the same note (gtk_anchor.py), both at once, the caret
of each at the same character; then the watcher presses "x" and BackSpace in each window in turn and
times each press to the first changed pixel. The windows' processes run on one core, the X server
and the watcher on another. Prints a Markdown table of medians.

Xvfb reports no refresh rate, so JUCE ticks its repaints at 100 Hz there; --refresh-hz gives the
server a mode of that rate first (as a desktop's display reports 60 Hz).

    run.py BUNDLE NOTES_WINDOW WATCHER [--trials N] [--sizes BYTES,...] [--json FILE] [--refresh-hz HZ]"""
import argparse
import json
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def note_of_size(size):
    """Lines of about twelve words, from a vocabulary of 2,000 drawn with Zipf's law, as prose."""
    rng = random.Random(54)
    vocabulary = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(2 + rng.randrange(8)))
                  for _ in range(2000)]
    weights = [1.0 / rank for rank in range(1, len(vocabulary) + 1)]
    words = rng.choices(vocabulary, weights, k=size // 4 + 12)
    out, length = [], 0
    for i, word in enumerate(words):
        piece = word + ("\n" if i % 12 == 11 else " ")
        out.append(piece)
        length += len(piece)
        if length >= size:
            break
    return "".join(out)[:size]


def free_display():
    for number in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise RuntimeError("no free X display number")


def read_line(process, prefix, timeout=120):
    """The first line the process prints that starts with `prefix`."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        line = process.stdout.readline()
        if not line:
            raise RuntimeError(f"the process ended before printing {prefix!r}")
        if line.startswith(prefix):
            return line.strip()
    raise RuntimeError(f"no {prefix!r} within {timeout} s")


def geometry(env, window):
    """The window's top left corner on the screen."""
    info = subprocess.run(["xwininfo", "-id", window], env=env, capture_output=True, text=True, check=True).stdout
    return int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info)[1]), int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)[1])


def xdotool(env, *arguments):
    return subprocess.run(["xdotool", *arguments], env=env, capture_output=True, text=True, check=True).stdout.strip()


def measure_case(args, env, folder, size, caret, apps_core, watcher_core):
    note = note_of_size(size)
    whole = os.path.join(folder, "note.txt")
    with open(whole, "w", encoding="utf-8", newline="") as f:
        f.write(note)

    # In the middle: the window opens on the note's first half with the caret at its end, then the
    # whole note is restored over it, which leaves the caret where it was.
    half = note.rfind("\n", 0, len(note) // 2) + 1
    first_half = os.path.join(folder, "first-half.txt")
    with open(first_half, "w", encoding="utf-8", newline="") as f:
        f.write(note[:half])
    caret_character = {"start": 0, "middle": half, "end": len(note)}[caret]

    pin = ["taskset", "-c", str(apps_core)]
    plugin = subprocess.Popen(pin + [args.notes_window, args.bundle, first_half if caret == "middle" else whole],
                              env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    anchor = None
    try:
        plugin_window = read_line(plugin, "window ").split()[1]
        xdotool(env, "mousemove", "--window", plugin_window, "250", "150", "click", "1")
        time.sleep(0.5)
        xdotool(env, "key", "ctrl+Home" if caret == "start" else "ctrl+End")
        time.sleep(0.5)
        if caret == "middle":
            plugin.stdin.write(f"note {whole}\n")
            plugin.stdin.flush()
            read_line(plugin, "restored")
            time.sleep(1.0)
        plugin_focus = xdotool(env, "getwindowfocus")

        # Debian's own Python, the one its python3-gi is for (another may come first on the PATH).
        anchor = subprocess.Popen(pin + ["/usr/bin/python3", os.path.join(HERE, "gtk_anchor.py"), whole, str(caret_character)],
                                  env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        anchor_window = read_line(anchor, "window ").split()[1]
        time.sleep(1.0)

        px, py = geometry(env, plugin_window)
        gx, gy = geometry(env, anchor_window)
        # The text areas, clear of the scroll bars: the notes box at (10, 10) of the plug-in's window,
        # 480 x 345; the text view fills the anchor's 500 x 400.
        watched = subprocess.run(["taskset", "-c", str(watcher_core), args.watcher, str(args.trials),
                                  "parchwillow", plugin_focus, str(px + 12), str(py + 12), "460", "340",
                                  "gtk", anchor_window, str(gx + 2), str(gy + 2), "480", "390"],
                                 env=env, capture_output=True, text=True, timeout=600)
        if watched.returncode != 0:
            raise RuntimeError(f"the watcher failed: {watched.stderr}")
    finally:
        for process in (plugin, anchor):
            if process is not None:
                process.stdin.close()
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()

    results = {}
    for line in watched.stdout.splitlines():
        name, key, value = line.split()
        results.setdefault((name, key), []).append(None if value == "none" else float(value))
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bundle")
    parser.add_argument("notes_window")
    parser.add_argument("watcher")
    parser.add_argument("--trials", type=int, default=20)
    parser.add_argument("--sizes", default=f"{10 << 10},{1 << 20},{4 << 20}")
    parser.add_argument("--json")
    parser.add_argument("--refresh-hz", type=int,
                        help="give the server a mode of this refresh rate (screen_rate beside the watcher)")
    args = parser.parse_args()

    cores = sorted(os.sched_getaffinity(0))
    apps_core, watcher_core = cores[-1], cores[-2] if len(cores) > 1 else cores[-1]

    display = free_display()
    server = subprocess.Popen(["taskset", "-c", str(watcher_core), "Xvfb", display, "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=display)
    env.pop("XMODIFIERS", None)
    rows, figures = [], {}
    try:
        for _ in range(100):
            if subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        if args.refresh_hz:
            screen_rate = os.path.join(os.path.dirname(args.watcher), "key_to_pixel_screen_rate")
            subprocess.run([screen_rate, str(args.refresh_hz)], env=env, check=True)

        with tempfile.TemporaryDirectory() as folder:
            for size in (int(s) for s in args.sizes.split(",")):
                for caret in ("start", "middle", "end"):
                    results = measure_case(args, env, folder, size, caret, apps_core, watcher_core)
                    cells = []
                    for key in ("key", "backspace"):
                        medians = []
                        for name in ("parchwillow", "gtk"):
                            values = [v for v in results.get((name, key), []) if v is not None]
                            missed = len(results.get((name, key), [])) - len(values)
                            medians.append(statistics.median(values) if values else float("nan"))
                            figures[f"{name}/{key}/{size}/{caret}"] = {"median_ms": medians[-1], "values_ms": values,
                                                                      "not_shown": missed}
                        cells.append(f"{medians[0]:.1f} / {medians[1]:.1f} ms")
                    rows.append((f"{size >> 20} MiB" if size >= 1 << 20 else f"{size >> 10} KiB", caret, *cells))
                    print(f"[key to pixel] {rows[-1]}", file=sys.stderr, flush=True)
    finally:
        server.terminate()
        server.wait()

    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)

    print("| Note | Caret | Key: Parchwillow / GTK | Backspace: Parchwillow / GTK |")
    print("|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
