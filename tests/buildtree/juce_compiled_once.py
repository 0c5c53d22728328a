#!/usr/bin/env python3
"""Checks a build tree's compile commands: JUCE's modules are compiled by the plug-in's shared code
and by the test host's JUCE library only, and every other target takes their headers. (A target that links a JUCE module target directly compiles the whole module again.)

Usage: juce_compiled_once.py BUILD_TREE JUCE_MODULES_DIR
"""
import json
import os
import re
import sys
from collections import defaultdict

# The targets that may compile JUCE's module sources.
COMPILING_TARGETS = {"Parchwillow", "parchwillow_host_juce"}


def main():
    tree, modules = sys.argv[1], os.path.realpath(sys.argv[2])
    with open(os.path.join(tree, "compile_commands.json"), encoding="utf-8") as commands_file:
        commands = json.load(commands_file)

    compiled_by = defaultdict(set)
    for entry in commands:
        source = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if not source.startswith(modules + os.sep):
            continue
        module_source = os.path.relpath(source, modules)
        # A module's compiled units sit at its top (juce_core/juce_core.cpp); deeper files are the
        # SDKs a module carries, which a test may compile for itself. A plug-in format's wrapper
        # belongs to the target that builds that format's bundle.
        if len(module_source.split(os.sep)) != 2 or module_source.startswith("juce_audio_plugin_client" + os.sep):
            continue
        compiled_by[module_source].add(re.search(r"CMakeFiles/([^/]+)\.dir/", entry["command"]).group(1))

    problems = []
    for module_source, targets in sorted(compiled_by.items()):
        strangers = sorted(targets - COMPILING_TARGETS)
        if strangers:
            problems.append(f"{module_source} is compiled by {', '.join(strangers)}")

    if not compiled_by.get("juce_core/juce_core.cpp"):
        problems.append("no target compiles juce_core/juce_core.cpp: the compile commands were not read right")
    for problem in problems:
        print(problem)
    print(f"{len(compiled_by)} JUCE module sources compiled, by "
          f"{', '.join(sorted(set().union(*compiled_by.values())))}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
