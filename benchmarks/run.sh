#!/usr/bin/env bash
# Runs both benchmark executables and the key-to-pixel benchmark, and writes the results tables
# (Markdown) from what they measured.
#   benchmarks/run.sh [--short] [BIN_DIR] [OUT_DIR]
# BIN_DIR holds host_benchmarks and editor_benchmarks (default build/benchmarks); the JSON and
# results.md go to OUT_DIR (default BIN_DIR/results). --short runs every case briefly, once: enough
# to show that it all runs and the table comes out, not for figures to keep.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

short=0
[ "${1:-}" = "--short" ] && { short=1; shift; }
bin="${1:-build/benchmarks}"
out="${2:-$bin/results}"
mkdir -p "$out"

if [ "$short" = 1 ]; then
    args=(--benchmark_min_time=0.01)
else
    # Repeated, in random order, so that Parchwillow and the baseline share the machine's noise.
    args=(--benchmark_min_time=0.5 --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
          --benchmark_report_aggregates_only=true)
fi

display=()
[ -n "${DISPLAY:-}" ] || display=(xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24")

for suite in host editor; do
    echo "[benchmarks] $suite" >&2
    "${display[@]}" "$bin/${suite}_benchmarks" "${args[@]}" \
        --benchmark_out="$out/$suite.json" --benchmark_out_format=json >&2
done

# Key to pixel from outside the process, beside a GTK 3 text view, on an X server of its own: once as
# Xvfb comes (no refresh rate), once with a 60 Hz mode as a desktop's display reports. The short run
# takes two trials of the shortest note at 60 Hz, enough to show that it works.
echo "[benchmarks] key to pixel" >&2
rm -f "$out"/key-to-pixel*.md
key_to_pixel() {
    python3 "$here/key_to_pixel/run.py" "$bin/../Parchwillow_artefacts/Release/VST3/Parchwillow.vst3" \
        "$bin/notes_window" "$bin/key_to_pixel_watcher" "$@"
}
if [ "$short" = 1 ]; then
    key_to_pixel --trials 2 --sizes 10240 --refresh-hz 60 --json "$out/key-to-pixel-60hz.json" \
        > "$out/key-to-pixel-60hz.md"
else
    key_to_pixel --trials 20 --json "$out/key-to-pixel.json" > "$out/key-to-pixel.md"
    key_to_pixel --trials 20 --refresh-hz 60 --json "$out/key-to-pixel-60hz.json" > "$out/key-to-pixel-60hz.md"
fi

{
    python3 "$here/report.py" "$out/host.json" "$out/editor.json"
    echo
    if [ -f "$out/key-to-pixel.md" ]; then
        echo "Key to pixel, from outside the process (medians; the GTK 3 text view beside it on the same X server):"
        echo
        cat "$out/key-to-pixel.md"
        echo
    fi
    echo "Key to pixel, the X server reporting 60 Hz:"
    echo
    cat "$out/key-to-pixel-60hz.md"
} > "$out/results.md"
cat "$out/results.md"
echo "[benchmarks] table: $out/results.md" >&2
