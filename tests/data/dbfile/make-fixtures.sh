#!/bin/sh
# Writes the hand-made table fixtures of the key database store tests.
set -e
cd "$(dirname "$0")"
python3 make-fixtures.py
python3 make-fields.py
# A version 1 certificate (no version field) whose issuer and serial number
# together need two length octets.
long=$(printf 'a%.0s' $(seq 1 60))
key=$(mktemp)
openssl req -new -newkey rsa:1024 -nodes -keyout "$key" -subj "/CN=long name v1/O=$long/OU=$long/L=$long/ST=$long" |
    openssl x509 -req -signkey "$key" -days 3650 -set_serial 0x00ff00112233445566778899 -outform DER \
        -out cert-v1-long-names.der
rm -f "$key"
for f in *.kdb *.rdb; do python3 tablecheck.py dump "$f" | head -1 | sed "s/^/$f: /"; done
