#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ for as long as asked: each target in turn, starting
# from its committed seeds and from what earlier runs found (kept in build/fuzz/corpus,
# never in the committed seeds). A finding stops that target and is kept in
# build/fuzz/artifacts; the script then ends with a failure.
#   bash scripts/fuzz.sh [SECONDS PER TARGET] [TARGET...]
#   targets: option_parse profile_reader command_split launch_command (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh >/dev/null

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(option_parse profile_reader command_split launch_command kitcheck)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2 --target "${targets[@]/%/_fuzzer}" >/dev/null

rc=0
for t in "${targets[@]}"; do
  work="$root/build/fuzz/corpus/$t"
  mkdir -p "$work" "$root/build/fuzz/artifacts"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  echo "== $t for ${seconds}s"
  if ! "build/fuzz/bin/${t}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 "${dict[@]}" \
      -artifact_prefix="$root/build/fuzz/artifacts/$t-" -print_final_stats=1 "$work" "$root/fuzz/corpus/$t" \
      2> >(grep -E "^(Done|stat::|==|SUMMARY|ERROR|INFO: seed)|Test unit written" >&2); then
    rc=1
  fi
done
exit $rc
