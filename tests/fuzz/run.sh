#!/usr/bin/env bash
# Runs a state fuzzer for a bounded time from the checked-in seeds: the processor's (state_fuzzer) or
# the ones through JUCE's VST3 and LV2 clients (vst3_state_fuzzer, lv2_state_fuzzer), built in
# build/fuzz; or the text layout fuzzer (text_layout_fuzzer), built there with
# -DPARCHWILLOW_FUZZ_TEXT_LAYOUT=ON.
# Usage: tests/fuzz/run.sh [seconds] [fuzzer binary] [work folder]
# An input that crashes, trips a sanitizer, takes over a second or needs over 2 GiB is a finding:
# libFuzzer writes it under <work folder>/findings and exits non-zero. The text layout fuzzer lays
# each note out three times with JUCE's text and drawing code instrumented (a 6 KB note takes about
# half a second there): its notes are kept to 1 KiB, and a finding is one that takes over 8 seconds
# (the slowest seen since words too wide for a line are laid out a line at a time took 2 s; before,
# its regression seeds took 14 and 23).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
seconds="${1:-60}"
fuzzer="${2:-$here/../../build/fuzz/tests/fuzz/state_fuzzer}"
work="${3:-$here/../../build/fuzz/run}"

mkdir -p "$work/corpus" "$work/findings"
# Leaks inside system libraries (fontconfig's caches) are suppressed as in the sanitizer suite.
export LSAN_OPTIONS="suppressions=$here/../sanitizers/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
limits=(-timeout=1 -max_len=65536)
[ "$(basename "$fuzzer")" = text_layout_fuzzer ] && limits=(-timeout=8 -max_len=1024)
exec "$fuzzer" -max_total_time="$seconds" "${limits[@]}" -rss_limit_mb=2048 \
     -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" "$here/seeds"
