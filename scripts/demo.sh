#!/usr/bin/env bash
# The launcher's main job on the example kit: sets up what is missing, builds the native
# launcher and the example wizard (Java), lays out build/example-kit with the launcher
# named setup_console beside setup.ini and wizard.jar, runs it, and shows the wizard's
# output, the exit status and where the log is.
#   bash scripts/demo.sh                 runs: setup_console hello "two words" -exitcode 3
#   bash scripts/demo.sh ARGS...         runs: setup_console ARGS...
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh

echo "== build (native preset: launcher and example wizard)"
cmake --preset native >/dev/null
cmake --build --preset native -j 2 --target launcher example_wizard >/dev/null

java=$(command -v java) || { echo "demo: no Java runtime found" >&2; exit 1; }
java_home=$(dirname "$(dirname "$(readlink -f "$java")")")

kit=$root/build/example-kit
rm -rf "$kit"
mkdir -p "$kit"
cp build/native/bin/launcher "$kit/setup_console"
cp build/native/examples/wizard.jar "$kit/"
# The example names a Java runtime; this machine's one goes in its place.
sed "s|^JAVA_HOME=.*|JAVA_HOME=$java_home|" examples/setup.ini >"$kit/setup.ini"

if [ $# -eq 0 ]; then set -- hello "two words" -exitcode 3; fi
echo "== the kit: $kit"
ls -l "$kit" | sed 1d
echo "== run: $kit/setup_console$(printf ' %q' "$@")"
echo "-- the wizard's output (copied to the console by the launcher):"
set +e
"$kit/setup_console" "$@"
status=$?
set -e
echo "--"
echo "exit status: $status"

# The default log: <data location>/setup_console_<time stamp>.log, the data location
# being $XDG_DATA_HOME/Tarvok/TarvokPlover or ~/.local/share/Tarvok/TarvokPlover.
data=${XDG_DATA_HOME:-}
case $data in /*) ;; *) data=$HOME/.local/share ;; esac
data=$data/Tarvok/TarvokPlover
log=$(ls -t "$data"/setup_console_*.log 2>/dev/null | head -n 1 || true)
if [ -n "$log" ]; then
  echo "log: $log"
  echo "-- its entries (the wizard's output stands between them in the file):"
  grep -E '^(INFO|WARNING|ERROR): ' "$log"
else
  echo "log: none found in $data"
fi
exit 0
