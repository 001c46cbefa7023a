#!/bin/sh
# Certificates, CRLs and PKCS #7 messages of the key-management validation
# tests: a root R, an intermediate I and a leaf L (openssl ca), an expired
# copy of I, a CRL of I revoking L (openssl ca -gencrl), an untrusted
# self-signed root, a certificate whose names are equal but whose signer is
# another key, two CAs naming each other as issuers, and PKCS #7 messages
# (openssl crl2pkcs7, openssl cms -encrypt).  openssl verify's verdicts are
# written to verify.txt for the tests to compare with.
set -eu
cd "$(dirname "$0")"
OPENSSL=${OPENSSL:-openssl}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/ca.cnf" <<'CNF'
[ca]
default_ca = ca_default
[ca_default]
dir = .
database = $ENV::CADB
new_certs_dir = $ENV::CANEW
serial = $ENV::CASERIAL
crlnumber = $ENV::CACRLNUMBER
default_md = sha1
default_days = 12000
default_crl_days = 12000
policy = anything
unique_subject = no
email_in_dn = no
[anything]
countryName = optional
organizationName = optional
commonName = supplied
[ext_root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ext_ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ext_leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ext_plain]
basicConstraints = CA:FALSE
[ext_none]
subjectKeyIdentifier = hash
CNF
export CADB="$tmp/index.txt" CANEW="$tmp" CASERIAL="$tmp/serial" CACRLNUMBER="$tmp/crlnumber"
: > "$CADB"
echo 01 > "$CASERIAL"
echo 01 > "$CACRLNUMBER"

key() {
    [ -f "$1.key" ] || "$OPENSSL" genrsa -out "$1.key" 2048 2>/dev/null
}
for k in root ca leaf other cyclea cycleb plainroot; do key $k; done

