#!/usr/bin/env bash
# Sets up what is missing, builds every preset and runs every test: natively, under
# AddressSanitizer/UBSan, the Windows x64 build under wine64, and the Windows x86 build on
# 64-bit Windows (WOW64) and on 32-bit Windows, each under Wine with a prefix of its own;
# each libFuzzer target of fuzz/ runs for a few seconds (scripts/fuzz.sh runs them longer).
# The x86 runs need a kernel that runs 32-bit programs; elsewhere they are skipped, and
# the x86 build with them.
#
# Where the time goes: the builds, then the native run (it holds the release, built twice
# from scratch, and the end-to-end suites). So the presets build side by side with Ninja
# (ccache where installed, never for the release), and the native run (several tests at
# once, ctest -j) runs beside the asan, fuzz and windows-x64 runs. Each phase prints what
# it took.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

x86=true
if ! x86why=$(bash scripts/x86-probe.sh); then x86=false; fi
presets=(native asan fuzz windows-x64)
$x86 && presets+=(windows-x86)

# A test build is the same whichever way its objects came, so ccache serves it where it is
# installed. The release (scripts/release.sh, run by the release tests) never uses it.
cache=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Configures and builds one preset. A build folder that another generator made (the
# Makefiles of earlier versions) is configured afresh; its Wine prefixes are kept.
build_preset() {
  local preset=$1 dir=build/$1 started=$SECONDS
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake --preset "$preset" "${cache[@]}" >/dev/null && cmake --build --preset "$preset" -j "$jobs" || return
  echo "== build $preset took $((SECONDS - started)) s"
}

# The presets build side by side (configuring is one process each, and each build ends
# in links that one core does alone); their output is shown preset by preset.
echo "== build ${presets[*]}"
build_started=$SECONDS
pids=()
for preset in "${presets[@]}"; do
  build_preset "$preset" >"$logs/build-$preset" 2>&1 &
  pids+=($!)
done
build_failed=()
for i in "${!presets[@]}"; do
  if ! wait "${pids[$i]}"; then build_failed+=("${presets[$i]}"); fi
done
for preset in "${presets[@]}"; do
  echo "== build $preset"
  cat "$logs/build-$preset"
done
echo "== builds took $((SECONDS - build_started)) s"
if [ ${#build_failed[@]} -gt 0 ]; then
  echo "== build failed: ${build_failed[*]}"
  echo "all presets: 0 passed, ${#build_failed[@]} failed"
  exit 1
fi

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
  rm -rf "$logs"
}
trap stop_servers EXIT

# Runs one test preset (extra arguments go to ctest) and writes its tally into
# $logs/tally-PRESET: "passed failed".
run_preset() {
  local preset=$1 log=$logs/ctest-$1 started=$SECONDS
  shift
  echo "== test $preset"
  # Under Wine a test program is given a second run when Wine itself fails to start a
  # process now and then (CreateProcess answering ERROR_INTERNAL_ERROR); both runs are shown.
  local retry=()
  [[ "$preset" == windows-* ]] && retry=(--repeat until-pass:2)
  local ok=true
  ctest --preset "$preset" "${retry[@]}" "$@" >"$log" 2>&1 || ok=false
  cat "$log"
  local total=0 bad=1
  if grep -q "tests failed out of" "$log"; then
    total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
    bad=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -n 1)
    total=$((total - bad))
  fi
  # ctest failing without a failed test (a fixture, a crash of ctest itself) is a failure too.
  if ! $ok && [ "$bad" -eq 0 ]; then bad=1; fi
  echo "$total $bad" >"$logs/tally-$preset"
  echo "== $preset took $((SECONDS - started)) s"
}

tests_started=$SECONDS
# The native run holds the x64 launcher's end-to-end and reference runs under wine64.
keep_server build/windows-x64/wineprefix win64
# Beside it, one after another, the runs that share nothing with it but the Wine prefix
# (whose unit tests use names of their own); their output follows the native run's.
(
  for preset in asan fuzz windows-x64; do run_preset "$preset"; done
) >"$logs/beside" 2>&1 &
beside=$!
# Three tests at once: the release builds, which keep the cores busy, beside the
# end-to-end suites, which mostly wait for the programs they start. The Wine end-to-end
# suites share the prefix's exclusion namespace, so ctest runs them one at a time
# (RESOURCE_LOCK in tests/).
run_preset native -j 3
wait "$beside" || true
cat "$logs/beside"
echo "== native, asan, fuzz and windows-x64 runs took $((SECONDS - tests_started)) s"

if $x86; then
  keep_server build/windows-x86/wineprefix win64
  run_preset windows-x86
  keep_server build/windows-x86/wineprefix-win32 win32
  run_preset windows-x86-win32
else
  echo "== skip build and test windows-x86, windows-x86-win32: $x86why"
fi

passed=0 failed=0
for tally in "$logs"/tally-*; do
  read -r p f <"$tally"
  passed=$((passed + p)) failed=$((failed + f))
done
echo "== all took $((SECONDS - started)) s"
echo "all presets: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
