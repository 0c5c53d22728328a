#!/usr/bin/env python3
"""Makes the release packages from a Release build with CPack and checks what a user installs:

- the .tar.gz holds one folder with the two bundles, ready for ~/.vst3 and ~/.lv2, the README and
  the licence;
- the .deb puts the bundles into /usr/lib/vst3 and /usr/lib/lv2 with the copyright file, depends on
  what dpkg-shlibdeps computed (no libjpeg, no shared C++ runtime), and lintian finds no error in it;
- each plug-in in each is stripped and passes check_portable.py;
- both bundles from the .tar.gz load in a host of their format (the host check: name, parameters).

Usage: check_packages.py BUILD_DIR HOST_CHECK WORK_DIR
"""
import glob
import os
import shutil
import subprocess
import sys
import tarfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_portable import faults  # noqa: E402

PLUGIN = "Parchwillow.vst3/Contents/x86_64-linux/Parchwillow.so"
MANIFEST = "Parchwillow.vst3/Contents/Resources/moduleinfo.json"
LV2_PLUGIN = "Parchwillow.lv2/libParchwillow.so"
LV2_TURTLE = ["Parchwillow.lv2/" + name for name in ("manifest.ttl", "dsp.ttl", "ui.ttl")]


def run(*command, **options):
    print("$", " ".join(command), flush=True)
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def only(pattern):
    found = glob.glob(pattern)
    if len(found) != 1:
        sys.exit(f"FAULT: expected one package {pattern}, found {found}")
    return found[0]


def check_archive(archive, work, host_check):
    problems = []
    name = os.path.basename(archive)[: -len(".tar.gz")]
    with tarfile.open(archive) as tar:
        members = set(tar.getnames())
        tar.extractall(work)
    for expected in (PLUGIN, MANIFEST, LV2_PLUGIN, *LV2_TURTLE, "README.md", "LICENSE"):
        if f"{name}/{expected}" not in members:
            problems.append(f"{archive} lacks {name}/{expected}")
    outside = sorted(m for m in members if m != name and not m.startswith(name + "/"))
    problems += [f"{archive} holds {m} outside its folder {name}" for m in outside]

    folder = os.path.join(work, name)
    for plugin in (PLUGIN, LV2_PLUGIN):
        problems += [f"{archive}: {p}" for p in faults(os.path.join(folder, plugin), stripped=True)]
    # The packaged, stripped bundles still load in a host of their format.
    # LV2_PATH names the archive's folder alone: the host loads that bundle, not an installed one.
    for bundle in ("Parchwillow.vst3", "Parchwillow.lv2"):
        seen = run(host_check, os.path.join(folder, bundle), env=dict(os.environ, LV2_PATH=folder))
        print(seen)
        if "Parchwillow" not in seen or "Font Size" not in seen:
            problems.append(f"the host check of {bundle} from {archive} did not show the plug-in")
    return problems


def check_debian_package(package, work):
    problems = []
    listing = run("dpkg-deb", "--contents", package)
    for expected in ("/usr/lib/vst3/" + PLUGIN, "/usr/lib/vst3/" + MANIFEST, "/usr/lib/lv2/" + LV2_PLUGIN,
                     *("/usr/lib/lv2/" + turtle for turtle in LV2_TURTLE),
                     "/usr/share/doc/parchwillow/copyright", "/usr/share/doc/parchwillow/changelog.gz"):
        if "." + expected not in listing:
            problems.append(f"{package} does not install {expected}")

    depends = run("dpkg-deb", "--field", package, "Depends").strip()
    print("Depends:", depends)
    for library in ("libc6", "libfreetype6", "libfontconfig1", "libpng16-16", "zlib1g", "libxkbcommon0"):
        if library not in depends:
            problems.append(f"{package} does not depend on {library}")
    for library in ("libjpeg", "libstdc++"):
        if library in depends:
            problems.append(f"{package} depends on {library}")

    root = os.path.join(work, "deb")
    run("dpkg-deb", "--extract", package, root)
    for plugin in ("usr/lib/vst3/" + PLUGIN, "usr/lib/lv2/" + LV2_PLUGIN):
        problems += [f"{package}: {p}" for p in faults(os.path.join(root, plugin), stripped=True)]

    lintian = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", package],
                             capture_output=True, text=True)
    print(lintian.stdout + lintian.stderr)
    if lintian.returncode != 0:
        problems.append(f"lintian reports errors in {package}")
    return problems


def main(build_dir, host_check, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run("cpack", "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", work)

    problems = check_archive(only(os.path.join(work, "Parchwillow-*-linux-x86_64.tar.gz")), work, host_check)
    problems += check_debian_package(only(os.path.join(work, "parchwillow_*_amd64.deb")), work)
    for problem in problems:
        print("FAULT:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
