#!/usr/bin/env bash
# Our JUCE patch series applies to Debian's JUCE exactly (in the series' order, no fuzz, no offset,
# nothing left behind) in the C locale and in a desktop's en_US.UTF-8, whose collation sorts file
# names differently, and gives the very tree the build uses.
# Usage: series_in_any_locale.sh WORK_DIR JUCE_TREE_OF_THE_BUILD
set -euo pipefail
work="$1" built="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/tools/paths.sh"

for locale in C en_US.UTF-8; do
    if [ "$locale" != C ] && ! locale -a | grep -qix "${locale/UTF-8/utf-\\?8}"; then
        echo "FAULT: the $locale locale is not generated (tools/bootstrap.sh makes it)"; exit 1
    fi
    tree="$work/$locale"
    rm -rf "$tree" && mkdir -p "$work"
    (cd "$CACHE/juce-source" && dpkg-source -x juce_*.dsc "$tree" >/dev/null 2>&1)
    echo "== in $locale"
    LC_ALL="$locale" bash "$root/tools/juce-patches.sh" apply "$tree" || { echo "FAULT: the series fails in $locale"; exit 1; }
    diff -rq -x .complete "$tree" "$built" || { echo "FAULT: the series gives another tree in $locale"; exit 1; }
    rm -rf "$tree"
done
echo "the series applies exactly and gives the build's JUCE tree in C and en_US.UTF-8"
