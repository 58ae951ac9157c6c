#!/usr/bin/env bash
# Runs a GoogleTest program whose tests start programs under Wine, and runs the tests that
# failed once more: Wine itself now and then loses a process's start or its exit status.
# Both runs are shown; the second decides. (The Windows test runs get the same from
# ctest's --repeat; this serves the Wine suites of the native run, which is not repeated.)
#   wine-retry.sh PROGRAM [ARGS...]
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] && exit 0
failed=$(sed -n 's/^\[  FAILED  \] \([^ ]*\.[^ ]*\) (.*/\1/p' "$out" | sort -u | paste -sd: -)
[ -n "$failed" ] || exit "$status"
echo "== wine-retry: the failed tests once more: $failed"
"$@" --gtest_filter="$failed"