# sign NAME SUBJECT KEY ISSUERCERT ISSUERKEY SECTION [START END]
sign() {
    "$OPENSSL" req -new -key "$3.key" -subj "$2" -out "$tmp/$1.csr"
    if [ "$4" = self ]; then
        "$OPENSSL" ca -batch -config "$tmp/ca.cnf" -selfsign -keyfile "$3.key" -in "$tmp/$1.csr" \
            -extensions "ext_$6" -notext -out "$1.pem"
    elif [ $# -ge 8 ]; then
        "$OPENSSL" ca -batch -config "$tmp/ca.cnf" -cert "$4" -keyfile "$5.key" -in "$tmp/$1.csr" \
            -extensions "ext_$6" -startdate "$7" -enddate "$8" -notext -out "$1.pem"
    else
        "$OPENSSL" ca -batch -config "$tmp/ca.cnf" -cert "$4" -keyfile "$5.key" -in "$tmp/$1.csr" \
            -extensions "ext_$6" -notext -out "$1.pem"
    fi
    "$OPENSSL" x509 -in "$1.pem" -outform DER -out "$1.der"
}

R="/C=US/O=TRV Tests/CN=KM Root"
I="/C=US/O=TRV Tests/CN=KM Intermediate"
L="/C=US/O=TRV Tests/CN=KM Leaf"
sign root "$R" root self root root
sign inter "$I" ca root.pem root ca
sign leaf "$L" leaf inter.pem ca leaf
sign inter-expired "$I" ca root.pem root ca 20000101000000Z 20010101000000Z
sign leaf2 "/C=US/O=TRV Tests/CN=KM Leaf 2" leaf inter.pem ca leaf
# R again under another serial number: its key and names are the trusted root's.
sign root-again "$R" root self root root
sign untrusted "/C=US/O=TRV Tests/CN=KM Stranger" other self other root
# Subject and issuer both "KM Mirror", the key leaf's, the signature other's.
sign mirror-signer "/C=US/O=TRV Tests/CN=KM Mirror" other self other root
sign mirror "/C=US/O=TRV Tests/CN=KM Mirror" leaf mirror-signer.pem other plain

# A root without basic constraints, as the key-management library makes
# its CAs, and a leaf under it.
sign plainroot "/C=US/O=TRV Tests/CN=KM Plain Root" plainroot self plainroot none
sign plainleaf "/C=US/O=TRV Tests/CN=KM Plain Leaf" leaf plainroot.pem plainroot none

# Self-signed under SHA-256 with RSA, a signature the toolkit does not check.
"$OPENSSL" req -x509 -new -sha256 -key other.key -subj "/C=US/O=TRV Tests/CN=KM SHA-256" -days 12000 \
    -outform DER -out sha256.der

# The CRL of I revoking L, and an empty one of R.
"$OPENSSL" ca -config "$tmp/ca.cnf" -cert inter.pem -keyfile ca.key -revoke leaf.pem 2>/dev/null
"$OPENSSL" ca -config "$tmp/ca.cnf" -cert inter.pem -keyfile ca.key -gencrl -out "$tmp/crl.pem" 2>/dev/null
"$OPENSSL" crl -in "$tmp/crl.pem" -outform DER -out crl-inter-revokes-leaf.der
: > "$CADB"
"$OPENSSL" ca -config "$tmp/ca.cnf" -cert root.pem -keyfile root.key -gencrl -out "$tmp/crl.pem" 2>/dev/null
"$OPENSSL" crl -in "$tmp/crl.pem" -outform DER -out crl-root-empty.der
# The CRL of the plain root revoking the plain leaf (openssl verify
# -crl_check refuses the root first, error 79, then the leaf, 23).
: > "$CADB"
"$OPENSSL" ca -config "$tmp/ca.cnf" -cert plainroot.pem -keyfile plainroot.key -revoke plainleaf.pem 2>/dev/null
"$OPENSSL" ca -config "$tmp/ca.cnf" -cert plainroot.pem -keyfile plainroot.key -gencrl -out "$tmp/crl.pem" 2>/dev/null
"$OPENSSL" crl -in "$tmp/crl.pem" -outform DER -out crl-plainroot-revokes-plainleaf.der

# Two CAs each naming the other as issuer, neither self-issued.
sign cyclea-self "/C=US/O=TRV Tests/CN=KM Cycle A" cyclea self cyclea root
sign cycleb-self "/C=US/O=TRV Tests/CN=KM Cycle B" cycleb self cycleb root
sign cyclea "/C=US/O=TRV Tests/CN=KM Cycle A" cyclea cycleb-self.pem cycleb ca
sign cycleb "/C=US/O=TRV Tests/CN=KM Cycle B" cycleb cyclea-self.pem cyclea ca
sign cycleleaf "/C=US/O=TRV Tests/CN=KM Cycle Leaf" leaf cyclea.pem cyclea leaf
rm -f cyclea-self.* cycleb-self.* mirror-signer.*

# PKCS #7: the chain leaf, root, intermediate; the cycle; no certificates;
# an enveloped message.
"$OPENSSL" crl2pkcs7 -nocrl -certfile leaf.pem -certfile root.pem -certfile inter.pem -outform DER -out p7-chain.der
"$OPENSSL" crl2pkcs7 -nocrl -certfile cycleleaf.pem -certfile cyclea.pem -certfile cycleb.pem -outform DER \
    -out p7-cycle.der
"$OPENSSL" crl2pkcs7 -nocrl -outform DER -out p7-empty.der
echo "enveloped" > "$tmp/msg.txt"
"$OPENSSL" cms -encrypt -in "$tmp/msg.txt" -recip root.pem -aes128 -outform DER -out p7-enveloped.der

# openssl's verdicts on the chains the tests validate.
{
    printf 'leaf\t%s\n' "$("$OPENSSL" verify -CAfile root.pem -untrusted inter.pem leaf.pem 2>&1 | tail -1)"
    printf 'expired\t%s\n' "$("$OPENSSL" verify -CAfile root.pem -untrusted inter-expired.pem leaf.pem 2>&1 |
        sed -n 's/^error \([0-9]*\) at.*/\1/p' | head -1)"
    "$OPENSSL" crl -in crl-inter-revokes-leaf.der -inform DER -out "$tmp/crl.pem"
    printf 'revoked\t%s\n' "$("$OPENSSL" verify -crl_check -CAfile root.pem -untrusted inter.pem \
        -CRLfile "$tmp/crl.pem" leaf.pem 2>&1 | sed -n 's/^error \([0-9]*\) at.*/\1/p' | head -1)"
} > verify.txt
