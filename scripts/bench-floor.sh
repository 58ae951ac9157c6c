#!/usr/bin/env bash
# The launcher against its floor, side by side in one run: small C programs in bench/
# that do only what the launcher must (floor_capture: tee and splice through a 1 MiB
# pipe; floor_start: open the log, pipe, vfork, wait), timed interleaved with the
# launcher and with the child alone. Prints, as medians:
#   1. capture of MIB MiB, console to /dev/null, each as a ratio to the child writing
#      straight to a file; the launcher's ratio against the floor's (goal at most 1.1);
#   2. the same with the console to a file (goal at most 1.1);
#   3. the start: a child that exits at once, run by the launcher and by floor_start, as
#      ratios to the child alone; launcher against floor (goal at most 1.15);
#   4. the Windows launcher's size, from the release builds where they exist (goal at
#      most 150 / 110 kB, x86 / x64).
# A shared, loaded machine widens every figure: compare ratios from one run only.
# The files go to /dev/shm where it exists.
#   bash scripts/bench-floor.sh [ROUNDS] [MIB] [STARTS]    (defaults: 15 rounds, 256 MiB, 600 starts)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export LC_ALL=C
rounds=${1:-15}
mib=${2:-256}
starts=${3:-600}

if [ ! -x build/native/bin/launcher ] || [ ! -x build/native/bin/test_child ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native -j 2 --target launcher test_child >/dev/null
fi
# In memory where the system has it: a disk's write-back would time the disk instead.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d -p /dev/shm); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
cc -O2 -static -o "$work/floor_capture" bench/floor_capture.c
cc -O2 -static -o "$work/floor_start" bench/floor_start.c
mkdir -p "$work/home" "$work/xdg" "$work/tmp" "$work/run" "$work/kit"
chmod 700 "$work/run"
cp build/native/bin/launcher "$work/kit/setup_console"
cp build/native/bin/test_child "$work/test_child"
printf '[default]\nlaunchercmd=%s/test_child\n' "$work" >"$work/kit/setup.ini"
export HOME=$work/home XDG_DATA_HOME=$work/xdg XDG_RUNTIME_DIR=$work/run TMP=$work/tmp CHILD_QUIET=1
child=$work/test_child launcher=$work/kit/setup_console

us() { local s=${1/./}; echo $((10#$s)); }  # EPOCHREALTIME (s.us) in microseconds
# time FILE COMMAND...: appends the command's wall time in microseconds to FILE.
time_to() {
  local file=$1 t0 t1
  shift
  t0=$EPOCHREALTIME
  "$@"
  t1=$EPOCHREALTIME
  echo $(($(us "$t1") - $(us "$t0"))) >>"$file"
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# ---- capture ----
export CHILD_BYTES=$((mib * 1024 * 1024))
# Each run writes into files that do not exist yet (into an empty log); the files of the
# run before are removed outside the timing, as freeing their pages is not the run's work.
direct() { "$child" >"$work/direct.out"; }
launch_null() { "$launcher" -applogloc "$work/l.log" >/dev/null; }
floor_null() { "$work/floor_capture" "$work/f.log" "$child" >/dev/null; }
launch_file() { "$launcher" -applogloc "$work/l.log" >"$work/console.out"; }
floor_file() { "$work/floor_capture" "$work/f.log" "$child" >"$work/console.out"; }
clean() { rm -f "$work/direct.out" "$work/console.out" "$work/l.log" "$work/f.log"; }
for name in direct launch_null floor_null launch_file floor_file; do : >"$work/$name.us"; done
for name in direct launch_null floor_null launch_file floor_file; do clean; $name; done  # warm-up
for ((i = 0; i < rounds; i++)); do
  for name in direct launch_null floor_null launch_file floor_file; do
    clean
    time_to "$work/$name.us" $name
  done
done
[ "$(stat -c %s "$work/console.out")" -eq "$CHILD_BYTES" ] || { echo "bench: the floor's console lost data" >&2; exit 1; }
[ "$(stat -c %s "$work/f.log")" -eq "$CHILD_BYTES" ] || { echo "bench: the floor's log lost data" >&2; exit 1; }
clean
launch_file
[ "$(stat -c %s "$work/console.out")" -eq "$CHILD_BYTES" ] || { echo "bench: the launcher's console lost data" >&2; exit 1; }
[ "$(stat -c %s "$work/l.log")" -gt "$CHILD_BYTES" ] || { echo "bench: the launcher's log lost data" >&2; exit 1; }
clean
unset CHILD_BYTES

# ---- start ----
start_direct() { "$child" >/dev/null; }
start_launch() { "$launcher" -applogloc "$work/s.log" >/dev/null; }
start_floor() { "$work/floor_start" "$work/sf.log" "$child" >/dev/null; }
for name in start_direct start_launch start_floor; do : >"$work/$name.us"; done
for _ in 1 2 3 4 5; do start_direct; start_launch; start_floor; done
for ((i = 0; i < starts; i++)); do
  for name in start_direct start_launch start_floor; do time_to "$work/$name.us" $name; done
done

size_of() { [ -f "$1" ] && echo $(($(stat -c %s "$1") / 1024)) || echo "-"; }
x86=$(size_of build/release-windows-x86/bin/launcher.exe)
x64=$(size_of build/release-windows-x64/bin/launcher.exe)

awk -v d="$(median "$work/direct.us")" -v ln="$(median "$work/launch_null.us")" \
    -v fn="$(median "$work/floor_null.us")" -v lf="$(median "$work/launch_file.us")" \
    -v ff="$(median "$work/floor_file.us")" -v sd="$(median "$work/start_direct.us")" \
    -v sl="$(median "$work/start_launch.us")" -v sf="$(median "$work/start_floor.us")" \
    -v mib="$mib" -v rounds="$rounds" -v starts="$starts" -v x86="$x86" -v x64="$x64" 'BEGIN {
  printf "launcher against its floor (medians; capture %d MiB x %d rounds, start x %d)\n", mib, rounds, starts
  printf "  child straight to a file           %9.1f ms\n", d / 1000
  printf "1 capture, console /dev/null: launcher %.2fx, floor %.2fx -> %.2f of the floor (goal <= 1.10)\n", ln / d, fn / d, ln / fn
  printf "2 capture, console to a file: launcher %.2fx, floor %.2fx -> %.2f of the floor (goal <= 1.10)\n", lf / d, ff / d, lf / ff
  printf "  child alone                        %9.3f ms\n", sd / 1000
  printf "3 start: launcher %.2fx, floor %.2fx -> %.2f of the floor (goal <= 1.15)\n", sl / sd, sf / sd, sl / sf
  printf "4 launcher.exe release: x86 %s kB, x64 %s kB (goal <= 150 / 110 kB; \"-\": not built)\n", x86, x64
}'
