#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/build.sh"
build=${TRV_BUILD_DIR:-$top/build}
cd "$build"
ctest --output-on-failure -j "${TRV_JOBS:-$(nproc)}" --timeout 600
