#!/usr/bin/env bash
# Placeholder expansion against the size of its result (Google Benchmark): 30,000
# placeholders in one text, a doubling chain of properties up to the 1 MiB bound, the
# chain of 40 lines stopped at the bound, and the former search-from-the-start
# replacement for comparison. Linear when ns_per_byte stays flat and BigO reads "N".
#   bash scripts/bench-expansion.sh [GOOGLE BENCHMARK OPTIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native -j 2 --target expansion_bench >/dev/null
exec build/native/bin/expansion_bench "$@"
