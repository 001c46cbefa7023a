#!/bin/sh
# Certificates and CRLs of the validator's search, revocation and PKIX
# tests, under the root and CA of make-fixtures.sh (run that first).
# openssl writes the certificates and, with openssl ca, the v2 CRLs (with
# an authority key identifier, some with an issuing distribution point);
# deredit.py edits what openssl cannot write.  openssl verify's verdict on
# each case is recorded in chain-verify.tsv, which the tests compare with
# their own.
set -eu
cd "$(dirname "$0")"
OPENSSL=${OPENSSL:-openssl}
EDIT="/usr/bin/python3 ./deredit.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat > "$tmp/ext.cnf" <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[cycle]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
[cycle_leaf]
basicConstraints = CA:FALSE
[leaf_cdp]
basicConstraints = CA:FALSE
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
crlDistributionPoints = critical, cdp_ca
[leaf_cdp_uri]
basicConstraints = CA:FALSE
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
crlDistributionPoints = critical, URI:http://crl.example.com/ca.crl
[nc_permit]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
nameConstraints = critical, permitted;DNS:example.com
[nc_exclude]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
nameConstraints = critical, excluded;DNS:example.com
[nc_noncrit]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
nameConstraints = permitted;DNS:example.com
[bc_noncrit]
basicConstraints = CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[explicit]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
certificatePolicies = 1.2.3.4
policyConstraints = critical, requireExplicitPolicy:0
[map_crit]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
certificatePolicies = 1.2.3.5
policyMappings = critical, 1.2.3.5:1.2.3.6
[pkix_a]
basicConstraints = CA:FALSE
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = DNS:a.example.com
[pkix_b]
basicConstraints = CA:FALSE
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = DNS:b.other.org
[pkix_pol]
basicConstraints = CA:FALSE
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = DNS:a.example.com
certificatePolicies = 1.2.3.4
[cdp_ca]
fullname = dirName:ca_dn
[ca_dn]
C = US
O = TRV Tests
CN = Test CA
[other_dn]
C = US
O = TRV Tests
CN = Other Point
CNF

key() {
    [ -f "$1.key" ] || "$OPENSSL" genrsa -out "$1.key" 2048 2>/dev/null
}
# cert NAME SUBJECT ISSUERCERT ISSUERKEY KEY SECTION SERIAL
cert() {
    "$OPENSSL" req -new -key "$5.key" -subj "$2" -out "$tmp/$(basename "$1").csr"
    if [ "$3" = self ]; then
        "$OPENSSL" x509 -req -sha1 -in "$tmp/$(basename "$1").csr" -signkey "$4.key" -days 12000 \
            -set_serial "$7" -extfile "$tmp/ext.cnf" -extensions "$6" -out "$1.pem" 2>/dev/null
    else
        "$OPENSSL" x509 -req -sha1 -in "$tmp/$(basename "$1").csr" -CA "$3.pem" -CAkey "$4.key" -days 12000 \
            -set_serial "$7" -extfile "$tmp/ext.cnf" -extensions "$6" -out "$1.pem" 2>/dev/null
    fi
}
# The DER of a certificate's subject name, in hex.
subject_hex() {
    /usr/bin/python3 -c 'import sys
from cryptography import x509
c = x509.load_pem_x509_certificate(open(sys.argv[1], "rb").read())
print(c.subject.public_bytes().hex())' "$1"
}

for k in root ca ca2 leaf cycle-a cycle-b; do key $k; done
CA="/C=US/O=TRV Tests/CN=Test CA"
PKIX="/C=US/O=TRV Tests/CN=Test PKIX CA"

