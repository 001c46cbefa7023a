#!/usr/bin/env bash
# The timing run of the CBC record check (Lucky 13): builds
# bench_cbc_timing and runs it, ratio of the slowest case's median to the
# fastest's first.  The build folder is the first argument (default build/,
# or $TRV_BUILD_DIR); further arguments go to the benchmark.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${TRV_BUILD_DIR:-$top/build}}
shift || true
[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_cbc_timing >/dev/null
"$build/bin/bench_cbc_timing" "$@"
