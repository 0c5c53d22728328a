#!/usr/bin/env python3
"""The build's cost from Ninja's logs: for each build tree, the number of steps and the time they
took (summed over steps, so two cores at work count twice), then the most expensive steps of all.

Usage: tools/build-times.py [--top N] BUILD_TREE...   (e.g. build build/fuzz build/asan build/tsan)
Reads BUILD_TREE/.ninja_log, which holds the last run of every step; a step that was up to date in a
later run keeps the time of the run that built it.
"""
import argparse
import os
import sys


def steps(tree):
    path = os.path.join(tree, ".ninja_log")
    if not os.path.exists(path):
        sys.exit(f"{path} does not exist: build the tree first")
    latest = {}
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log:
            if line.startswith("#"):
                continue
            start, end, _, output, command = line.rstrip("\n").split("\t")
            latest[output] = (command, (int(end) - int(start)) / 1000.0)
    # A step with several outputs (an executable and the test list made from it) is logged once for each.
    by_command = {}
    for output, (command, seconds) in sorted(latest.items(), key=lambda item: (len(item[0]), item[0])):
        by_command.setdefault(command, (output, seconds))
    return dict(by_command.values())


def short(output):
    """The target and the file a step makes: "Parchwillow: juce_core/juce_core.cpp.o"."""
    if "CMakeFiles/" not in output:
        return output
    target, _, rest = output.split("CMakeFiles/", 1)[1].partition(".dir/")
    return f"{target}: {rest.split('/modules/', 1)[-1]}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--top", type=int, default=10)
    parser.add_argument("trees", nargs="+")
    args = parser.parse_args()

    everything = []
    print("| Tree | Steps | Time of all steps (s) |")
    print("|---|---:|---:|")
    for tree in args.trees:
        tree_steps = steps(tree)
        print(f"| `{tree}` | {len(tree_steps)} | {sum(tree_steps.values()):,.0f} |")
        everything += [(seconds, tree, output) for output, seconds in tree_steps.items()]

    print()
    print(f"The {args.top} most expensive steps:")
    print()
    print("| Seconds | Tree | Step |")
    print("|---:|---|---|")
    for seconds, tree, output in sorted(everything, reverse=True)[: args.top]:
        print(f"| {seconds:,.0f} | `{tree}` | `{short(output)}` |")


if __name__ == "__main__":
    main()
