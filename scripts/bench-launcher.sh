#!/usr/bin/env bash
# What the whole launcher costs: a kit whose child exits at once, run through the
# launcher (setup_console beside setup.ini, default log in the kit's data folder), against
# the same child started directly. Both are timed in one run, interleaved, from this
# shell; the medians, their ratio and the milliseconds the launcher adds per run are
# printed. Target on POSIX: under 2 ms added per run. A third series, the launcher in a
# folder without its properties file (it ends before any child), shows what the
# launcher's own process start costs on this machine; the added time less that is the
# launcher's own work (properties, log, pipe, wait).
#   bash scripts/bench-launcher.sh [RUNS]          native launcher (default 300 runs)
#   bash scripts/bench-launcher.sh --wine [RUNS]   Windows launcher under wine64 (for reference)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export LC_ALL=C

wine=0
if [ "${1:-}" = "--wine" ]; then wine=1; shift; fi
runs=${1:-300}

if [ $wine -eq 1 ]; then
  preset=windows-x64 exe=.exe
else
  preset=native exe=
fi
if [ ! -x "build/$preset/bin/launcher$exe" ] || [ ! -x "build/$preset/bin/test_child$exe" ]; then
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j 2 --target launcher test_child >/dev/null
fi

kit=$(mktemp -d)
trap 'rm -rf "$kit"' EXIT
mkdir -p "$kit/home" "$kit/xdg" "$kit/tmp" "$kit/run"
chmod 700 "$kit/run"
cp "build/$preset/bin/launcher$exe" "$kit/setup_console$exe"
cp "build/$preset/bin/test_child$exe" "$kit/test_child$exe"
mkdir -p "$kit/bare"
cp "build/$preset/bin/launcher$exe" "$kit/bare/setup_console$exe"

run=()
log=$kit/logs/run.log
mkdir -p "$kit/logs"
if [ $wine -eq 1 ]; then
  export WINEPREFIX=$root/build/windows-x64/wineprefix WINEDEBUG=-all DISPLAY=
  bash scripts/wine-prefix.sh "$WINEPREFIX" >/dev/null
  run=(/usr/lib/wine/wine64)
  printf '[wx6]\r\nlaunchercmd=Z:%s/test_child.exe\r\n' "$kit" >"$kit/setup.ini"
  log=Z:${log//\//\\}
else
  printf '[wx6]\nlaunchercmd=%s/test_child\n' "$kit" >"$kit/setup.ini"
fi
export HOME=$kit/home XDG_DATA_HOME=$kit/xdg XDG_RUNTIME_DIR=$kit/run TMP=$kit/tmp CHILD_QUIET=1

# Warm-up: caches, and under Wine its server, which stays up between the runs.
for _ in 1 2 3 4 5; do
  "${run[@]}" "$kit/setup_console$exe" -applogloc "$log" >/dev/null
  "${run[@]}" "$kit/test_child$exe" >/dev/null
done
status=0
"${run[@]}" "$kit/setup_console$exe" -applogloc "$log" >/dev/null || status=$?
[ $status -eq 0 ] || { echo "bench: the launcher ended with status $status" >&2; exit 1; }

us() { local s=${1/./} ; echo $((10#$s)); }  # EPOCHREALTIME (s.us) in microseconds
: >"$kit/launcher.us"
: >"$kit/direct.us"
: >"$kit/bare.us"
for ((i = 0; i < runs; i++)); do
  t0=$EPOCHREALTIME
  "${run[@]}" "$kit/setup_console$exe" -applogloc "$log" >/dev/null
  t1=$EPOCHREALTIME
  "${run[@]}" "$kit/test_child$exe" >/dev/null
  t2=$EPOCHREALTIME
  "${run[@]}" "$kit/bare/setup_console$exe" -applogloc "$log" >/dev/null 2>&1 || true
  t3=$EPOCHREALTIME
  echo $(($(us "$t1") - $(us "$t0"))) >>"$kit/launcher.us"
  echo $(($(us "$t2") - $(us "$t1"))) >>"$kit/direct.us"
  echo $(($(us "$t3") - $(us "$t2"))) >>"$kit/bare.us"
done

median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ml=$(median "$kit/launcher.us")
md=$(median "$kit/direct.us")
mb=$(median "$kit/bare.us")
awk -v l="$ml" -v d="$md" -v b="$mb" -v n="$runs" -v host="$preset" 'BEGIN {
  printf "whole launcher (%s), %d runs each, medians:\n", host, n
  printf "  child run directly       %8.3f ms\n", d / 1000
  printf "  child run by launcher    %8.3f ms\n", l / 1000
  printf "  ratio                    %8.2f\n", l / d
  printf "  added per run            %8.3f ms\n", (l - d) / 1000
  printf "  launcher ending at once  %8.3f ms  (no properties file: its own start)\n", b / 1000
  printf "  added less its own start %8.3f ms\n", (l - d - b) / 1000
}'
