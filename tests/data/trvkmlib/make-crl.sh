#!/bin/sh
# crl.der: an empty CRL of the fixture certificate's issuer (cert.der,
# key.pem), made by openssl ca -gencrl.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/index.txt"
echo 01 > "$work/crlnumber"
openssl x509 -inform DER -in cert.der -out "$work/ca.pem"
cat > "$work/ca.cnf" <<CNF
[ ca ]
default_ca = fixture
[ fixture ]
database = $work/index.txt
crlnumber = $work/crlnumber
certificate = $work/ca.pem
private_key = key.pem
default_md = sha256
default_crl_days = 3650
CNF
openssl ca -config "$work/ca.cnf" -gencrl -out "$work/crl.pem"
openssl crl -in "$work/crl.pem" -outform DER -out crl.der
