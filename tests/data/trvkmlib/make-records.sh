#!/bin/sh
# Record fixtures, made by openssl from key.pem and req.der:
#   rec-v3.der   serial 0x0aff, notAfter in 2048 (past the 32-bit range),
#                keyUsage critical, then subjectAltName not critical
#   rec-v1.der   a version 1 certificate (no extensions), serial 5
set -eu
cd "$(dirname "$0")"
openssl req -x509 -new -key key.pem -subj "/C=US/O=Acme/CN=records" -set_serial 0x0aff -days 8000 \
    -addext "keyUsage=critical,digitalSignature,keyCertSign" -addext "subjectAltName=DNS:example.com" \
    -outform DER -out rec-v3.der
openssl x509 -req -inform DER -in req.der -key key.pem -set_serial 5 -days 30 -outform DER -out rec-v1.der
