#!/usr/bin/env bash
# Brings a fresh Debian 12 or 13 machine to the point where Parchwillow builds:
#   1. the Debian packages building, installing and showing the plug-in need;
#   2. JUCE 8, from Debian 13's `juce` source package (Debian 12 only has JUCE 7);
# and with --for-tests, to the point where its tests run too:
#   3. the packages the test suite needs besides (hosts, input method servers, checkers, clang);
#   4. Steinberg's VST3 validator, built from Debian 13's `vst3sdk` source tarballs;
#   5. the en_US.UTF-8 locale.
# The sources are fetched through a private apt configuration that reuses the mirror and keyring of
# this machine's own apt sources; the system's apt configuration is left as it is.
# Everything lands in the cache folder (PARCHWILLOW_CACHE, by default ~/.cache/parchwillow), never in
# the checkout. A finished step leaves a stamp, so a second run only checks and is done in seconds.
# The versions, paths and the release's clang are in tools/paths.sh, which the other tools read too.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/paths.sh"
VST3SDK_PACKAGE="vst3sdk"
SUITE="trixie"

say()  { printf '[bootstrap] %s\n' "$*" >&2; }
fail() { printf '[bootstrap] FAILED: %s\n' "$*" >&2; exit 1; }

FOR_TESTS=0
case "${1:-}" in
  "") ;;
  --for-tests) FOR_TESTS=1 ;;
  *) fail "unknown argument: $1 (usage: tools/bootstrap.sh [--for-tests])" ;;
esac

# What building the plug-in needs (the compiler, CMake and Ninja, the X11, freetype, fontconfig, png,
# jpeg and xkbcommon headers, what unpacks and patches JUCE) and what shows its window (Xvfb, a font).
# Debian 13 renamed some libraries in its 64-bit time transition, but none of these.
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config ca-certificates xz-utils dpkg-dev patch rsync
  libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev libxcomposite-dev libxrender-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev zlib1g-dev libpng-dev libjpeg-dev libxkbcommon-dev
  xvfb xauth fonts-dejavu-core
)
# What the test suite needs besides: the test and benchmark libraries, clang for the fuzzers, the
# hosts and servers it drives, the input method servers, xclip (the other X application of the
# desktop selection's tests), the checkers, debootstrap for the install command's test on a fresh
# Debian 13, and for the key-to-pixel benchmark XTEST's headers and GTK 3 from Python (the desktop
# text field it measures the window beside).
TEST_PACKAGES=(
  git curl xdotool xclip x11-utils x11-apps openbox
  libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev python3-gi gir1.2-gtk-3.0
  "clang-$CLANG_VERSION" "libclang-rt-$CLANG_VERSION-dev"
  python3 lintian ardour qtractor jackd2 locales
  lv2-dev sordi debootstrap
  ibus ibus-libpinyin ibus-hangul ibus-anthy fcitx5 fcitx5-chinese-addons dbus-daemon procps
)
# Debian 13 moved JACK's command-line tools (jack_lsp, which the Qtractor test waits on) out of jackd2.
[ "$DEBIAN_RELEASE_ID" = debian:bookworm ] || TEST_PACKAGES+=(jack-example-tools)
PACKAGES=("${BUILD_PACKAGES[@]}")
[ "$FOR_TESTS" = 1 ] && PACKAGES+=("${TEST_PACKAGES[@]}")

if [ "$DEBIAN_RELEASE_KNOWN" = 1 ]; then
  say "found $DEBIAN_RELEASE_NAME"
else
  say "found ${DEBIAN_RELEASE_NAME:-a system without /etc/os-release}, which this bootstrap does not know:" \
      "trying Debian 13's package names"
