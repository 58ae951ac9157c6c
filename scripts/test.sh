#!/usr/bin/env bash
# Sets up what is missing, builds every preset and runs every test: natively, under
# AddressSanitizer/UBSan, the Windows x64 build under wine64, and the Windows x86 build on
# 64-bit Windows (WOW64) and on 32-bit Windows, each under Wine with a prefix of its own;
# each libFuzzer target of fuzz/ runs for a few seconds (scripts/fuzz.sh runs them longer).
# The x86 runs need a kernel that runs 32-bit programs; elsewhere they are skipped, and
# the x86 build with them.
#
# Where the time goes: the builds keep both cores busy; the test runs mostly wait (for Wine
# to start programs, for children that sleep), the release run longest (the release built
# twice from scratch, and the end-to-end suites with its launchers). So everything runs side
# by side: the presets build at once with Ninja (ccache where installed, never for the
# release), the Wine prefixes are made and their servers started meanwhile, and each test
# run starts as soon as the builds it needs are done. Each run prints what it took.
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

# Configures and builds one preset, then writes its outcome (0 or 1) into
# $logs/built-PRESET. A build folder that another generator made (the Makefiles of earlier
# versions) is configured afresh; its Wine prefixes are kept.
build_preset() {
  local preset=$1 dir=build/$1 started=$SECONDS ok=0
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  # The asan and fuzz runs are short and need no other build: their builds take the
  # cores only when the builds that the long runs wait for leave them free.
  local niceness=0
  case $preset in asan | fuzz) niceness=10 ;; esac
  if cmake --preset "$preset" "${cache[@]}" >/dev/null && nice -n $niceness cmake --build --preset "$preset" -j "$jobs"; then
    echo "== build $preset took $((SECONDS - started)) s"
  else
    ok=1
    echo "== build $preset failed"
  fi
  echo $ok >"$logs/built-$preset"
}

# Waits for the named builds; fails when one of them failed.
await_builds() {
  local preset
  for preset in "$@"; do
    until [ -f "$logs/built-$preset" ]; do sleep 1; done
    [ "$(cat "$logs/built-$preset")" = 0 ] || return 1
  done
}

# The Wine prefixes by name, each with one wineserver kept alive for its whole run so that
# each start is quick: its folder and WINEARCH. The x64 build's serves the native run's
# Wine comparisons and the windows-x64 run; the release's launchers run in one of their
# own, so that their suites need not wait for the x64 build's.
declare -A prefix_dir=([x64]=build/windows-x64/wineprefix [release]=build/native/wineprefix-release)
declare -A prefix_arch=([x64]=win64 [release]=win64)
if $x86; then
  prefix_dir+=([x86]=build/windows-x86/wineprefix [x86-win32]=build/windows-x86/wineprefix-win32)
  prefix_arch+=([x86]=win64 [x86-win32]=win32)
fi
# Makes (or updates) the named prefix and lets it settle; then the kept server starts
# Wine's services with no output of ours to hold open. Writes $logs/served-NAME when done.
keep_server() {
  local name=$1 prefix=$PWD/${prefix_dir[$1]} arch=${prefix_arch[$1]}
  (
    export WINEPREFIX=$prefix WINEARCH=$arch
    bash scripts/wine-prefix.sh "$WINEPREFIX" >/dev/null
    # A server kept from an earlier run never ends: the wait is bounded, and it is kept on.
    timeout 60 wineserver -w 2>/dev/null || true
    wineserver -p 2>/dev/null || true
    bash scripts/wine-prefix.sh "$WINEPREFIX" >/dev/null
  ) >"$logs/server-$name" 2>&1 || echo "== the Wine prefix $prefix could not be prepared" >>"$logs/server-$name"
  touch "$logs/served-$name"
}
stop_servers() {
  local name
  for name in "${!prefix_dir[@]}"; do
    WINEPREFIX="$PWD/${prefix_dir[$name]}" wineserver -k 2>/dev/null || true
  done
  rm -rf "$logs"
}
trap stop_servers EXIT
await_servers() {
  local name
  for name in "$@"; do
    until [ -f "$logs/served-$name" ]; do sleep 1; done
  done
}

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
  echo "== $preset took $((SECONDS - started)) s, $((SECONDS - all_started)) s from the start"
}

