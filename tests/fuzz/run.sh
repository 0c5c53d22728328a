#!/usr/bin/env bash
# Runs a state fuzzer for a bounded time from the checked-in seeds: the processor's (state_fuzzer) or
# the one through JUCE's VST3 client (vst3_state_fuzzer), both built in build/fuzz.
# Usage: tests/fuzz/run.sh [seconds] [fuzzer binary] [work folder]
# An input that crashes, trips a sanitizer, takes over a second or needs over 2 GiB is a finding:
# libFuzzer writes it under <work folder>/findings and exits non-zero.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
seconds="${1:-60}"
fuzzer="${2:-$here/../../build/fuzz/tests/fuzz/state_fuzzer}"
work="${3:-$here/../../build/fuzz/run}"

mkdir -p "$work/corpus" "$work/findings"
exec "$fuzzer" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -max_len=65536 \
     -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" "$here/seeds"
