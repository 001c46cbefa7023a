#!/usr/bin/env bash
# Records the seeds of fuzz_ssl_server: the flights of openssl s_client
# (TLS 1.0) and NSS tstclnt (SSL 3.0) against a listener that answers with a fixed first flight
# (record-client-flights.py), and two hellos made here: one that resumes
# the target's cached session and an SSL 2.0-form one.
set -euo pipefail
cd "$(dirname "$0")"
out=fuzz_ssl_server
chain=../../tests/data/valnative
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
certutil -N -d "sql:$work" --empty-password
openssl x509 -in "$chain/leaf.pem" -outform DER -out "$work/leaf.der"
cert=$work/leaf.der
mkdir -p "$out"
rm -f "$out"/*
record() { /usr/bin/python3 record-client-flights.py "$@"; }
s_client=(openssl s_client -connect '127.0.0.1:{port}' -tls1 -cipher 'NULL-SHA:AES128-SHA:@SECLEVEL=0')

record "$out/openssl-tls1" 0 "$cert" 0 "${s_client[@]}"
record "$out/openssl-tls1-client-cert" 1 "$cert" 1 "${s_client[@]}" \
    -cert "$chain/leaf.pem" -key "$chain/leaf.key"
record "$out/nss-ssl3" 0 "$cert" 0 tstclnt -d "sql:$work" -h 127.0.0.1 -p '{port}' -V ssl3:ssl3 -c z -o

# A TLS 1.0 hello offering the target's cached session (NULL-SHA), then the
# client's change cipher spec and a Finished of the right size.
/usr/bin/python3 - "$out/resumed-tls1" <<'PY'
import struct, sys
body = b"\x03\x01" + bytes(32) + b"\x20" + bytes([0x5E, 0x55, 0x10, 0x4E]) * 8 + b"\x00\x04\x00\x02\x00\xff\x01\x00"
hello = b"\x01" + struct.pack(">I", len(body))[1:] + body
flight = b"\x16\x03\x01" + struct.pack(">H", len(hello)) + hello
flight += b"\x14\x03\x01\x00\x01\x01"
flight += b"\x16\x03\x01\x00\x24" + b"\x14\x00\x00\x0c" + bytes(32)
open(sys.argv[1], "wb").write(b"\x00" + flight)
PY
# An SSL 2.0-form hello at version 3.1 (after the flag byte): NULL-SHA,
# 3DES and the SCSV.
printf '00 80 32 01 03 01 00 09 00 00 00 20 00 00 02 00 00 0a 00 00 ff %s' \
    "$(printf '%02x ' $(seq 1 32))" | xxd -r -p > "$out/v2-form-hello"
ls -l "$out"
