#!/usr/bin/env bash
# Runs a Windows program under wine64, headless and quiet. The Wine prefix lives in the
# build tree beside the program's bin/ folder unless WINEPREFIX is already set.
set -u
exe=${1:?usage: wine-run.sh PROGRAM.exe [ARGS...]}
if [ -z "${WINEPREFIX:-}" ]; then
  bindir=$(cd "$(dirname "$exe")" && pwd)
  export WINEPREFIX="$(dirname "$bindir")/wineprefix"
fi
export WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader=$(command -v wine64 || command -v wine)
exec "$loader" "$@"
