#!/usr/bin/env bash
# Our patches to JUCE, as the ordered series in patches/juce/series.
#
#   tools/juce-patches.sh apply TREE      apply the series to an unpacked JUCE tree, exactly: in the
#                                         series' order, no fuzz, no offset, no .orig or .rej left;
#                                         stops at the first patch that does not apply, naming it
#   tools/juce-patches.sh checkout DIR    a git repository in DIR: Debian's JUCE as the first commit,
#                                         then one commit per patch (its header as the message)
#   tools/juce-patches.sh export DIR      writes the commits of DIR back as patches/juce/*.patch and
#                                         patches/juce/series (after rebasing or editing them there)
#
# The series file lists one patch file per line; blank lines and lines starting with # are skipped.
# The order never comes from a glob: the shell sorts by the locale's collation, which differs
# between the C locale and a desktop's.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/paths.sh"
PATCHES="$(cd "$here/../patches/juce" && pwd)"

fail() { printf '[juce-patches] FAILED: %s\n' "$*" >&2; exit 1; }

series() { sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$PATCHES/series"; }

# Every patch file is in the series, and every name in the series is a file.
check_series() {
    local listed name
    listed=$(series)
    while read -r name; do
        [ -f "$PATCHES/$name" ] || fail "the series names $name, which is not in patches/juce"
    done <<<"$listed"
    for file in "$PATCHES"/*.patch; do
        grep -qxF "$(basename "$file")" <<<"$listed" || fail "$(basename "$file") is not in patches/juce/series"
    done
}

apply_series() {
    local tree="$1" name output
    [ -d "$tree" ] || fail "no JUCE tree at $tree"
    check_series
    while read -r name; do
        printf '[juce-patches] applying %s\n' "$name" >&2
        output=$(patch -d "$tree" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch --reject-file=- \
                       < "$PATCHES/$name" 2>&1) || { printf '%s\n' "$output" >&2; fail "$name does not apply"; }
        # A hunk that lands at another line than its patch says was made against another tree.
        if grep -E 'offset|fuzz' <<<"$output" >&2; then
            fail "$name applies only with an offset: regenerate it on the tree the patches before it leave"
        fi
    done < <(series)
    if find "$tree" \( -name '*.orig' -o -name '*.rej' \) | grep . >&2; then
        fail "applying the series left .orig or .rej files"
    fi
}

# The patch's header is what comes before its first diff line.
header_of() { awk '/^(diff --git |--- a\/)/ { exit } { print }' "$1"; }

checkout() {
    local dir="$1" name
    [ ! -e "$dir" ] || fail "$dir exists already"
    check_series
    (cd "$CACHE/juce-source" && dpkg-source -x juce_*.dsc "$dir" >/dev/null 2>&1) || fail "unpacking Debian's JUCE"
    git -C "$dir" init -q
    git -C "$dir" add -A
    git -C "$dir" -c user.name=parchwillow -c user.email=parchwillow@kelmiro.example commit -qm "Debian's JUCE $JUCE_VERSION"
    git -C "$dir" tag debian
    while read -r name; do
        apply_series_one "$dir" "$name"
        { echo "$name"; echo; header_of "$PATCHES/$name"; } > "$dir/.git/patch-message"
        git -C "$dir" add -A
        git -C "$dir" -c user.name=parchwillow -c user.email=parchwillow@kelmiro.example commit -q --cleanup=verbatim -F .git/patch-message
    done < <(series)
    echo "JUCE with the series as commits after the tag \"debian\": $dir" >&2
}

apply_series_one() {
    patch -d "$1" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch --reject-file=- --quiet \
          < "$PATCHES/$2" || fail "$2 does not apply"
}

# Each commit after the tag "debian": its message's first line names the file, the rest is the header.
export_series() {
    local dir="$1" commit name
    git -C "$dir" rev-parse -q --verify debian >/dev/null || fail "$dir has no tag \"debian\" (made by checkout)"
    rm -f "$PATCHES"/*.patch
    {
        echo "# The order in which tools/bootstrap.sh applies our patches to Debian's JUCE (see README.md)."
        for commit in $(git -C "$dir" rev-list --reverse debian..HEAD); do
            name=$(git -C "$dir" log -1 --format=%s "$commit")
            [[ "$name" == *.patch ]] || fail "commit $commit does not name its patch file in its first line"
            { git -C "$dir" log -1 --format=%b "$commit" | sed -e '${/^$/d}'
              git -C "$dir" -c core.quotePath=false diff --no-color --no-renames "$commit^" "$commit"
            } > "$PATCHES/$name"
            echo "$name"
        done
    } > "$PATCHES/series.new"
    mv "$PATCHES/series.new" "$PATCHES/series"
    echo "wrote $(series | wc -l) patches and the series to patches/juce" >&2
}

case "${1:-}" in
    apply)    [ $# -eq 2 ] || fail "usage: $0 apply TREE";    apply_series "$2" ;;
    checkout) [ $# -eq 2 ] || fail "usage: $0 checkout DIR";  checkout "$(realpath -m "$2")" ;;
    export)   [ $# -eq 2 ] || fail "usage: $0 export DIR";    export_series "$(realpath "$2")" ;;
    *) fail "usage: $0 apply TREE | checkout DIR | export DIR" ;;
esac
