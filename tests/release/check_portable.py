#!/usr/bin/env python3
"""Fails unless a built Parchwillow.so would load on the stock desktop distributions of the last
three years (Ubuntu 22.04 and later, Debian 12, Fedora 36 and later, and their kin):

- it needs only shared libraries that all of them install under the same soname;
- no glibc symbol version newer than 2.35 (Ubuntu 22.04's glibc); the release packages are built on
  Debian 12 (glibc 2.36) for that. A build on a newer system (Debian 13 has glibc 2.41) links its
  glibc's newer symbols and is meant for that system and newer ones, so there the limit is the
  building system's own glibc;
- nothing of the C++ runtime: it carries its own, with none of its symbols exported, so that a
  host's own C++ runtime never meets ours;
- it exports only its format's entry points (the VST3 module's, or the LV2 descriptors when the
  shared object lies in a .lv2 bundle).

Usage: check_portable.py PLUGIN.so... [--stripped]   (--stripped: no symbol table either, as packaged)
"""
import platform
import re
import subprocess
import sys

# The C library family, GCC's unwinder, and the libraries JUCE's graphics link. JUCE loads X11 at
# run time. libxkbcommon gives the keys their text: every desktop installs it, since GTK 3 and 4,
# Qt 5 and 6 and every Wayland compositor need it, under this soname since 2012.
ALLOWED_LIBRARIES = {
    "libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1", "ld-linux-x86-64.so.2",
    "libgcc_s.so.1",
    "libfreetype.so.6", "libfontconfig.so.1", "libz.so.1", "libpng16.so.16",
    "libxkbcommon.so.0",
}
RELEASE_GLIBC = (2, 35)
RELEASE_BUILD_GLIBC = (2, 36)   # Debian 12's, which builds the release packages


def newest_glibc():
    """The newest glibc symbol version a bundle built here may need."""
    name, version = platform.libc_ver()
    here = tuple(int(part) for part in version.split(".")[:2]) if name == "glibc" and version else RELEASE_GLIBC
    return RELEASE_GLIBC if here <= RELEASE_BUILD_GLIBC else here


NEWEST_GLIBC = newest_glibc()
EXPORTED = {"vst3": {"GetPluginFactory", "ModuleEntry", "ModuleExit"},
            "lv2": {"lv2_descriptor", "lv2ui_descriptor"}}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def faults(path, stripped):
    found = []
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", run("readelf", "--dynamic", "--wide", path))
    if not needed:
        found.append("no NEEDED entries read: is this a shared object?")
    found += [f"needs {library}, which stock distributions may lack" for library in needed
              if library not in ALLOWED_LIBRARIES]

    versions = set(re.findall(r"\b(GLIBC_[0-9.]+|GLIBCXX_[0-9.]+|CXXABI_[0-9.]+)\b",
                              run("readelf", "--version-info", "--wide", path)))
    glibc = sorted(tuple(int(part) for part in v[len("GLIBC_"):].split(".")) for v in versions
                   if v.startswith("GLIBC_"))
    if not glibc:
        found.append("no glibc symbol versions read")
    elif glibc[-1] > NEWEST_GLIBC:
        found.append("needs glibc " + ".".join(map(str, glibc[-1])) + ", newer than " + ".".join(map(str, NEWEST_GLIBC)))
    found += [f"needs the shared C++ runtime ({v})" for v in sorted(versions) if not v.startswith("GLIBC_")]

    expected = EXPORTED["lv2" if ".lv2/" in path else "vst3"]
    exported = set()
    for line in run("nm", "--dynamic", "--defined-only", path).splitlines():
        kind, name = line.split()[-2:]
        if kind in "TtDdBbVvWwRri":
            exported.add(name)
    found += [f"exports {name}" for name in sorted(exported - expected)]
    found += [f"does not export {name}" for name in sorted(expected - exported)]

    if stripped and ".symtab" in run("readelf", "--section-headers", "--wide", path):
        found.append("still has its symbol table (not stripped)")

    newest = ".".join(map(str, glibc[-1])) if glibc else "?"
    print(f"{path}: needs {', '.join(needed)}; newest glibc symbol version {newest}")
    return found


if __name__ == "__main__":
    stripped = "--stripped" in sys.argv[1:]
    problems = [f"{path}: {p}" for path in sys.argv[1:] if path != "--stripped" for p in faults(path, stripped)]
    for problem in problems:
        print("FAULT:", problem)
    sys.exit(1 if problems else 0)
