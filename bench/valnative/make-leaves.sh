#!/bin/sh
# The chain benchmark's distinct-leaves workload: a root, one CA under it,
# COUNT end entities of the CA (distinct names, serials and signatures over
# 16 keys, as key generation takes long), and a list of each CA revoking
# certificates that are not among them.  openssl writes everything
# (sha1WithRSAEncryption, RSA 2048).
#
#     make-leaves.sh OUTDIR [COUNT]
set -eu
OPENSSL=${OPENSSL:-openssl}
here=$(cd "$(dirname "$0")" && pwd)
out=$1
count=${2:-1000}
mkdir -p "$out"
cd "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
O="/C=US/O=TRV Bench"

cat > "$tmp/ext.cnf" <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

"$OPENSSL" req -x509 -newkey rsa:2048 -nodes -keyout root.key -subj "$O/CN=Bench Root" -sha1 -days 9000 \
    -set_serial 1 -config /dev/null -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" -addext "subjectKeyIdentifier=hash" -out root.pem 2>/dev/null
"$OPENSSL" req -new -newkey rsa:2048 -nodes -keyout ca.key -subj "$O/CN=Bench CA" -out "$tmp/ca.csr" 2>/dev/null
"$OPENSSL" x509 -req -sha1 -in "$tmp/ca.csr" -CA root.pem -CAkey root.key -set_serial 2 -days 9000 \
    -extfile "$tmp/ext.cnf" -extensions ca -out ca.pem 2>/dev/null

# The leaves, four at a time: serials 1000 and up.
seq 0 15 | xargs -P 4 -n 1 sh -c '"$1" genrsa -out "$2/leaf$3.key" 2048 2>/dev/null' sh "$OPENSSL" "$tmp"
seq 1000 $((999 + count)) | xargs -P 4 -n 1 sh -c '
    "$1" req -new -key "$3/leaf$(($4 % 16)).key" -subj "$2/CN=leaf $4.bench.example" \
        -addext "subjectAltName=DNS:leaf-$4.bench.example" -out "$3/$4.csr" 2>/dev/null &&
    "$1" x509 -req -sha1 -in "$3/$4.csr" -CA ca.pem -CAkey ca.key -set_serial "$4" -days 9000 \
        -extfile "$3/ext.cnf" -extensions leaf -copy_extensions copy -out "$3/$4.pem" 2>/dev/null' \
    sh "$OPENSSL" "$O" "$tmp"
: > leaves.pem
for n in $(seq 1000 $((999 + count))); do cat "$tmp/$n.pem" >> leaves.pem; done

. "$here/../../tests/valnative/openssl-crl.sh"
crl crl-root root root - 03 04
crl crl-ca ca ca - 0100 0101 0102 0103 0104 0105 0106 0107
