#!/usr/bin/env bash
# Sets up what is missing, builds every preset and runs every test:
# natively, under AddressSanitizer/UBSan, and the Windows x64 build under wine64; each
# libFuzzer target of fuzz/ runs for a few seconds (scripts/fuzz.sh runs them longer).
# The Windows x86 build is compiled only (this kernel cannot run 32-bit programs).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
for preset in native asan fuzz windows-x64 windows-x86; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# Keep one wineserver alive for the whole Windows run, so each start is quick.
# The prefix is made (or updated) first and left to settle; then the kept server starts
# Wine's services with no output of ours to hold open.
export WINEPREFIX="$PWD/build/windows-x64/wineprefix"
bash scripts/wine-prefix.sh "$WINEPREFIX" >/dev/null
wineserver -w 2>/dev/null || true
wineserver -p 2>/dev/null || true
bash scripts/wine-prefix.sh "$WINEPREFIX" >/dev/null
trap 'WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true' EXIT

passed=0 failed=0 rc=0
for preset in native asan fuzz windows-x64; do
  echo "== test $preset"
  log=$(mktemp)
  # Under Wine a test program is given a second run when Wine itself fails to start a
  # process now and then (CreateProcess answering ERROR_INTERNAL_ERROR); both runs are shown.
  retry=()
  [ "$preset" = windows-x64 ] && retry=(--repeat until-pass:2)
  if ! ctest --preset "$preset" "${retry[@]}" 2>&1 | tee "$log"; then rc=1; fi
  if grep -q "tests failed out of" "$log"; then
    total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
    bad=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -n 1)
    passed=$((passed + total - bad)); failed=$((failed + bad))
    [ "$bad" -eq 0 ] || rc=1
  else
    rc=1
  fi
  rm -f "$log"
done
echo "all presets: $passed passed, $failed failed"
exit $rc
