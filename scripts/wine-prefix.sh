#!/usr/bin/env bash
# Creates (or checks) the Wine prefix given as $1, headless: 64-bit Windows, or 32-bit
# Windows with WINEARCH=win32.
set -eu
arch=${WINEARCH:-win64}
export WINEPREFIX=$1 WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=$arch
mkdir -p "$WINEPREFIX"
loader=/usr/lib/wine/wine64
[ "$arch" = win32 ] && loader=/usr/lib/wine/wine
[ -x "$loader" ] || loader=$(command -v wine64 || command -v wine)
# Wine's services start with the first program and live as long as the wineserver; they
# must not hold the caller's output open (ctest would wait for them forever).
"$loader" cmd /c exit 0 </dev/null >/dev/null 2>&1
echo "wine prefix ready: $WINEPREFIX"