fi

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && { say "packages: all ${#PACKAGES[@]} present"; return; }
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
  "${sudo[@]}" apt-get update -q || fail "apt-get update (system sources)"
  # Named before installing, so that on a release whose names differ the user sees which ones.
  local unknown=()
  for p in "${missing[@]}"; do
    apt-cache show --no-all-versions "$p" >/dev/null 2>&1 || unknown+=("$p")
  done
  [ ${#unknown[@]} -eq 0 ] || fail "$DEBIAN_RELEASE_NAME has no package named: ${unknown[*]}"
  say "packages: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" \
    || fail "apt-get install of: ${missing[*]}"
}

source "$(dirname "${BASH_SOURCE[0]}")/system-mirror.sh"

APT_DIR="$CACHE/apt"
APT_OPTS=()
private_apt() {
  local mirror key
  read -r mirror key < <(system_mirror)
  MIRROR="$mirror"
  mkdir -p "$APT_DIR/lists/partial" "$APT_DIR/cache/archives/partial" "$APT_DIR/sources.list.d"
  echo "deb-src [signed-by=$key] $mirror $SUITE main" > "$APT_DIR/sources.list"
  APT_OPTS=(-o "Dir::Etc::SourceList=$APT_DIR/sources.list" -o "Dir::Etc::SourceParts=$APT_DIR/sources.list.d"
            -o "Dir::State::Lists=$APT_DIR/lists" -o "Dir::Cache=$APT_DIR/cache" -o "APT::Sandbox::User=root")
  if ! ls "$APT_DIR"/lists/*_Sources* >/dev/null 2>&1; then
    say "apt: fetching the $SUITE source index (private configuration)"
    apt-get "${APT_OPTS[@]}" -q update >&2 || fail "download of the $SUITE source index"
  fi
}

# Our own fixes to JUCE, applied after Debian's in the order patches/juce/series gives
# (tools/juce-patches.sh). A change to the series or to any patch makes the tree be made again.
JUCE_PATCHES_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/../patches/juce" && pwd)"
juce_patches_id() {
  find "$JUCE_PATCHES_DIR" -maxdepth 1 -type f \( -name series -o -name '*.patch' \) -print0 | LC_ALL=C sort -z \
    | xargs -0 cat | sha256sum | cut -d' ' -f1
}

fetch_juce() {
  local dest="$JUCE_DIR"
  local patches_id
  patches_id=$(juce_patches_id)
  [ -f "$dest/.complete" ] && [ "$(cat "$dest/.complete")" = "$patches_id" ] && { say "JUCE $JUCE_VERSION: present"; return; }
  # The source package stays in the cache, so a change of our patches only unpacks it again.
  local src="$CACHE/juce-source"
  if [ ! -f "$src/.complete" ]; then
    private_apt
    local version
    version=$(apt-cache "${APT_OPTS[@]}" showsrc juce 2>/dev/null | awk '/^Version:/ {print $2}' | grep "^$JUCE_VERSION" | head -1)
    [ -n "$version" ] || fail "the $SUITE source index has no juce $JUCE_VERSION"
    say "JUCE $JUCE_VERSION: downloading Debian's source package $version"
    rm -rf "$src" && mkdir -p "$src"
    (cd "$src" && apt-get "${APT_OPTS[@]}" -q source --download-only "juce=$version" >&2) \
      || fail "download of the juce $JUCE_VERSION source package"
    touch "$src/.complete"
  fi
  local work="$CACHE/tmp-juce"
  rm -rf "$work" && mkdir -p "$work"
  say "JUCE $JUCE_VERSION: unpacking with Debian's patches"
  # apt has checked the files against the signed source index; dpkg-source checks them against the .dsc.
  (cd "$src" && dpkg-source -x juce_*.dsc "$work/tree" >&2) \
    || fail "unpacking the juce source package (checksum or signature mismatch?)"
  [ -f "$work/tree/extras/Build/CMake/JUCEUtils.cmake" ] || fail "the unpacked JUCE tree has no CMake support"
  bash "$(dirname "${BASH_SOURCE[0]}")/juce-patches.sh" apply "$work/tree" || fail "applying our patches to JUCE"
  echo "$patches_id" > "$work/tree/.complete"
  if [ -d "$dest" ]; then
    # Only the files whose contents changed are replaced, so that the build trees compile again only
    # what depends on them (nothing, when a patch's header is all that changed).
    local changed
    changed=$(rsync -rlp --checksum --delete --itemize-changes "$work/tree/" "$dest/" | grep -v ' \.complete$' || true)
    say "JUCE $JUCE_VERSION: $(printf '%s' "$changed" | grep -c . || true) files changed"
    [ -z "$changed" ] || rm -rf "$(dirname "$JUCEAIDE")"
  else
    mv "$work/tree" "$dest"
  fi
  rm -rf "$work"
}

# JUCE's build tool, built once from the patched tree and shared by every build tree.
build_juceaide() {
  local dest
  dest="$(dirname "$JUCEAIDE")"
  [ -x "$JUCEAIDE" ] && [ -f "$dest/.complete" ] && { say "juceaide: present"; return; }
  local work="$CACHE/tmp-juceaide"
  rm -rf "$work"
  say "juceaide: building"
  cmake -S "$JUCE_DIR" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJUCE_BUILD_HELPER_TOOLS=ON \
        >"$CACHE/juceaide-configure.log" 2>&1 || { tail -20 "$CACHE/juceaide-configure.log" >&2; fail "configuring juceaide"; }
  cmake --build "$work" --target juceaide >"$CACHE/juceaide-build.log" 2>&1 \
    || { tail -30 "$CACHE/juceaide-build.log" >&2; fail "building juceaide"; }
  local built
  built=$(find "$work" -type f -name juceaide -perm -u+x | head -1)
  [ -n "$built" ] && "$built" version >/dev/null 2>&1 || fail "juceaide was not built"
  rm -rf "$dest" && mkdir -p "$dest" && cp "$built" "$JUCEAIDE" && touch "$dest/.complete"
  rm -rf "$work"
}

build_validator() {
  local dest="$VST3_VALIDATOR_DIR"
  [ -x "$dest/validator" ] && [ -f "$dest/.complete" ] && { say "VST3 validator: present"; return; }
  private_apt
  local stanza version directory
  stanza=$(apt-cache "${APT_OPTS[@]}" showsrc "$VST3SDK_PACKAGE" 2>/dev/null | awk 'BEGIN{RS=""} NR==1') \
    || fail "no $VST3SDK_PACKAGE in the $SUITE source index"
  version=$(awk '/^Version:/ {print $2; exit}' <<<"$stanza")
  directory=$(awk '/^Directory:/ {print $2; exit}' <<<"$stanza")
  [ -n "$version" ] && [ -n "$directory" ] || fail "the $VST3SDK_PACKAGE source stanza has no version or directory"
  local upstream="${version%-*}"
  local work="$CACHE/tmp-vst3sdk"
  rm -rf "$work" && mkdir -p "$work/dl" "$work/sdk"
  # The orig tarballs are all the validator needs; the Debian part may be missing from the mirror.
  local parts=("" -base -cmake -pluginterfaces -public-sdk)
  for part in "${parts[@]}"; do
    local file="${VST3SDK_PACKAGE}_${upstream}.orig${part}.tar.gz"
    local sum
    sum=$(awk -v f="$file" '/^Checksums-Sha256:/ {on=1; next} /^[^ ]/ {on=0} on && $3 == f {print $1}' <<<"$stanza")
    [ -n "$sum" ] || fail "no checksum for $file in the source index"
    say "VST3 SDK: downloading $file"
    curl -fsSL --retry 3 -o "$work/dl/$file" "$MIRROR/$directory/$file" || fail "download of $file"
    echo "$sum  $work/dl/$file" | sha256sum -c --quiet - || fail "checksum of $file"
    local into="$work/sdk"
    case "$part" in
      "") ;;
      -public-sdk) into="$work/sdk/public.sdk" ;;
      *) into="$work/sdk/${part#-}" ;;
    esac
    mkdir -p "$into" && tar xzf "$work/dl/$file" -C "$into" --strip-components=1 || fail "unpacking $file"
  done
  # The other hosting samples need GTK and JACK; only the validator is wanted.
  rm -rf "$work/sdk/public.sdk/samples/vst-hosting/"{editorhost,audiohost,inspectorapp}
  say "VST3 SDK: building the validator"
  cmake -S "$work/sdk" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ADD_VST3_UTILITIES=OFF \
        >"$work/configure.log" 2>&1 || { tail -20 "$work/configure.log" >&2; fail "configuring the VST3 SDK"; }
  ninja -C "$work/build" validator >"$work/build.log" 2>&1 || { tail -30 "$work/build.log" >&2; fail "building the VST3 validator"; }
  local built
  built=$(find "$work/build" -type f -name validator -perm -u+x | head -1)
  [ -n "$built" ] || fail "the validator binary was not produced"
  rm -rf "$dest" && mkdir -p "$dest" && cp "$built" "$dest/validator"
  echo "$version" > "$dest/.complete"
  rm -rf "$work"
}

# The test suite applies our JUCE patches in a desktop's locale too, whose collation differs from C's.
generate_locale() {
  local name="en_US.UTF-8"
  locale -a 2>/dev/null | grep -qix 'en_US\.utf-\?8' && { say "locale $name: present"; return; }
  say "locale $name: generating"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
  "${sudo[@]}" localedef -i en_US -f UTF-8 "$name" || fail "generating the $name locale"
}

mkdir -p "$CACHE"
install_packages
fetch_juce
build_juceaide
if [ "$FOR_TESTS" = 1 ]; then
  generate_locale
  build_validator
fi
say "ready: $CACHE"
