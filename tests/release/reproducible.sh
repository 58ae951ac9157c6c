#!/usr/bin/env bash
# The release built a second time gives the same bytes: copies the source tree into a
# temporary folder (so both the source and the build folders differ), runs
# scripts/release.sh there with the same SOURCE_DATE_EPOCH and no signing, and compares
# its programs (unpacked in build/release-stage) and every file of its dist/ with those of
# the release in SOURCE (the release_build fixture's).
#   reproducible.sh SOURCE
set -euo pipefail
src=$(cd "${1:?usage: reproducible.sh SOURCE}" && pwd)
[ -f "$src/dist/SHA256SUMS" ] || { echo "no release in $src/dist to compare with"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
copy=$tmp/second-copy
mkdir "$copy"
tar -C "$src" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$copy" -xf -

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct)}
unset LAUNCHER_SIGN_CERT LAUNCHER_SIGN_KEY
start=$(date +%s)
bash "$copy/scripts/release.sh" >"$tmp/release.log" 2>&1 || { cat "$tmp/release.log"; exit 1; }
echo "second release build: $(($(date +%s) - start)) s"
grep -q "^release: unsigned" "$tmp/release.log" || { echo "FAIL: the unsigned release does not say so"; exit 1; }

failed=0
compare() {  # folder relative to both trees
  local a=$src/$1 b=$copy/$1 rel
  while IFS= read -r rel; do
    if cmp -s "$a/$rel" "$b/$rel"; then
      echo "same: $1/$rel"
    else
      echo "FAIL: $1/$rel differs between $a and $b"
      cmp -l "$a/$rel" "$b/$rel" 2>&1 | head -n 5 || true
      failed=1
    fi
  done < <(cd "$a" && find . -type f | sed "s|^\./||" | sort)
  if [ "$(cd "$a" && find . | sort)" != "$(cd "$b" && find . | sort)" ]; then
    echo "FAIL: $1 holds other files in the two builds"
    diff <(cd "$a" && find . | sort) <(cd "$b" && find . | sort) || true
    failed=1
  fi
}
compare build/release-stage
compare dist
exit $failed