# A test run once the builds and the Wine prefixes it needs are done; a failed build fails
# the run. Usage: run_after "BUILDS" "PREFIXES" PRESET [ctest args]
run_after() {
  local builds=$1 servers=$2
  shift 2
  if await_builds $builds; then
    await_servers $servers
    run_preset "$@"
  else
    echo "== test $1 not run: a build it needs failed"
    echo "0 1" >"$logs/tally-$1"
  fi
}

all_started=$SECONDS
echo "== build ${presets[*]}, and the Wine prefixes, side by side"
for preset in "${presets[@]}"; do
  { build_preset "$preset" || echo 1 >"$logs/built-$preset"; } >"$logs/build-$preset" 2>&1 &
done
for name in "${!prefix_dir[@]}"; do
  keep_server "$name" &
done

# A Ctrl+C (or a TERM) ends every build and run this script started, not only the script:
# the shell starts them with interrupts ignored, as it does every command in the
# background of a script.
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    descendants "$child"
    echo "$child"
  done
}
interrupted() {
  trap '' INT TERM
  echo "== interrupted: ending the builds and test runs"
  local round
  for round in 1 2; do
    # shellcheck disable=SC2046
    kill -TERM $(descendants $$) 2>/dev/null || true
    sleep 1
  done
  exit 130
}
trap interrupted INT TERM

# The runs, each in the background as soon as it can start. The end-to-end suites of the
# native build drive the Windows launchers too (the native run the x64 one, the x86 runs
# the x86 one), so those runs wait for the native build as well. Under one prefix, the
# suites that share its exclusion namespace run one at a time (RESOURCE_LOCK in tests/).
# The native run starts its tests together (ctest -j): each test case is an entry of its
# own there, and the end-to-end cases mostly wait for the programs they start.
runs=(native release asan fuzz windows-x64)
run_after "native windows-x64" x64 native -j 6 >"$logs/run-native" 2>&1 &
# The release (built twice from scratch, packed, checked, signed, and the end-to-end
# suites again with its launchers) is a preset of its own: a plain ctest --preset native
# neither writes dist/ nor installs packages.
run_after "native windows-x64" release release -j 4 >"$logs/run-release" 2>&1 &
run_after asan "" asan >"$logs/run-asan" 2>&1 &
run_after fuzz "" fuzz >"$logs/run-fuzz" 2>&1 &
run_after windows-x64 x64 windows-x64 >"$logs/run-windows-x64" 2>&1 &
if $x86; then
  runs+=(windows-x86 windows-x86-win32)
  run_after "windows-x86 native" x86 windows-x86 >"$logs/run-windows-x86" 2>&1 &
  run_after "windows-x86 native" x86-win32 windows-x86-win32 >"$logs/run-windows-x86-win32" 2>&1 &
fi

# Output preset by preset: each build's, then each run's, as each is done.
build_failed=()
for preset in "${presets[@]}"; do
  until [ -f "$logs/built-$preset" ]; do sleep 1; done
  cat "$logs/build-$preset"
  [ "$(cat "$logs/built-$preset")" = 0 ] || build_failed+=("$preset")
done
echo "== builds took $((SECONDS - all_started)) s"
wait
# What a prefix's preparation printed (nothing when all went well), then each run's output.
for name in "${!prefix_dir[@]}"; do
  if [ -s "$logs/server-$name" ]; then
    echo "== Wine prefix $name"
    cat "$logs/server-$name"
  fi
done
for run in "${runs[@]}"; do cat "$logs/run-$run"; done
$x86 || echo "== skip build and test windows-x86, windows-x86-win32: $x86why"

[ ${#build_failed[@]} -eq 0 ] || echo "== build failed: ${build_failed[*]}"
# A run that left no tally (its shell ended early) counts as failed.
passed=0 failed=0
for run in "${runs[@]}"; do
  p=0 f=1
  [ -f "$logs/tally-$run" ] && read -r p f <"$logs/tally-$run"
  passed=$((passed + p)) failed=$((failed + f))
done
echo "== all took $((SECONDS - started)) s"
echo "all presets: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
