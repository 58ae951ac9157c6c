#!/usr/bin/env bash
# Capture benchmark: a child writes 64 MiB through the launcher's captured run (console
# copy to /dev/null, log to a file) and, for comparison, through tee into the same kind
# of file. Prints the throughput of both, their ratio and the launcher's peak resident
# memory; exits 1 when a target is missed. Builds what it needs with the native preset.
# Usage: scripts/bench-capture.sh [MiB] [rounds]   (defaults: 64 MiB, best of 5 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-64}
rounds=${2:-5}

cmake --preset native >/dev/null
cmake --build --preset native -j2 --target process_driver test_child >/dev/null
bin=$PWD/build/native/bin
mkdir -p build/bench
work=$(mktemp -d "$PWD/build/bench/run.XXXXXX")
trap 'rm -rf "$work"' EXIT

export CHILD_QUIET=1 CHILD_BYTES=$((mib * 1024 * 1024))
export PROCESS_DRIVER_COMMAND="\"$bin/test_child\""

now() { date +%s%N; }
best_tee=0 best_run=0 peak=0
for _ in $(seq "$rounds"); do
  rm -f "$work/tee.log" "$work/run.log"
  t0=$(now)
  "$bin/test_child" | tee -a "$work/tee.log" >/dev/null
  t1=$(now)
  "$bin/process_driver" --peak-rss display "$work/run.log" >/dev/null 2>"$work/rss"
  t2=$(now)
  [ "$(stat -c %s "$work/tee.log")" -eq "$CHILD_BYTES" ] || { echo "tee lost data" >&2; exit 2; }
  [ "$(stat -c %s "$work/run.log")" -gt "$CHILD_BYTES" ] || { echo "the log lost data" >&2; exit 2; }
  tee_ns=$((t1 - t0)) run_ns=$((t2 - t1))
  if [ "$best_tee" -eq 0 ] || [ "$tee_ns" -lt "$best_tee" ]; then best_tee=$tee_ns; fi
  if [ "$best_run" -eq 0 ] || [ "$run_ns" -lt "$best_run" ]; then best_run=$run_ns; fi
  rss=$(sed -n 's/^peak_rss_kib=//p' "$work/rss")
  if [ "${rss:-0}" -gt "$peak" ]; then peak=$rss; fi
done

awk -v mib="$mib" -v tee="$best_tee" -v run="$best_run" -v peak="$peak" -v rounds="$rounds" 'BEGIN {
  tee_rate = mib / (tee / 1e9); run_rate = mib / (run / 1e9); ratio = run_rate / tee_rate
  printf "capture of %d MiB, best of %d rounds\n", mib, rounds
  printf "  launcher captured run: %8.1f MiB/s\n", run_rate
  printf "  tee to a file:         %8.1f MiB/s\n", tee_rate
  printf "  throughput ratio launcher/tee: %.2f (target at least 0.50)\n", ratio
  printf "  launcher peak resident memory: %.1f MiB (target under 8 MiB)\n", peak / 1024
  ok = ratio >= 0.5 && peak < 8192
  printf "targets %s\n", ok ? "met" : "MISSED"
  exit ok ? 0 : 1
}'
