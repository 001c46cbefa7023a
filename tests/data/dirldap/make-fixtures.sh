#!/bin/sh
# Certificates, CRLs and ARLs that the directory tests store on slapd: a CA
# whose name holds a comma ("O=Example, Inc.") with two end entities, one
# revoked by the CA's CRL, and a second CA with two certificates of its own
# and the user certificates of a subtree below it.  openssl writes them all;
# openssl verify's verdict on each end entity with the CRL is recorded in
# verify.txt, which the tests compare with the validator's.
set -eu
cd "$(dirname "$0")"
# Certificates start on 2020-01-01, whatever the day they are made.
OPENSSL="faketime 2020-01-01 ${OPENSSL:-openssl}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/ext.cnf" <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = CA:FALSE
authorityKeyIdentifier = keyid
CNF

# cert NAME SUBJECT ISSUER(- for self-signed) KEY EXTENSION SERIAL
cert() {
    [ -f "$4.key" ] || $OPENSSL genrsa -out "$4.key" 2048 2>/dev/null
    $OPENSSL req -new -key "$4.key" -subj "$2" -out "$tmp/$1.csr"
    if [ "$3" = - ]; then
        $OPENSSL x509 -req -sha1 -in "$tmp/$1.csr" -signkey "$4.key" -days 12000 -set_serial "$6" \
            -extfile "$tmp/ext.cnf" -extensions "$5" -out "$1.pem" 2>/dev/null
    else
        $OPENSSL x509 -req -sha1 -in "$tmp/$1.csr" -CA "$3.pem" -CAkey "$3.key" -days 12000 \
            -set_serial "$6" -extfile "$tmp/ext.cnf" -extensions "$5" -out "$1.pem" 2>/dev/null
    fi
}

# crl NAME CA REVOKED...: a v2 CRL of the CA listing the given certificates.
crl() {
    name=$1 ca=$2
    shift 2
    d="$tmp/ca-$name"
    mkdir -p "$d"
    : > "$d/index.txt"
    echo 01 > "$d/crlnumber"
    printf '[ca]\ndefault_ca = this\n[this]\ndatabase = %s\ncrlnumber = %s\ndefault_md = sha1\n' \
        "$d/index.txt" "$d/crlnumber" > "$d/ca.cnf"
    for r in "$@"; do
        $OPENSSL ca -config "$d/ca.cnf" -cert "$ca.pem" -keyfile "$ca.key" -revoke "$r.pem" 2>/dev/null
    done
    $OPENSSL ca -config "$d/ca.cnf" -cert "$ca.pem" -keyfile "$ca.key" -gencrl \
        -crl_lastupdate 20200101000000Z -crl_nextupdate 20500101000000Z -out "$name.pem" 2>/dev/null
}

cert example-ca "/C=US/O=Example, Inc./CN=Example CA" - example-ca ca 1
cert example-good "/C=US/O=Example, Inc./CN=Good Server" example-ca leaf leaf 10
cert example-revoked "/C=US/O=Example, Inc./CN=Revoked Server" example-ca leaf leaf 11
crl example-crl example-ca example-revoked
crl example-arl example-ca

cert plain-ca "/C=US/O=Plain/CN=Plain CA" - plain-ca ca 2
cert plain-ca-next "/C=US/O=Plain/CN=Plain CA" - plain-ca-next ca 3
cert alice "/C=US/O=Plain/OU=People/CN=Alice" plain-ca leaf leaf 20
cert alice-2 "/C=US/O=Plain/OU=People/CN=Alice" plain-ca leaf leaf 21
cert bob "/C=US/O=Plain/OU=People/CN=Bob" plain-ca leaf leaf 22
crl plain-crl plain-ca

for leaf in example-good example-revoked; do
    out=$(${OPENSSL#faketime 2020-01-01 } verify -crl_check -CAfile example-ca.pem -CRLfile example-crl.pem "$leaf.pem" 2>&1 || true)
    case "$out" in
    *"error 23 "*) echo "$leaf revoked" ;;
    *": OK"*) echo "$leaf OK" ;;
    *) echo "$leaf failed" ;;
    esac
done > verify.txt
# The tests need no private key.
rm -f ./*.key
