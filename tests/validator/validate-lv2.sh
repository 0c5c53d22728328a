#!/usr/bin/env bash
# Checks the LV2 bundle's Turtle files (written by JUCE after the build) with the LV2 project's own
# validator, against the LV2 specification's data that Debian's lv2-dev installs. The files are read
# by every LV2 host that scans the plug-in folder, so every error fails but one known kind: JUCE
# describes the plug-in with doap:maintainer and doap:release without typing it doap:Project, which
# the validator reports twice. (Typing it so would make lilv-based hosts show "Project" as the
# plug-in's class; see patches/juce/lv2-turtle-in-the-lv2-vocabulary.patch.)
set -uo pipefail
bundle="$1"

for expected in manifest.ttl dsp.ttl ui.ttl; do
    [ -f "$bundle/$expected" ] || { echo "FAIL: $bundle has no $expected"; exit 1; }
done

output=$(lv2_validate "$bundle"/*.ttl 2>&1)
echo "$output"
echo "----"

summary=$(grep -E '^Found [0-9]+ errors among [0-9]+ files' <<<"$output")
[ -n "$summary" ] || { echo "FAIL: lv2_validate printed no summary"; exit 1; }
grep -qE '^warning:' <<<"$output" && { echo "FAIL: lv2_validate reported warnings"; exit 1; }

# Each error is a line "error: <what>" followed by the subject, the property and the object.
errors=$(awk '/^error:/ { what = $0; getline subject; getline property; print what " | " property }' <<<"$output")
known='^error: Subject not in domain <http://usefulinc.com/ns/doap#Project> \|\s+http://usefulinc.com/ns/doap#(maintainer|release)$'
unknown=$(grep -vE "$known" <<<"$errors" | grep -v '^$')
echo "validator summary: $summary"
echo "errors other than the known two: ${unknown:-none}"

[ -z "$unknown" ] || { echo "FAIL: lv2_validate reported errors in the bundle"; exit 1; }
[[ "$summary" =~ ^Found\ 2\ errors ]] || { echo "FAIL: expected exactly the two known errors"; exit 1; }
echo "PASS: the bundle's Turtle files are valid LV2 but for the plug-in's DOAP type"
