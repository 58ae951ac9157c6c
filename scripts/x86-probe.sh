#!/usr/bin/env bash
# Tells whether this machine can run the Windows x86 tests: its kernel must run 32-bit
# programs (not every kernel does, whatever the processor) and Wine's 32-bit loader must be
# installed.
#   x86-probe.sh           both
#   x86-probe.sh kernel    the kernel only (before anything is installed)
# Exits 0 when it can; otherwise 1, printing one line that says why.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/build"
probe=$(mktemp "$root/build/x86-probe.XXXXXX")
trap 'rm -f "$probe"' EXIT
# A whole 32-bit Linux program of 93 bytes: an ELF header, one loadable segment, and
# exit(42) through the 32-bit system call gate (xor ebx,ebx; mov bl,42; xor eax,eax;
# inc eax; int 0x80). Built here so that the probe needs nothing installed.
printf '\177ELF\1\1\1\0\0\0\0\0\0\0\0\0\2\0\3\0\1\0\0\0\124\200\4\10\64\0\0\0\0\0\0\0\0\0\0\0\64\0\40\0\1\0\0\0\0\0\0\0' >"$probe"
printf '\1\0\0\0\0\0\0\0\0\200\4\10\0\200\4\10\135\0\0\0\135\0\0\0\5\0\0\0\0\20\0\0' >>"$probe"
printf '\61\333\263\52\61\300\100\315\200' >>"$probe"
chmod +x "$probe"
"$probe" 2>/dev/null
status=$?
if [ $status -ne 42 ]; then
  echo "this machine cannot run 32-bit programs (a 32-bit probe ended with status $status, not 42)"
  exit 1
fi
if [ "${1:-}" != kernel ] && [ ! -x /usr/lib/wine/wine ]; then
  echo "Wine's 32-bit loader /usr/lib/wine/wine is not installed (package wine32:i386)"
  exit 1
fi
exit 0
