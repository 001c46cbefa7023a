#!/usr/bin/env bash
# Builds examples/certificates.c against the public headers and the built
# libraries alone, runs it in a temporary folder and shows the certificates
# it made with openssl.  The build folder is the first argument (default
# build/, or $TRV_BUILD_DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-${TRV_BUILD_DIR:-$top/build}}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/trv-example.XXXXXX")
trap 'rm -rf "$work"' EXIT
flags=()
# A sanitizer build's libraries want the program built the same way.
if grep -q '^TRV_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  flags=(-fsanitize=address,undefined -fno-omit-frame-pointer)
fi
cc -std=c99 -Wall -Wextra -pedantic -Werror -D_POSIX_C_SOURCE=200809L "${flags[@]}" -I "$top/trvkmlib/include" \
  "$top/examples/certificates.c" -o "$work/certificates" -L "$build/lib" -ltrvkeys -Wl,-rpath,"$build/lib"
echo "== examples/certificates.c"
"$work/certificates" "$work"
for cert in ca.pem server.pem; do
  echo "== $cert"
  openssl x509 -noout -subject -issuer -dates -in "$work/$cert"
done
