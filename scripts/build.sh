#!/usr/bin/env bash
# Installs what is missing and builds the whole toolkit into build/ (or $TRV_BUILD_DIR).
# TRV_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer;
# TRV_WERROR=1 fails the build on a compiler warning; TRV_BENCH=0 leaves the
# benchmarks and their generated data out.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-packages.sh"
build=${TRV_BUILD_DIR:-$top/build}
# The Java bridge builds against OpenJDK 17, which CMake finds through JAVA_HOME.
jdk=/usr/lib/jvm/java-17-openjdk-$(dpkg --print-architecture)
[ -d "$jdk" ] && export JAVA_HOME=$jdk
sanitize=OFF
[ "${TRV_SANITIZE:-0}" = 1 ] && sanitize=ON
werror=OFF
[ "${TRV_WERROR:-0}" = 1 ] && werror=ON
bench=ON
[ "${TRV_BENCH:-1}" = 0 ] && bench=OFF
cmake -S "$top" -B "$build" -G Ninja -DTRV_SANITIZE=$sanitize -DTRV_WERROR=$werror -DTRV_BENCH=$bench >/dev/null
cmake --build "$build" -j "${TRV_JOBS:-$(nproc)}"
if [ -x "$top/scripts/example.sh" ]; then
  "$top/scripts/example.sh" "$build"
fi
