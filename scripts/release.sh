#!/usr/bin/env bash
# Builds the release and writes dist/: for Windows x86, Windows x64 and this POSIX host,
# every shipped program (launcher_ship() in CMakeLists.txt) built in a release
# configuration from a clean build folder (build/release-<platform>), packed with the
# example setup.ini, KIT-LAYOUT.txt (written from docs/kits.md), CHANGELOG.md, the
# operations, kit and kitcheck guides and a runnable example kit (example-kit/) into
# tarvok-launcher-<version>-<platform>.zip (Windows) or .tar.gz (POSIX), and SHA256SUMS
# over the archives.
# The same commit gives the same bytes from any folder. Archive times (and the signing
# time) are SOURCE_DATE_EPOCH, by default the last commit's time.
# With LAUNCHER_SIGN_CERT and LAUNCHER_SIGN_KEY set the Windows programs are signed first
# (scripts/sign.sh says how); without them the release is unsigned and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "release: no commit to take the time from; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

sign=false
if [ -n "${LAUNCHER_SIGN_CERT:-}${LAUNCHER_SIGN_KEY:-}" ]; then
  [ -n "${LAUNCHER_SIGN_CERT:-}" ] && [ -n "${LAUNCHER_SIGN_KEY:-}" ] ||
    { echo "release: set both LAUNCHER_SIGN_CERT and LAUNCHER_SIGN_KEY, or neither" >&2; exit 1; }
  sign=true
fi

# Every release build starts from nothing, ccache included: its bytes must come from the
# sources alone (the reproducibility test builds the release twice and compares them).
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
export CCACHE_DISABLE=1

jobs=$(nproc 2>/dev/null || echo 2)
host=$(uname -s | tr '[:upper:]' '[:lower:]')-$(uname -m)
stage=build/release-stage
rm -rf "$stage" dist
mkdir -p "$stage" dist

platforms=(windows-x86 windows-x64 native)
# The three builds run side by side (each ends in a link that one core does alone); what
# each printed is shown in turn.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for platform in "${platforms[@]}"; do
  preset=release-$platform
  (rm -rf "build/$preset" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs") \
    >"$logs/$platform" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!platforms[@]}"; do
  wait "${pids[$i]}" || failed+=("release-${platforms[$i]}")
  echo "== build release-${platforms[$i]}"
  cat "$logs/${platforms[$i]}"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "release: the build failed: ${failed[*]}" >&2
  exit 1
fi
for platform in "${platforms[@]}"; do
  preset=release-$platform
  version=$(sed -n 's/^#define LAUNCHER_VERSION "\(.*\)"$/\1/p' "build/$preset/generated/launcher_version.h")
  case $platform in
    windows-*) name=tarvok-launcher-$version-$platform archive=zip ;;
    *) name=tarvok-launcher-$version-$host archive=tar.gz ;;
  esac
  cmake --install "build/$preset" --prefix "$stage/$name" >/dev/null
  if $sign && [ "$archive" = zip ]; then
    bash scripts/sign.sh "$stage/$name"/*.exe
  fi
  # The example kit's launcher is the shipped one, signed where that is, named as a kit.
  exe=
  [ "$archive" = zip ] && exe=.exe
  cp -p "$stage/$name/launcher$exe" "$stage/$name/example-kit/setup_console$exe"
  python3 scripts/pack.py "$stage/$name" "dist/$name.$archive" --time "$SOURCE_DATE_EPOCH"
done

(cd dist && LC_ALL=C sha256sum -- * >SHA256SUMS)

echo "== dist"
for f in dist/*; do
  printf '%10d  %s\n' "$(stat -c %s "$f")" "$f"
done
for f in "$stage"/*/*; do
  [ -f "$f" ] || continue
  case $f in *.ini | *.txt | *.md) ;; *) printf '%10d  %s\n' "$(stat -c %s "$f")" "${f#"$stage"/}" ;; esac
done
if $sign; then
  echo "release: the Windows programs are signed"
else
  echo "release: unsigned (set LAUNCHER_SIGN_CERT and LAUNCHER_SIGN_KEY to sign; see scripts/sign.sh)"
fi
