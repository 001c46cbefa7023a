#!/usr/bin/env bash
# Installs the toolkit of a build directory (default build/) into a
# temporary prefix, checks that the installed libraries find each other
# through $ORIGIN, and builds caller/digestabc.cpp against the installation twice:
# with pkg-config and with find_package(trv).  Both programs load the
# software provider and check SHA-1("abc").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-${TRV_BUILD_DIR:-$top/build}}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
pc=$(find "$prefix" -name trv.pc)
libdir=$(cd "$(dirname "$pc")/.." && pwd)
for lib in "$libdir"/libtrv*.so; do
    runpath=$(readelf -d "$lib" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [ "$runpath" = '$ORIGIN' ] || { echo "install test: $lib has RUNPATH '$runpath'" >&2; exit 1; }
done
[ -e "$libdir/libtrvsoft.so" ] || { echo "install test: no libtrvsoft.so beside libtrvcore.so" >&2; exit 1; }

# The build tree stays out of reach: only the installation is on the paths.
export PKG_CONFIG_PATH=$(dirname "$pc")
c++ -std=c++17 -Wall -Wextra -Werror "$here/caller/digestabc.cpp" -o "$work/digestabc-pc" \
    $(pkg-config --cflags --libs trv) -Wl,-rpath,"$(pkg-config --variable=libdir trv)"
env -u LD_LIBRARY_PATH "$work/digestabc-pc"

cmake -S "$here/caller" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$work/cmake" >/dev/null
env -u LD_LIBRARY_PATH "$work/cmake/digestabc"
echo "install test: passed (pkg-config and find_package)"
