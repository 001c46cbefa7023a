#!/bin/sh
# Fixtures of the framework tests, all made by openssl:
#   root.der, intermediate.der, leaf.der  a chain of RSA certificates signed
#                                         with SHA-1 (root self-signed)
#   root-tbs.der                          the root's tbsCertificate
#   root.crl.der, intermediate.crl.der    an empty CRL of each CA
#   digests.txt                           openssl dgst -sha1 of the DER files
#   recordids.txt                         "<id> <DER of the INTEGER>" for the
#                                         32 bits of each ID read as signed
#   positive.der                          INTEGER 2147483648 in its five-byte form
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

ca_ext="basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign"
printf '%s\n' "$ca_ext" > "$tmp/ca.ext"
printf 'basicConstraints=CA:FALSE\n' > "$tmp/leaf.ext"

openssl genrsa -out "$tmp/root.key" 2048 2>/dev/null
openssl req -x509 -new -key "$tmp/root.key" -sha1 -days 7300 -set_serial 1 \
    -subj "/C=US/O=Trv Test/CN=Trv Test Root" -out "$tmp/root.pem"

openssl genrsa -out "$tmp/intermediate.key" 2048 2>/dev/null
openssl req -new -key "$tmp/intermediate.key" -subj "/C=US/O=Trv Test/CN=Trv Test Intermediate" \
    -out "$tmp/intermediate.csr"
openssl x509 -req -in "$tmp/intermediate.csr" -CA "$tmp/root.pem" -CAkey "$tmp/root.key" -sha1 \
    -days 3650 -set_serial 2 -extfile "$tmp/ca.ext" -out "$tmp/intermediate.pem" 2>/dev/null

openssl genrsa -out "$tmp/leaf.key" 2048 2>/dev/null
openssl req -new -key "$tmp/leaf.key" -subj "/C=US/O=Trv Test/CN=leaf.trv.test" -out "$tmp/leaf.csr"
openssl x509 -req -in "$tmp/leaf.csr" -CA "$tmp/intermediate.pem" -CAkey "$tmp/intermediate.key" -sha1 \
    -days 365 -set_serial 3 -extfile "$tmp/leaf.ext" -out "$tmp/leaf.pem" 2>/dev/null

for c in root intermediate leaf; do
    openssl x509 -in "$tmp/$c.pem" -outform DER -out "$c.der"
done
openssl asn1parse -inform DER -in root.der -strparse 4 -noout -out root-tbs.der

for c in root intermediate; do
    : > "$tmp/$c.index"
    echo 01 > "$tmp/$c.crlnumber"
    cat > "$tmp/$c.cnf" <<CNF
[ ca ]
default_ca = this_ca
[ this_ca ]
database = $tmp/$c.index
crlnumber = $tmp/$c.crlnumber
default_md = sha1
default_crl_days = 3650
CNF
    openssl ca -config "$tmp/$c.cnf" -gencrl -keyfile "$tmp/$c.key" -cert "$tmp/$c.pem" \
        -out "$tmp/$c.crl.pem" 2>/dev/null
    openssl crl -in "$tmp/$c.crl.pem" -outform DER -out "$c.crl.der"
done

openssl verify -CAfile "$tmp/root.pem" -untrusted "$tmp/intermediate.pem" "$tmp/leaf.pem" >/dev/null

# The leaf's issuer and subject names: the fourth and sixth elements of its
# tbsCertificate (after the version, serial number and signature algorithm).
at() { openssl asn1parse -inform DER -in leaf.der | awk -F: '/d=2/ {print $1 + 0}' | sed -n "$1p"; }
openssl asn1parse -inform DER -in leaf.der -strparse "$(at 4)" -noout -out "$tmp/leaf-issuer.der"
openssl asn1parse -inform DER -in leaf.der -strparse "$(at 6)" -noout -out "$tmp/leaf-subject.der"

: > digests.txt
for f in root.der root-tbs.der intermediate.der leaf.der "$tmp/leaf-issuer.der" "$tmp/leaf-subject.der"; do
    echo "$(basename "$f") $(openssl dgst -sha1 -r "$f" | cut -d' ' -f1)" >> digests.txt
done

hex() { od -An -tx1 "$1" | tr -d ' \n'; }
: > recordids.txt
for id in 1 2147483647 2147483648 4294967295; do
    signed=$id
    [ "$id" -ge 2147483648 ] && signed=$((id - 4294967296))
    openssl asn1parse -genstr "INTEGER:$signed" -noout -out "$tmp/id.der" >/dev/null
    echo "$id $(hex "$tmp/id.der")" >> recordids.txt
done
openssl asn1parse -genstr "INTEGER:2147483648" -noout -out positive.der >/dev/null
