#!/bin/sh
# Fixtures of the key insertion, import and export tests, made by openssl:
#   root.der, inter.der   a CA chain (SHA-1 with RSA), root self-signed
#   leaf.der, leaf2.der   two end-entity certificates issued by inter
#   stray.der             an end-entity certificate of a root kept nowhere
#   *.epki                the private key of the same name under "insert pw"
#                         (PKCS #8, pbeWithMD5AndDES-CBC); leaf-other.epki is
#                         leaf's key under "other pw"
#   leaf.rsa              leaf's key as openssl pkey -outform DER writes it
#   leaf.req, leaf2.req, stray.req  PKCS #10 requests of those keys
#   crl1.der to crl3.der  CRLs of root (two) and of inter, openssl ca -gencrl
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$work/$1.key"; }
epki() {
    openssl pkcs8 -topk8 -v1 PBE-MD5-DES -provider legacy -provider default -in "$work/$1.key" \
        -passout "pass:$2" -outform DER -out "$3"
}
ca_ext="basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid"
leaf_ext="basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid"
printf '%s\n' "$ca_ext" > "$work/ca.ext"
printf '%s\n' "$leaf_ext" > "$work/leaf.ext"
for name in root other inter leaf leaf2 stray; do key $name; done
selfsigned() {
    openssl req -x509 -new -key "$work/$1.key" -subj "$2" -sha1 -days 7300 -set_serial "$3" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -out "$work/$1.pem"
}
issue() {
    openssl req -new -key "$work/$1.key" -subj "$2" -out "$work/$1.csr"
    openssl x509 -req -in "$work/$1.csr" -CA "$work/$3.pem" -CAkey "$work/$3.key" -sha1 -days 7000 \
        -set_serial "$4" -extfile "$work/$5.ext" -out "$work/$1.pem"
}
selfsigned root "/C=US/O=Insert Tests/CN=Insert Root" 1
selfsigned other "/C=US/O=Insert Tests/CN=Other Root" 2
issue inter "/C=US/O=Insert Tests/CN=Insert Intermediate" root 3 ca
issue leaf "/C=US/O=Insert Tests/CN=Leaf One" inter 4 leaf
issue leaf2 "/C=US/O=Insert Tests/CN=Leaf Two" inter 5 leaf
issue stray "/C=US/O=Insert Tests/CN=Stray Leaf" other 6 leaf
for name in root inter leaf leaf2 stray; do
    openssl x509 -in "$work/$name.pem" -outform DER -out $name.der
done
for name in leaf leaf2 stray; do epki $name "insert pw" $name.epki; done
epki leaf "other pw" leaf-other.epki
openssl pkey -in "$work/leaf.key" -outform DER -out leaf.rsa
for name in leaf leaf2 stray; do
    openssl req -new -key "$work/$name.key" -subj "/C=US/O=Insert Tests/CN=Request $name" -outform DER \
        -out $name.req
done
gencrl() {
    mkdir -p "$work/$1"
    : > "$work/$1/index.txt"
    echo "$3" > "$work/$1/crlnumber"
    cat > "$work/$1/ca.cnf" <<CNF
[ca]
default_ca = this
[this]
database = $work/$1/index.txt
crlnumber = $work/$1/crlnumber
default_md = sha1
default_crl_days = 30
CNF
    openssl ca -gencrl -config "$work/$1/ca.cnf" -keyfile "$work/$2.key" -cert "$work/$2.pem" \
        -out "$work/$1/crl.pem"
    openssl crl -in "$work/$1/crl.pem" -outform DER -out "$4"
}
gencrl c1 root 01 crl1.der
gencrl c2 root 02 crl2.der
gencrl c3 inter 01 crl3.der
