#!/bin/sh
# Signed public key and challenge fixtures, made by openssl from key.pem:
#   spkac.der       openssl spkac -key key.pem -challenge hello, Base64 decoded
#   spkac-pub.der   the key's SubjectPublicKeyInfo (openssl pkey -pubout)
#   spkac-sig.bin   the signature bytes inside spkac.der (openssl asn1parse)
set -eu
cd "$(dirname "$0")"
openssl spkac -key key.pem -challenge hello | sed -n 's/^SPKAC=//p' | base64 -d > spkac.der
openssl pkey -in key.pem -pubout -outform DER -out spkac-pub.der
# The signature is the last element of the outer SEQUENCE: a BIT STRING
# whose header (hl bytes) and unused-bits count (0) come off.
line=$(openssl asn1parse -inform DER -in spkac.der | grep 'd=1 .*BIT STRING' | tail -n 1)
offset=$(echo "$line" | sed 's/^ *\([0-9]*\):.*/\1/')
header=$(echo "$line" | sed 's/.*hl= *\([0-9]*\) .*/\1/')
openssl asn1parse -inform DER -in spkac.der -offset "$offset" -noout -out bits.tmp
tail -c +"$((header + 2))" bits.tmp > spkac-sig.bin
rm -f bits.tmp
