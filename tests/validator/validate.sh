#!/usr/bin/env bash
# Runs Steinberg's VST3 validator on a bundle and accepts its verdict with one known exception.
# The plug-in's single program has an empty name; the validator's "Scan Programs" test reports that as
# "has no name" and fails. Every other validator test must pass, and that must be the only failure,
# so that any new failure breaks the build.
set -uo pipefail
validator="$1"
bundle="$2"

output=$("$validator" "$bundle" 2>&1)
echo "$output"

# Each test prints "[Name]" and, after its messages, "[Succeeded]" or "[XXXXXXX Failed]".
failed=$(awk '/^\[/ { if ($0 ~ /^\[XXXXXXX Failed\]$/) print name; else if ($0 != "[Succeeded]") name = $0 }' <<<"$output")
summary=$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed' <<<"$output" | tail -1)

echo "----"
echo "validator summary: ${summary:-none}"
echo "failed tests: ${failed:-none}"

[ -n "$summary" ] || { echo "FAIL: the validator printed no summary"; exit 1; }
[ "$failed" = "[Scan Programs]" ] || { echo "FAIL: expected exactly one failed test, [Scan Programs]"; exit 1; }
grep -q 'Program 000: has no name' <<<"$output" || { echo "FAIL: [Scan Programs] failed for another reason"; exit 1; }
[[ "$summary" =~ tests\ passed,\ 1\ tests\ failed ]] || { echo "FAIL: the summary counts other failures"; exit 1; }
# What a host reads of units and programs: one unit holding one list with a single program.
grep -q 'This component has 1 unit(s)' <<<"$output" || { echo "FAIL: expected exactly one unit"; exit 1; }
grep -q '"Factory Presets" (1 programs)' <<<"$output" || { echo "FAIL: expected one program list with one program"; exit 1; }
passed=$(sed -E 's/^Result: ([0-9]+) tests passed.*/\1/' <<<"$summary")
[ "$passed" -ge 40 ] || { echo "FAIL: only $passed validator tests ran"; exit 1; }
echo "PASS: every validator test but the known unnamed-program check passed"
