#!/usr/bin/env python3
"""Prints each failed test's report and the end of its output, from a build tree's last CTest run.

tools/test.sh calls it when a suite fails. CTest prints a failed test's output where the test ended,
which in a long suite is far from the end of the log: a fuzzer that fails in the first minute leaves
its report hundreds of lines above the suite's last line, where a reader of the log's end never sees
it. This repeats each report as the last thing the run prints: from the line where it starts (a
sanitizer's or libFuzzer's error, a check that failed), if one does, and its last lines.

Usage: tools/failed-test-ends.py <build tree> [lines per test]
"""
import re
import sys
from pathlib import Path

# libFuzzer's progress lines ("#1234 NEW cov: ...") and its recommended dictionary say nothing of
# why a run failed; they are left out so that the lines shown are the report's.
NOISE = re.compile(r'^#\d+\s|# Uses: \d+$|^###### (Recommended|End of recommended) dictionary')

# Where a report says what went wrong: the innermost frames of a stack come just after it, and the
# end of the output (libFuzzer's summary and the saved input's name) is far below a deep stack.
REPORT_START = re.compile(r'==\d+==\s*ERROR|^ALARM:|runtime error:|: Failure$|^[\w ]+fuzzer: ')


def failed_outputs(log_text):
    """Each failed test's name and output lines, in the order the log holds them."""
    for section in re.split(r'\n-{58}\n\n', log_text):
        name = re.search(r'^\d+/\d+ Test: (.+)$', section, re.M)
        output = re.search(r'\nOutput:\n-{58}\n(.*?)<end of output>\n', section, re.S)
        if name and output and '\nTest Failed.' in section:
            yield name.group(1), output.group(1).splitlines()


def main():
    tree = Path(sys.argv[1])
    lines_per_test = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    log = tree / 'Testing' / 'Temporary' / 'LastTest.log'
    if not log.is_file():
        return
    for name, lines in failed_outputs(log.read_text(encoding='utf-8', errors='replace')):
        kept = [line for line in lines if not NOISE.search(line)]
        start = next((i for i, line in enumerate(kept) if REPORT_START.search(line)), None)
        if start is None or len(kept) - start <= lines_per_test:
            shown = kept[-lines_per_test:]
        else:
            ending = lines_per_test // 3
            shown = kept[start:start + lines_per_test - ending - 1] + ['...'] + kept[-ending:]
        what = 'from its report to its end' if start is not None else 'the end of it'
        print(f'[test] {name} failed; its output, {what}:')
        for line in shown:
            print(f'[test] | {line}')


if __name__ == '__main__':
    main()
