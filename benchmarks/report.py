#!/usr/bin/env python3
"""Turns the JSON of the benchmark runs into the results table: every figure beside its baseline or
limit from the same run, the ratio, and the target it is held to."""
import json
import re
import sys

KIB, MIB = 1 << 10, 1 << 20


def load(paths):
    runs = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("error_occurred"):
                sys.exit(f"benchmark {b['name']} failed: {b.get('error_message')}")
            # With repetitions only the aggregates are kept; the median stands for the run.
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            # A fixed iteration count shows in the name ("/iterations:1"); the table leaves it out.
            runs[re.sub(r"(/iterations:\d+|/repeats:\d+)+$", "", b.get("run_name", b["name"]))] = b
    return runs


def seconds(b):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    return b["real_time"] * scale


def show_time(s):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if s >= scale:
            return f"{s / scale:.3g} {unit}"
    return f"{s / 1e-9:.3g} ns"


def show_bytes(n):
    return f"{n / MIB:.2f} MiB" if abs(n) >= MIB else f"{n / KIB:.1f} KiB"


def main():
    runs = load(sys.argv[1:])
    t = lambda name: seconds(runs[name])
    rows = []

    def ratio_row(what, ours, ref_name, ref, limit):
        ratio = ours / ref
        met = "yes" if ratio <= limit else "**no**"
        rows.append((what, show_time(ours), f"{ref_name}: {show_time(ref)}", f"{ratio:.2f}", f"<= {limit}", met))

    def limit_row(what, ours, limit, limit_text):
        met = "yes" if ours <= limit else "**no**"
        rows.append((what, show_time(ours), limit_text, "", f"< {show_time(limit)}", met))

    ratio_row("Load, instantiate and release an instance", t("Instantiate/parchwillow"),
              "baseline", t("Instantiate/baseline"), 1.10)
    ratio_row("Load, instantiate and release 64 instances", t("SixtyFourInstances/parchwillow"),
              "baseline", t("SixtyFourInstances/baseline"), 1.10)
    for counter, what in (("cpu_share", "CPU time (share of one core)"), ("wakeups_per_s", "wakeups a second")):
        ours = runs["IdleOpenWindow/parchwillow"][counter]
        ref = runs["IdleOpenWindow/baseline"][counter]
        shown = (lambda v: f"{v * 100:.2f} %") if counter == "cpu_share" else (lambda v: f"{v:,.0f}")
        rows.append((f"An open window left alone: {what}", shown(ours), f"baseline: {shown(ref)}",
                     f"{ours / ref:.2f}" if ref > 0 else "", "", ""))
    ratio_row("`process`, 512 stereo frames", t("Process/parchwillow"), "baseline", t("Process/baseline"), 1.02)
    ratio_row("`process`, 512 stereo frames, with a moving play head", t("ProcessWithPlayHead/parchwillow"),
              "baseline", t("ProcessWithPlayHead/baseline"), 1.05)
    ours, ref = t("ProcessWithPlayHead/parchwillow_window_open"), t("ProcessWithPlayHead/baseline_window_open")
    rows.append(("`process`, as above, with the window open (the position read for time stamps)", show_time(ours),
                 f"baseline: {show_time(ref)}", f"{ours / ref:.2f}", "", ""))
    for name in ("parchwillow", "baseline"):
        ours, copy = t(f"Process/{name}"), t("CopyStereoBlock")
        rows.append((f"`process` of the {name}, against copying the block", show_time(ours),
                     f"copy: {show_time(copy)}", f"{ours / copy:.1f}", "", ""))

    for kind in ("SaveState", "RestoreState"):
        verb = "Save" if kind == "SaveState" else "Restore"
        for size in (KIB, 100 * KIB, MIB, 4 * MIB, 16 * MIB):
            ours, ref = t(f"{kind}/{size}") / size, t(f"Memcpy/{size}") / size
            target = size >= MIB
            ratio = ours / ref
            rows.append((f"{verb} state, {show_bytes(size)} note, per byte", f"{ours * 1e9:.3g} ns",
                         f"memcpy: {ref * 1e9:.3g} ns", f"{ratio:.2f}", "<= 4" if target else "",
                         ("yes" if ratio <= 4 else "**no**") if target else ""))
        growth = t(f"{kind}/{16 * MIB}") / t(f"{kind}/{MIB}")
        rows.append((f"{verb} state, 16 MiB against 1 MiB", f"{growth:.1f} x", "linear: 16 x", f"{growth / 16:.2f}",
                     "<= 1.5 (linear)", "yes" if growth / 16 <= 1.5 else "**no**"))

    for size in (MIB, 16 * MIB):
        ours, ref = t(f"RestoreStateFromASizedStream/{size}") / size, t(f"Memcpy/{size}") / size
        rows.append((f"Restore state, {show_bytes(size)} note, per byte, from a stream that tells its size",
                     f"{ours * 1e9:.3g} ns", f"memcpy: {ref * 1e9:.3g} ns", f"{ours / ref:.2f}", "", ""))

    for per_node, where in ((0, "all on one node"), (256, "256 on each node")):
        ratio_row(f"Restore of a crafted {show_bytes(4 * MIB)} state of distinct property names, {where}",
                  t(f"RestoreDistinctNames/{4 * MIB}/{per_node}"), f"{show_bytes(4 * MIB)} note",
                  t(f"RestoreState/{4 * MIB}"), 4)

    ratio_row("Open the window, empty note", t("OpenEditor/0"), "baseline window", t("OpenBaselineEditor"), 1.25)
    rows.append(("Open the window, 10 KiB note", show_time(t(f"OpenEditor/{10 * KIB}")), "", "", "", ""))
    limit_row("Open the window, 100 KiB note", t(f"OpenEditor/{100 * KIB}"), 0.25, "")
    limit_row("Open the window, 1 MiB note", t(f"OpenEditor/{MIB}"), 0.25, "")
    rows.append(("Open the window, 4 MiB note", show_time(t(f"OpenEditor/{4 * MIB}")), "", "", "", ""))
    # A note longer than a part shows its first part at once, then a part on each later pass of the loop.
    for size in (16 * MIB, 64 * MIB):
        limit_row(f"Open the window, {show_bytes(size)} note: its start shown", t(f"OpenEditor/{size}"), 1.0, "")
        limit_row(f"Open the window, {show_bytes(size)} note: the longest pass of the loop until all of it is in",
                  runs[f"OpenEditorUntilAllShown/{size}"]["longest_pass_ms"] / 1000, 2.0 if size > 16 * MIB else 1.0, "")
        rows.append((f"Open the window, {show_bytes(size)} note: until all of it is in",
                     show_time(t(f"OpenEditorUntilAllShown/{size}")), "", "", "", ""))
    for size in (MIB, 4 * MIB, 16 * MIB, 64 * MIB):
        limit_row(f"A restore of a {show_bytes(size)} note into the open window: its start shown",
                  t(f"RestoreIntoOpenEditor/firstPass/{size}"), 1.0, "")
    for size in (16 * MIB, 64 * MIB):
        limit_row(f"A restore of a {show_bytes(size)} note into the open window: the longest pass until all of it is in",
                  runs[f"RestoreIntoOpenEditor/untilAllShown/{size}"]["longest_pass_ms"] / 1000,
                  2.0 if size > 16 * MIB else 1.0, "")
    for keys, name in (("Ctrl+A", "ctrlA"), ("Shift+Ctrl+End from the start", "shiftCtrlEnd")):
        for size in ((10 * KIB, 60 * KIB, 16 * MIB) if name == "shiftCtrlEnd" else (10 * KIB, 60 * KIB, MIB, 16 * MIB)):
            limit_row(f"{keys} in a {show_bytes(size)} note, with the paint of the selection",
                      t(f"SelectAll/{name}/{size}"), 0.050, "")
    frame = "one frame at 60 Hz"
    for where in ("end", "middle"):
        for size, limit in ((10 * KIB, 0.016), (100 * KIB, 0.016), (MIB, 0.016), (4 * MIB, 0.050)):
            limit_row(f"Keystroke at the {where} of a {show_bytes(size)} note, with its paint",
                      t(f"Keystroke/{where}/{size}"), limit, frame if limit < 0.02 else "")
    for edit, where in (("Keystroke", "start"), ("Backspace", "start"), ("Backspace", "middle")):
        for size, limit in ((100 * KIB, 0.016), (MIB, 0.016), (4 * MIB, 0.050)):
            limit_row(f"{edit} at the {where} of a {show_bytes(size)} note, with its paint",
                      t(f"{edit}/{where}/{size}"), limit, frame if limit < 0.02 else "")
    rows.append(("Keystroke at the end of a 16 MiB note, with its paint",
                 show_time(t(f"Keystroke/end/{16 * MIB}")), "one frame at 60 Hz: 16 ms", "", "", ""))
    for length, kind, what in ((10000, 0, "Latin letters"), (1000, 1, "replacement characters (a fallback font)"),
                               (10000, 1, "replacement characters (a fallback font)"),
                               (10000, 2, "CJK ideographs (no font here has them)")):
        limit_row(f"Keystroke in the middle of one word of {length:,} {what}, with its paint",
                  t(f"KeystrokeInALongWord/{length}/{kind}"), 0.016, frame)
    for size in (10 * KIB, 100 * KIB, MIB, 4 * MIB):
        ours, ref = t(f"CopyOfTheNotesPerEdit/{size}"), t(f"Memcpy/{size}")
        rows.append((f"The copy of a {show_bytes(size)} note that an edit makes", show_time(ours),
                     f"memcpy: {show_time(ref)}", f"{ours / ref:.1f}", "", ""))
    for size, limit in ((10 * KIB, 0.016), (100 * KIB, 0.016), (MIB, 0.050), (4 * MIB, None)):
        what, ours = f"Font slider drag from 20, per step of 0.01 point, {show_bytes(size)} note", t(f"SliderDragStep/{size}")
        if limit is None:
            rows.append((what, show_time(ours), "", "", "", ""))
        else:
            limit_row(what, ours, limit, frame if limit < 0.02 else "")

    ours = runs["MemoryPerInstance/parchwillow"]["bytes_per_instance"]
    ref = runs["MemoryPerInstance/baseline"]["bytes_per_instance"]
    rows.append(("Heap memory per instance (50 loaded)", show_bytes(ours), f"baseline: {show_bytes(ref)}",
                 f"{ours / ref:.2f}" if ref > 0 else "", "", ""))
    note = runs["MemoryPerInstance/parchwillow_1MiB_note"]["bytes_per_instance"]
    rows.append(("Heap memory per instance holding a 1 MiB note (10 loaded)", show_bytes(note),
                 "the note: 1.00 MiB", f"{note / MIB:.2f}", "", ""))

    print("| Measure | Parchwillow | Beside it | Ratio | Target | Met |")
    print("|---|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