# Search: the CA once expired (same subject and key), once under another key.
$EDIT ca.pem root.key ca-expired.pem validity 20000101000000Z 20010101000000Z
cert ca-otherkey "$CA" root root ca2 ca 30
# A certifies B and B certifies A; a leaf under A.
cert "$tmp/a0" "/C=US/O=TRV Tests/CN=Cycle A" self cycle-a cycle-a cycle 31
cert "$tmp/b0" "/C=US/O=TRV Tests/CN=Cycle B" self cycle-b cycle-b cycle 32
$EDIT "$tmp/a0.pem" cycle-b.key cycle-a.pem issuer "$(subject_hex "$tmp/b0.pem")"
$EDIT "$tmp/b0.pem" cycle-a.key cycle-b.pem issuer "$(subject_hex "$tmp/a0.pem")"
cert cycle-leaf "/C=US/O=TRV Tests/CN=Cycle Leaf" "$tmp/a0" cycle-a leaf cycle_leaf 33
# Bounds of the search, all under the one key of cycle-a and without key
# identifiers: a line of 33 CAs below the root (a path of 35), and a net of
# 7 levels of 4 CAs each, every CA certified by each of the level above,
# reaching no trust anchor (4^7 paths).
prev=root prevkey=root
for i in $(seq 1 33); do
    cert "$tmp/line$i" "/C=US/O=TRV Tests/CN=Line $i" "$prev" "$prevkey" cycle-a cycle 100$i
    prev="$tmp/line$i" prevkey=cycle-a
done
cat "$tmp"/line[0-9]*.pem > line-cas.pem
cert line-leaf "/C=US/O=TRV Tests/CN=Line Leaf" "$prev" cycle-a leaf cycle_leaf 99
cert line-leaf31 "/C=US/O=TRV Tests/CN=Line Leaf" "$tmp/line30" cycle-a leaf cycle_leaf 98
: > net-cas.pem
for level in 1 2 3 4 5 6 7; do
    for k in 1 2 3 4; do
        cert "$tmp/net$level-$k" "/C=US/O=TRV Tests/CN=Net $level" self cycle-a cycle-a cycle 2$level$k
        if [ $level -gt 1 ]; then
            $EDIT "$tmp/net$level-$k.pem" cycle-a.key "$tmp/net$level-$k.pem" issuer \
                "$(subject_hex "$tmp/net$((level - 1))-1.pem")"
        fi
        cat "$tmp/net$level-$k.pem" >> net-cas.pem
    done
done
cert net-leaf "/C=US/O=TRV Tests/CN=Net Leaf" "$tmp/net7-1" cycle-a leaf cycle_leaf 97

# Revocation: end entities with critical distribution points.
cert leaf-cdp "/C=US/O=TRV Tests/CN=Test CDP Leaf" ca ca leaf leaf_cdp 40
cert leaf-cdp-uri "/C=US/O=TRV Tests/CN=Test URI Leaf" ca ca leaf leaf_cdp_uri 41

# crl NAME CACERT CAKEY IDP(section or -) LASTUPDATE NEXTUPDATE REVOKED...
crl() {
    name=$1 cacert=$2 cakey=$3 idp=$4 last=$5 next=$6
    shift 6
    d="$tmp/ca-$name"
    mkdir -p "$d"
    : > "$d/index.txt"
    echo 01 > "$d/crlnumber"
    {
        echo "[ca]"; echo "default_ca = this"
        echo "[this]"; echo "database = $d/index.txt"; echo "crlnumber = $d/crlnumber"
        echo "default_md = sha1"; echo "crl_extensions = crl_ext"
        echo "[crl_ext]"; echo "authorityKeyIdentifier = keyid:always"
        [ "$idp" = - ] || echo "issuingDistributionPoint = critical, @idp"
        echo "[idp]"; echo "fullname = dirName:idp_dn"
        echo "[idp_dn]"; echo "C = US"; echo "O = TRV Tests"
        if [ "$idp" = other ]; then echo "CN = Other Point"; else echo "CN = Test CA"; fi
    } > "$d/ca.cnf"
    for r in "$@"; do
        "$OPENSSL" ca -config "$d/ca.cnf" -cert "$cacert.pem" -keyfile "$cacert.key" \
            -revoke "$r.pem" 2>/dev/null
    done
    "$OPENSSL" ca -config "$d/ca.cnf" -cert "$cacert.pem" -keyfile "$cakey.key" -gencrl \
        -crl_lastupdate "$last" -crl_nextupdate "$next" -out "crl-$name.pem" 2>/dev/null
}
crl ca-revoked ca ca ca 20200101000000Z 20500101000000Z leaf-cdp leaf
crl ca-otheridp ca ca other 20200101000000Z 20500101000000Z leaf-cdp leaf
crl ca-expired ca ca ca 20200101000000Z 20210101000000Z leaf-cdp leaf
crl ca-empty ca ca - 20200101000000Z 20500101000000Z
crl root-revoked-ca root root - 20200101000000Z 20500101000000Z ca
crl root-empty root root - 20200101000000Z 20500101000000Z

