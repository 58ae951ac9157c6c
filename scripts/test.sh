#!/usr/bin/env bash
# Sets up what is missing, builds every preset and runs every test: natively, under
# AddressSanitizer/UBSan, the Windows x64 build under wine64, and the Windows x86 build on
# 64-bit Windows (WOW64) and on 32-bit Windows, each under Wine with a prefix of its own;
# each libFuzzer target of fuzz/ runs for a few seconds (scripts/fuzz.sh runs them longer).
# The x86 runs need a kernel that runs 32-bit programs; elsewhere they are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
for preset in native asan fuzz windows-x64 windows-x86; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# Keeps one wineserver alive for a whole Windows run, so each start is quick: the prefix
# is made (or updated) first and left to settle; then the kept server starts Wine's
# services with no output of ours to hold open. Usage: keep_server PREFIX WINEARCH
servers=()
keep_server() {
  export WINEPREFIX="$PWD/$1" WINEARCH=$2
  bash scripts/wine-prefix.sh "$WINEPREFIX" >/dev/null
  # A server kept from an earlier run never ends: the wait is bounded, and it is kept on.
  timeout 60 wineserver -w 2>/dev/null || true
  wineserver -p 2>/dev/null || true
  bash scripts/wine-prefix.sh "$WINEPREFIX" >/dev/null
  servers+=("$WINEPREFIX")
}
stop_servers() {
  for prefix in "${servers[@]}"; do WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; done
}
trap stop_servers EXIT

passed=0 failed=0 rc=0
run_preset() {
  local preset=$1
  echo "== test $preset"
  local log started=$SECONDS
  log=$(mktemp)
  # Under Wine a test program is given a second run when Wine itself fails to start a
  # process now and then (CreateProcess answering ERROR_INTERNAL_ERROR); both runs are shown.
  local retry=()
  [[ "$preset" == windows-* ]] && retry=(--repeat until-pass:2)
  if ! ctest --preset "$preset" "${retry[@]}" 2>&1 | tee "$log"; then rc=1; fi
  if grep -q "tests failed out of" "$log"; then
    local total bad
    total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
    bad=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -n 1)
    passed=$((passed + total - bad)); failed=$((failed + bad))
    [ "$bad" -eq 0 ] || rc=1
  else
    rc=1
  fi
  rm -f "$log"
  echo "== $preset took $((SECONDS - started)) s"
}

# The native run holds the x64 launcher's end-to-end and reference runs under wine64.
keep_server build/windows-x64/wineprefix win64
for preset in native asan fuzz windows-x64; do run_preset "$preset"; done

if why=$(bash scripts/x86-probe.sh); then
  keep_server build/windows-x86/wineprefix win64
  run_preset windows-x86
  keep_server build/windows-x86/wineprefix-win32 win32
  run_preset windows-x86-win32
else
  echo "== skip test windows-x86, windows-x86-win32: $why"
fi
echo "all presets: $passed passed, $failed failed"
exit $rc
