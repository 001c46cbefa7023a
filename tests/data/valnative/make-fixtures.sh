#!/bin/sh
# Certificates of the chain validator's tests: a root, two CAs and end
# entities, each variant failing one check.  openssl writes everything it
# can (-sha1, extension files); deredit.py (python3-cryptography) edits the
# DER for what it cannot and signs again.  openssl verify's verdict on each
# chain is recorded in verify.tsv, which the tests compare with their own.
set -eu
cd "$(dirname "$0")"
OPENSSL=${OPENSSL:-openssl}
EDIT="/usr/bin/python3 ./deredit.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/ext.cnf" <<'CNF'
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ca_pathlen0]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ca_noca]
basicConstraints = CA:FALSE
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ca_nonca_signs]
basicConstraints = CA:FALSE
keyUsage = keyCertSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ca_nosign]
basicConstraints = critical, CA:TRUE
keyUsage = digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
subjectAltName = email:leaf@example.com, DNS:leaf.example.com
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[leaf_critunknown]
basicConstraints = CA:FALSE
subjectKeyIdentifier = hash
1.2.3.4 = critical, DER:05:00
[values]
authorityKeyIdentifier = keyid, issuer:always
subjectKeyIdentifier = hash
keyUsage = keyCertSign, cRLSign
2.5.29.16 = ASN1:SEQUENCE:pkup
subjectAltName = email:a@example.com, DNS:www.example.com, URI:http://example.com/x, IP:10.1.2.3, IP:2001:db8::1, dirName:dir_sect, RID:1.2.3.4
issuerAltName = DNS:issuer.example.com
basicConstraints = critical, CA:TRUE, pathlen:3
crlDistributionPoints = crldp1, URI:http://crl.example.com/b.crl
issuingDistributionPoint = critical, @idp
certificatePolicies = 1.2.3.5, @pol
policyMappings = 1.2.3.5:1.2.3.6, 1.2.3.7:1.2.3.8
nameConstraints = critical, permitted;DNS:.example.com, permitted;IP:10.0.0.0/255.0.0.0, permitted;email:.example.com, permitted;URI:.example.com, permitted;dirName:dir_sect, excluded;DNS:bad.example.com, excluded;IP:2001:db8::/ffff:ffff::
policyConstraints = requireExplicitPolicy:0, inhibitPolicyMapping:1
[values2]
keyUsage = decipherOnly
basicConstraints = CA:FALSE
crlDistributionPoints = crldp2
issuingDistributionPoint = @idp2
[pkup]
notBefore = IMP:0,GENTIME:20200101000000Z
notAfter = IMP:1,GENTIME:20301231235959Z
[dir_sect]
C = US
O = TRV Tests
CN = Directory Name
[crldp1]
fullname = URI:http://crl.example.com/a.crl
reasons = keyCompromise, CACompromise
CRLissuer = dirName:dir_sect
[crldp2]
relativename = rdn_sect
[idp]
fullname = URI:http://crl.example.com/a.crl
onlyuser = TRUE
onlysomereasons = keyCompromise, superseded
indirectCRL = TRUE
[idp2]
relativename = rdn_sect
onlyCA = TRUE
[rdn_sect]
CN = crl
[pol]
policyIdentifier = 1.2.3.4
CPS.1 = "http://cps.example.com/"
userNotice.1 = @notice
[notice]
explicitText = "VISIBLE:Explicit notice"
organization = "TRV Tests"
noticeNumbers = 1, 2, 300
CNF

key() {
    [ -f "$1.key" ] || "$OPENSSL" genrsa -out "$1.key" 2048 2>/dev/null
}

# cert NAME SUBJECT ISSUERCERT ISSUERKEY KEY SECTION SERIAL
cert() {
    "$OPENSSL" req -new -key "$5.key" -subj "$2" -out "$tmp/$1.csr"
    if [ "$3" = self ]; then
        "$OPENSSL" x509 -req -sha1 -in "$tmp/$1.csr" -signkey "$4.key" -days 12000 \
            -set_serial "$7" -extfile "$tmp/ext.cnf" -extensions "$6" -out "$1.pem"
    else
        "$OPENSSL" x509 -req -sha1 -in "$tmp/$1.csr" -CA "$3.pem" -CAkey "$4.key" -days 12000 \
            -set_serial "$7" -extfile "$tmp/ext.cnf" -extensions "$6" -out "$1.pem"
    fi
}

for k in root ca ca2 leaf; do key $k; done
ROOT="/C=US/O=TRV Tests/CN=Test Root"
CA="/C=US/O=TRV Tests/CN=Test CA"
CA2="/C=US/O=TRV Tests/CN=Test CA 2"
LEAF="/C=US/O=TRV Tests/CN=Test Leaf"

cert root "$ROOT" self root root root 1
cert ca "$CA" root root ca ca 2
cert ca-pathlen0 "$CA" root root ca ca_pathlen0 3
cert ca-noca "$CA" root root ca ca_noca 4
cert ca-nonca-signs "$CA" root root ca ca_nonca_signs 5
cert ca-nosign "$CA" root root ca ca_nosign 6
cert ca2 "$CA2" ca ca ca2 ca 7
cert leaf "$LEAF" ca ca leaf leaf 8
cert leaf2 "$LEAF" ca2 ca2 leaf leaf 9
cert leaf-critunknown "$LEAF" ca ca leaf leaf_critunknown 10
# Every extension type the validator decodes, as openssl writes it.
cert values "$LEAF" ca ca leaf values 12
cert values2 "$LEAF" ca ca leaf values2 13
# The end entity signed by the same CA under MD5: a second signature
# algorithm under one issuer's key.
"$OPENSSL" x509 -req -md5 -in "$tmp/leaf.csr" -CA ca.pem -CAkey ca.key -days 12000 \
    -set_serial 14 -extfile "$tmp/ext.cnf" -extensions leaf -out leaf-md5.pem

