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
# Python loads libtrvkeys below: under a sanitizer build the interpreter
# needs the sanitizer's runtime preloaded, and its own leaks are not ours.
python=(/usr/bin/python3)
# A sanitizer build's libraries want the program built the same way.
if grep -q '^TRV_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  flags=(-fsanitize=address,undefined -fno-omit-frame-pointer)
  python=(env LD_PRELOAD="$(cc -print-file-name=libasan.so)" ASAN_OPTIONS=detect_leaks=0 /usr/bin/python3)
fi
cc -std=c99 -Wall -Wextra -pedantic -Werror -D_POSIX_C_SOURCE=200809L "${flags[@]}" -I "$top/trvkmlib/include" \
  "$top/examples/certificates.c" -o "$work/certificates" -L "$build/lib" -ltrvkeys -Wl,-rpath,"$build/lib"
echo "== examples/certificates.c"
"$work/certificates" "$work"
for cert in ca.pem server.pem; do
  echo "== $cert"
  openssl x509 -noout -subject -issuer -dates -in "$work/$cert"
done

# The secure-socket client against openssl s_server on a free loopback port:
# openssl makes a CA and the server's certificate, a new key database
# trusts the CA (through libtrvkeys' C interface), and the client sends a
# line that the server answers reversed.
client=$build/bin/trvsock-client
[ -x "$client" ] || { echo "example.sh: $client not built" >&2; exit 1; }
echo "== trvsock-client against openssl s_server"
# Signatures are SHA-1: the validation knows MD5 and SHA-1 ones.
printf '[ req ]\ndistinguished_name = name\n[ name ]\n' > "$work/req.cnf"
openssl req -config "$work/req.cnf" -x509 -newkey rsa:2048 -sha1 -nodes -keyout "$work/ca.key" -out "$work/ca.crt" \
  -subj "/CN=Example Root" -days 2 -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -config "$work/req.cnf" -newkey rsa:2048 -nodes -keyout "$work/server.key" -out "$work/server.csr" \
  -subj "/CN=localhost" 2>/dev/null
openssl x509 -req -sha1 -in "$work/server.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -out "$work/server.crt" 2>/dev/null
openssl x509 -in "$work/ca.crt" -outform DER -out "$work/ca.der"
"${python[@]}" - "$build/lib/libtrvkeys.so" "$work/client.kdb" "$work/ca.der" <<'PY'
import ctypes, sys
kit = ctypes.CDLL(sys.argv[1])
handle = ctypes.c_uint()
der = open(sys.argv[3], "rb").read()
for what, code in (("TRVKM_Init", lambda: kit.TRVKM_Init()),
                   ("TRVKM_CreateNewKeyDb", lambda: kit.TRVKM_CreateNewKeyDb(sys.argv[2].encode(), b"example pw 2", 0,
                                                                              ctypes.byref(handle))),
                   ("TRVKM_StoreCACert", lambda: kit.TRVKM_StoreCACert(handle, der, len(der), b"Example Root")),
                   ("TRVKM_CloseKeyDb", lambda: kit.TRVKM_CloseKeyDb(handle))):
    rc = code()
    print("client.kdb: %-40s %d" % (what, rc))
    if rc != 0:
        sys.exit(1)
PY
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# s_server ends at the end of its standard input: a pipe this script holds
# open until it exits.
mkfifo "$work/server.in"
openssl s_server -rev -accept "127.0.0.1:$port" -tls1 -cipher 'NULL-MD5:NULL-SHA:@SECLEVEL=0' \
  -cert "$work/server.crt" -key "$work/server.key" < "$work/server.in" > "$work/s_server.log" 2>&1 &
server=$!
exec 3> "$work/server.in"
trap 'exec 3>&-; kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do (echo > "/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
answer=$( (echo "hello from trvsock-client"; sleep 1) |
  "$client" -connect "127.0.0.1:$port" -keydb "$work/client.kdb" -pass "example pw 2" -tls1 -cipher 0201)
echo "sent:     hello from trvsock-client"
echo "received: $answer"
[ "$answer" = "tneilc-kcosvrt morf olleh" ]
