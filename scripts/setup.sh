#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine.
# Quick when everything is already there.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
have_cmd g++ || need+=(g++)
# clang with libFuzzer and the sanitizers' runtimes, for the fuzz preset.
have_cmd clang++ || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
have_cmd x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64)
have_cmd i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686)
have_pkg googletest || need+=(googletest)
have_pkg libgtest-dev || need+=(libgtest-dev)
have_pkg libgmock-dev || need+=(libgmock-dev)
have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
[ -x /usr/lib/wine/wine64 ] || need+=(wine wine64)
have_cmd javac || need+=(default-jdk-headless)
have_cmd python3 || need+=(python3)
# The release: Authenticode signing, and the throwaway certificate its test makes.
have_cmd osslsigncode || need+=(osslsigncode)
have_cmd openssl || need+=(openssl)
# The Japanese locale, under which Wine gives Windows programs code page 932 (double-byte).
have_pkg locales || need+=(locales)
# mkfs.btrfs and btrfs, for the run exclusion test on a btrfs subvolume (root only).
have_pkg btrfs-progs || need+=(btrfs-progs)

if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends "${need[@]}" >/dev/null
fi
echo "setup: all tools present"

# ja_JP.UTF-8 for the tests of double-byte names under Wine (code page 932).
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 && echo "setup: locale ja_JP.UTF-8 made"
fi

# The Windows x86 tests need Wine's 32-bit loader, from the i386 architecture; only where
# this machine's kernel runs 32-bit programs (scripts/x86-probe.sh). Elsewhere nothing is
# installed and scripts/test.sh skips those runs.
probe=$(dirname "$0")/x86-probe.sh
if ! why=$(bash "$probe" kernel); then
  echo "setup: $why: the Windows x86 test runs will be skipped"
elif [ ! -x /usr/lib/wine/wine ]; then
  echo "setup: installing wine32:i386 for the Windows x86 test runs"
  export DEBIAN_FRONTEND=noninteractive
  if dpkg --add-architecture i386 && apt-get update -qq &&
     apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null; then
    echo "setup: wine32 present"
  else
    echo "setup: wine32:i386 could not be installed: the Windows x86 test runs will be skipped"
  fi
fi
