#!/usr/bin/env bash
# The whole test suite, as CI runs it:
#   1. the fuzzers (the processor's state, the state through the VST3 and LV2 clients, and the text
#      layout of a note shown in the window), built with clang and sanitizers (in $BUILD_DIR/fuzz);
#   2. everything in Release, and the suite through CTest: in-process and host-level tests, the
#      window tests, Steinberg's validator, a minute of each fuzzer, a short run of the benchmarks;
#   3. the whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer
#      on), in $BUILD_DIR/asan;
#   4. the thread tests (the host's threads at work, and instances from two threads at once) built
#      with ThreadSanitizer, in $BUILD_DIR/tsan.
# The trees are built one after the other, never beside a suite: a build beside the window tests
# made them type slowly enough that xdotool's typing of a character the keymap lacks (it maps the
# character to a spare key for the moment of the press) raced its own keymap change, and the
# character was lost.
# A sanitizer report ends its test with a failure, and a warning in our own code ends the build (the
# trees are configured with PARCHWILLOW_WARNINGS_AS_ERRORS). Set PARCHWILLOW_SKIP_SANITIZERS=1 to stop after 2.
# The window tests run under a virtual X display, with a window manager, when there is no display already.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's wall time, printed at the end (also when a stage fails): docs/build-times.md keeps them.
stage_start=$SECONDS
stage_times=()
stage() { stage_times+=("$(printf '%6d s  %s' $((SECONDS - stage_start)) "$1")"); stage_start=$SECONDS; }
# A failed suite's reports are repeated just above them: CTest prints each where its test ended, which
# can be hundreds of lines above the end of the log.
suite=""
on_exit() {
    local status=$?
    if [ "$status" != 0 ] && [ -n "$suite" ]; then python3 tools/failed-test-ends.py "$suite" >&2 || true; fi
    printf "[test] %s\n" "wall time of each stage:" "${stage_times[@]}" "$(printf "%6d s  in all" $SECONDS)" >&2
}
trap on_exit EXIT

source tools/configure.sh --for-tests
stage "bootstrap, and configuring the Release tree"
supp="$PWD/tests/sanitizers"

display=()
# Key repeat starts late on the test display: on a loaded machine a key that xdotool presses and
# releases can stay down past X's usual 660 ms and type twice.
[ -n "${DISPLAY:-}" ] || display=(xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -ardelay 60000"
                                  tools/with-window-manager.sh)
# The tests that type and click on the display (label x_input) run alone, after the others have run
# two at a time.
# The install command in a fresh Debian 13 root, then Debian 13's hosts in that root on this build's
# bundles (label fresh_root): the install builds the plug-in with all cores, so these run alone, last.
ctest_in() {
    suite="$1"
    "${display[@]}" ctest --test-dir "$1" --output-on-failure --timeout 900 -j 2 -LE "x_input|fresh_root" "${@:2}"
    "${display[@]}" ctest --test-dir "$1" --output-on-failure --timeout 900 -L x_input -LE fresh_root "${@:2}"
}

echo "[test] fuzzer build in $BUILD_DIR/fuzz" >&2
# Line tables only (-g1): reports name files and lines, and the tree builds in less time.
CC="clang-$CLANG_VERSION" CXX="clang++-$CLANG_VERSION" cmake -S . -B "$BUILD_DIR/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
      "${JUCE_CMAKE_ARGS[@]}" -DPARCHWILLOW_BUILD_TESTS=OFF -DPARCHWILLOW_BUILD_FUZZER=ON \
      -DPARCHWILLOW_FUZZ_TEXT_LAYOUT=ON -DPARCHWILLOW_WARNINGS_AS_ERRORS=ON >/dev/null
stage "fuzzer tree: configure"
cmake --build "$BUILD_DIR/fuzz" --target state_fuzzer vst3_state_fuzzer lv2_state_fuzzer text_layout_fuzzer
stage "fuzzer tree: build"
# The Release suite runs each fuzzer for a minute: they are registered there once they have been built.
cmake -S . -B "$BUILD_DIR" -DPARCHWILLOW_STATE_FUZZER="$(realpath "$BUILD_DIR/fuzz/tests/fuzz/state_fuzzer")" \
      -DPARCHWILLOW_VST3_STATE_FUZZER="$(realpath "$BUILD_DIR/fuzz/tests/fuzz/vst3_state_fuzzer")" \
      -DPARCHWILLOW_LV2_STATE_FUZZER="$(realpath "$BUILD_DIR/fuzz/tests/fuzz/lv2_state_fuzzer")" \
      -DPARCHWILLOW_TEXT_LAYOUT_FUZZER="$(realpath "$BUILD_DIR/fuzz/tests/fuzz/text_layout_fuzzer")" \
      -DPARCHWILLOW_WARNINGS_AS_ERRORS=ON >/dev/null

stage "Release tree: configure again"
echo "[test] Release build and suite in $BUILD_DIR" >&2
cmake --build "$BUILD_DIR"
stage "Release tree: build"
ctest_in "$BUILD_DIR"
stage "Release tree: tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 1800 -L fresh_root
stage "Release tree: the install command in a fresh Debian 13 root, and its hosts"

[ "${PARCHWILLOW_SKIP_SANITIZERS:-0}" = 1 ] && exit 0

# The sanitizer trees: -O1 with line tables only (no link-time optimisation; reports still name
# files and lines, and the trees build in much less time than at -O2 with full debug information).
# The validator and the benchmarks are left out: the validator is not built with the sanitizer
# runtime that an instrumented bundle needs, and timings of instrumented code mean nothing.
sanitized() {
    local dir="$1" sanitizers="$2"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARCHWILLOW_SANITIZE="$sanitizers" \
          -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
          "${JUCE_CMAKE_ARGS[@]}" -DPARCHWILLOW_BUILD_BENCHMARKS=OFF \
          -DPARCHWILLOW_VST3_VALIDATOR= -DPARCHWILLOW_STATE_FUZZER= -DPARCHWILLOW_VST3_STATE_FUZZER= -DPARCHWILLOW_WARNINGS_AS_ERRORS=ON "${@:3}" >/dev/null
}

echo "[test] AddressSanitizer + UndefinedBehaviorSanitizer build and suite in $BUILD_DIR/asan" >&2
# GCC's "undefined" leaves out casts of floats that no integer can hold (a value that is not a
# number, say): those are named on their own.
# The test host's JUCE is not instrumented in this tree, so it links the Release tree's: the same
# sources and definitions, uninstrumented, at -O3 rather than -O1.
sanitized "$BUILD_DIR/asan" address,undefined,float-cast-overflow \
          -DPARCHWILLOW_HOST_JUCE_LIBRARY="$(realpath "$BUILD_DIR/tools/host/libparchwillow_host_juce.a")"
stage "AddressSanitizer tree: configure"
# The build runs JUCE's helper that writes the bundle's manifest; leaks at its exit are not ours to judge.
ASAN_OPTIONS=detect_leaks=0 cmake --build "$BUILD_DIR/asan"
stage "AddressSanitizer tree: build"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest_in "$BUILD_DIR/asan"
stage "AddressSanitizer tree: tests"

echo "[test] ThreadSanitizer build and thread tests in $BUILD_DIR/tsan" >&2
sanitized "$BUILD_DIR/tsan" thread
stage "ThreadSanitizer tree: configure"
cmake --build "$BUILD_DIR/tsan" --target thread_tests factory_tests
stage "ThreadSanitizer tree: build"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp:print_suppressions=0" \
    ctest_in "$BUILD_DIR/tsan" -R "HostThreads|FromTwoThreads"
stage "ThreadSanitizer tree: tests"
