#!/bin/sh
# Fixtures of the trust and query tests, made by openssl:
#   a.der, b.der, c.der   self-signed certificates of ../key.pem (1024 bits),
#                         serials 1 to 3, one public key for the three
#   wide.der              a self-signed certificate of a 2048-bit key
#   root.der, inter.der, leaf.der
#                         a chain: root R (self-signed CA), intermediate I
#                         (CA, signed by R), a leaf signed by I, SHA-1
#   dsa.der               a self-signed certificate of a 1024-bit DSA key
#   *.tbs                 each certificate's TBSCertificate
#                         (openssl asn1parse -strparse 4)
#   *.bits                its key size as openssl x509 -text prints it
#   key.pkey              ../key.pem as openssl pkey -outform DER writes it
#   stranger.spki         a public key that no certificate here carries
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

selfsigned() { # name key subject serial
    openssl req -x509 -new -key "$2" -subj "$3" -set_serial "$4" -days 3650 -sha1 -outform DER -out "$1.der"
}
for i in 1 2 3; do
    name=$(printf '%s' abc | cut -c$i)
    selfsigned "$name" ../key.pem "/C=US/O=Trust Test/CN=Key $(echo "$name" | tr a-z A-Z)" "$i"
done
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/wide.pem"
selfsigned wide "$work/wide.pem" "/C=US/O=Trust Test/CN=Wide" 7

for k in root inter leaf stranger; do
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$work/$k.pem"
done
cat > "$work/ca.ext" <<'EXT'
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EXT
printf 'subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n' > "$work/leaf.ext"
openssl req -x509 -new -key "$work/root.pem" -subj "/C=US/O=Trust Test/CN=Root R" -set_serial 100 -days 3650 \
    -sha1 -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -out "$work/root.crt"
openssl req -new -key "$work/inter.pem" -subj "/C=US/O=Trust Test/CN=Intermediate I" -sha1 -out "$work/inter.csr"
openssl x509 -req -in "$work/inter.csr" -CA "$work/root.crt" -CAkey "$work/root.pem" -set_serial 101 -days 3000 \
    -sha1 -extfile "$work/ca.ext" -out "$work/inter.crt"
openssl req -new -key "$work/leaf.pem" -subj "/C=US/O=Trust Test/CN=Leaf" -sha1 -out "$work/leaf.csr"
openssl x509 -req -in "$work/leaf.csr" -CA "$work/inter.crt" -CAkey "$work/inter.pem" -set_serial 102 -days 2000 \
    -sha1 -extfile "$work/leaf.ext" -out "$work/leaf.crt"
openssl verify -CAfile "$work/root.crt" -untrusted "$work/inter.crt" "$work/leaf.crt"
for n in root inter leaf; do
    openssl x509 -in "$work/$n.crt" -outform DER -out "$n.der"
done

openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -out "$work/dsa-params.pem"
openssl genpkey -paramfile "$work/dsa-params.pem" -out "$work/dsa.pem"
selfsigned dsa "$work/dsa.pem" "/CN=DSA" 8

for n in a b c wide root inter leaf; do
    openssl asn1parse -inform DER -in "$n.der" -strparse 4 -out "$n.tbs" > /dev/null
    openssl x509 -inform DER -in "$n.der" -noout -text | sed -n 's/.*Public-Key: (\([0-9]*\) bit).*/\1/p' > "$n.bits"
done
openssl pkey -in ../key.pem -outform DER -out key.pkey
openssl pkey -in "$work/stranger.pem" -pubout -outform DER -out stranger.spki
