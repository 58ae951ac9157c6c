#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and quiet. The Wine prefix lives in the
# build tree beside the program's bin/ folder unless WINEPREFIX is already set: wineprefix,
# or wineprefix-win32 for 32-bit Windows (WINEARCH=win32).
set -u
exe=${1:?usage: wine-run.sh PROGRAM.exe [ARGS...]}
arch=${WINEARCH:-win64}
if [ -z "${WINEPREFIX:-}" ]; then
  bindir=$(cd "$(dirname "$exe")" && pwd)
  suffix=
  [ "$arch" = win32 ] && suffix=-win32
  export WINEPREFIX="$(dirname "$bindir")/wineprefix$suffix"
fi
# A test may ask for one of Wine's trace channels (LAUNCHER_TEST_WINEDEBUG): the message
# boxes a run creates, say.
export WINEDEBUG=${LAUNCHER_TEST_WINEDEBUG:--all} DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=$arch

# The machine field of a PE file (014c: x86), empty for anything else.
machine() {
  local at
  at=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') && [ -n "$at" ] || return 0
  od -An -tx2 -j$((at + 4)) -N2 "$1" 2>/dev/null | tr -d ' '
}
# An x86 program, and anything on 32-bit Windows, starts with the 32-bit loader (in a
# 64-bit prefix that is a 32-bit program on 64-bit Windows); the rest with the 64-bit one.
loader=/usr/lib/wine/wine64
if [ "$arch" = win32 ] || [ "$(machine "$exe")" = 014c ]; then loader=/usr/lib/wine/wine; fi
[ -x "$loader" ] || loader=$(command -v wine64 || command -v wine)
exec "$loader" "$@"