# The issuer's key signs every edited end entity again.
$EDIT leaf.pem ca.key leaf-badsig.pem badsig
$EDIT leaf.pem ca.key leaf-notyet.pem validity 20400101000000Z 20550101000000Z
$EDIT leaf.pem ca.key leaf-expired.pem validity 20000101000000Z 20010101000000Z
$EDIT leaf.pem ca.key leaf-2055.pem validity 20200101000000Z 20550101000000Z
$EDIT leaf.pem ca.key leaf-badrange.pem validity 20300101000000Z 20200101000000Z
$EDIT leaf.pem ca.key leaf-dup.pem dupext 2.5.29.14
$EDIT leaf-critunknown.pem ca.key leaf-critdup.pem dupext 2.5.29.14
# C=US, O=TRV Tests, CN=Other CA
$EDIT leaf.pem ca.key leaf-wrongissuer.pem issuer \
    3034310b300906035504061302555331123010060355040a0c095452562054657374733111300f06035504030c084f74686572204341
$EDIT leaf.pem ca.key leaf-emptyissuer.pem issuer 3000
$EDIT leaf.pem ca.key leaf-sigalg.pem innersig 1.2.840.113549.1.1.4
$EDIT leaf.pem ca.key leaf-v4.pem version 3
$EDIT leaf.pem ca.key leaf-v2ext.pem version 1
$EDIT leaf.pem ca.key "$tmp/v1ext.pem" version 0
$EDIT "$tmp/v1ext.pem" ca.key leaf-v1uidext.pem uniqueids
# A version 1 end entity without extensions, then with unique identifiers.
"$OPENSSL" x509 -req -sha1 -in "$tmp/leaf.csr" -CA ca.pem -CAkey ca.key -days 12000 \
    -set_serial 11 -out leaf-v1.pem 2>/dev/null
$EDIT leaf-v1.pem ca.key leaf-v1uid.pem uniqueids
# Subject alternative name holding only an ediPartyName (partyName "party").
$EDIT leaf.pem ca.key leaf-edisan-crit.pem setext 2.5.29.17 1 300ba509a1070c057061727479
$EDIT leaf.pem ca.key leaf-edisan.pem setext 2.5.29.17 0 300ba509a1070c057061727479
# A critical subject alternative name whose value is not GeneralNames.
$EDIT leaf.pem ca.key leaf-badsan.pem setext 2.5.29.17 1 0500
# cA FALSE with a pathLenConstraint of 1.
$EDIT leaf.pem ca.key leaf-pathlen-nonca.pem setext 2.5.29.19 0 3003020101
# cA TRUE with pathLenConstraint -1, and 2^32 (which wraps to 0 in 32 bits).
$EDIT ca.pem root.key ca-pathlen-neg.pem setext 2.5.29.19 1 30060101ff0201ff
$EDIT ca.pem root.key ca-pathlen-2p32.pem setext 2.5.29.19 1 300a0101ff02050100000000

# Each extension value of the two, as openssl asn1parse -strparse cuts it out.
printf '# certificate\textension\textnValue (hex)\n' > extension-values.tsv
for f in values values2; do
    "$OPENSSL" asn1parse -in $f.pem | awk '
        /prim: OBJECT/ && /X509v3/ { sub(/.*:/, ""); name = $0; next }
        /prim: BOOLEAN/ { next }
        /prim: OCTET STRING/ && name != "" { split($0, a, ":"); gsub(/ /, "", a[1]); print a[1] "\t" name }
        { name = "" }' |
    while IFS='	' read -r offset name; do
        "$OPENSSL" asn1parse -in $f.pem -strparse "$offset" -noout -out "$tmp/value.der"
        printf '%s\t%s\t%s\n' $f.pem "$name" "$(od -An -v -tx1 "$tmp/value.der" | tr -d ' \n')" >> extension-values.tsv
    done
done

# openssl's verdict: NAME, the untrusted CAs, the end entity, the error number.
verify() {
    name=$1; leaf=$2; shift 2
    cat "$@" > "$tmp/untrusted.pem"
    out=$("$OPENSSL" verify -CAfile root.pem -untrusted "$tmp/untrusted.pem" "$leaf" 2>&1 || true)
    errors=$(printf '%s\n' "$out" | sed -n 's/^error \([0-9]*\) at.*/\1/p' | tr '\n' ',' | sed 's/,$//')
    printf '%s\t%s\n' "$name" "${errors:-OK}" >> verify.tsv
}
printf '# chain\topenssl verify errors (in order), or OK\n' > verify.tsv
verify good leaf.pem ca.pem
verify badsig leaf-badsig.pem ca.pem
verify notyet leaf-notyet.pem ca.pem
verify expired leaf-expired.pem ca.pem
verify pathlen leaf2.pem ca-pathlen0.pem ca2.pem
verify noca leaf.pem ca-noca.pem
verify nosign leaf.pem ca-nosign.pem
verify critunknown leaf-critunknown.pem ca.pem
verify wrongissuer leaf-wrongissuer.pem ca.pem