# PKIX: CA variants of one subject and key, and end entities under them.
cert ca-nc-permit "$PKIX" root root ca2 nc_permit 50
cert ca-nc-exclude "$PKIX" root root ca2 nc_exclude 51
cert ca-nc-noncrit "$PKIX" root root ca2 nc_noncrit 52
cert ca-bc-noncrit "$PKIX" root root ca2 bc_noncrit 53
cert ca-explicit "$PKIX" root root ca2 explicit 54
cert ca-map-crit "$PKIX" root root ca2 map_crit 55
# requireExplicitPolicy 2^63 - 1: added to a position it must not wrap.
$EDIT ca-explicit.pem root.key ca-explicit-huge.pem setext 2.5.29.36 1 300a80087fffffffffffffff
cert pkix-a "/C=US/O=TRV Tests/CN=PKIX Leaf A" ca-nc-permit ca2 leaf pkix_a 56
cert pkix-b "/C=US/O=TRV Tests/CN=PKIX Leaf B" ca-nc-permit ca2 leaf pkix_b 57
cert pkix-pol "/C=US/O=TRV Tests/CN=PKIX Leaf P" ca-nc-permit ca2 leaf pkix_pol 58

# openssl's verdict: NAME, FLAGS (or -), the untrusted CA, the end entity,
# the CRL files; the error numbers in order, or OK.
verify() {
    name=$1 flags=$2 ca=$3 leaf=$4
    shift 4
    crls=""
    for c in "$@"; do crls="$crls -CRLfile $c"; done
    [ "$flags" = - ] && flags=""
    out=$("$OPENSSL" verify $flags -CAfile root.pem -untrusted "$ca" $crls "$leaf" 2>&1 || true)
    errors=$(printf '%s\n' "$out" | sed -n 's/^error \([0-9]*\) at.*/\1/p' | tr '\n' ',' | sed 's/,$//')
    printf '%s\t%s\n' "$name" "${errors:-OK}" >> chain-verify.tsv
}
printf '# case\topenssl verify errors (in order), or OK\n' > chain-verify.tsv
verify revoked-leaf -crl_check ca.pem leaf-cdp.pem crl-ca-revoked.pem
verify revoked-ca -crl_check_all ca.pem leaf.pem crl-root-revoked-ca.pem crl-ca-empty.pem
verify expired-crl -crl_check ca.pem leaf-cdp.pem crl-ca-expired.pem
verify other-idp -crl_check ca.pem leaf-cdp.pem crl-ca-otheridp.pem
verify nc-permitted - ca-nc-permit.pem pkix-a.pem
verify nc-not-permitted - ca-nc-permit.pem pkix-b.pem
verify nc-excluded - ca-nc-exclude.pem pkix-a.pem
verify explicit-none "-policy_check -policy 2.5.29.32.0" ca-explicit.pem pkix-a.pem
verify explicit-policy "-policy_check -policy 2.5.29.32.0" ca-explicit.pem pkix-pol.pem

# The anchor of the validation fuzz target, as DER.
"$OPENSSL" x509 -in root.pem -outform der -out root.der
