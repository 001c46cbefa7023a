#!/bin/sh
# Certificates and CRLs of the validator's issuer, name-constraint,
# key-rollover, distribution-point and search cases, and of the codes no
# other fixture reaches.  openssl writes everything it can (-sha1,
# extension sections, openssl ca lists); deredit.py and editcrl.py edit the
# DER for what it cannot and sign again.  openssl verify's verdict on each
# case is written to verify.tsv beside them, for the tests to compare.
#
#     make-rulings.sh OUTDIR
set -eu
OPENSSL=${OPENSSL:-openssl}
here=$(cd "$(dirname "$0")" && pwd)
CERTEDIT="/usr/bin/python3 $here/../data/valnative/deredit.py"
CRLEDIT="/usr/bin/python3 $here/editcrl.py"
out=$1
mkdir -p "$out"
cd "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
O="/C=US/O=TRV Rulings"

# CA sections: critical basic constraints with cA, keyCertSign and cRLSign,
# key identifiers, and the lines given.
ca_section() {
    printf '[%s]\nbasicConstraints = critical, CA:TRUE\nkeyUsage = critical, keyCertSign, cRLSign\n' "$1"
    printf 'subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n'
    shift
    for line in "$@"; do printf '%s\n' "$line"; done
}
{
cat <<'CNF'
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[plain]
subjectAltName = DNS:plain.example.com
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[leaf]
basicConstraints = CA:FALSE
subjectAltName = DNS:www.example.com
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[leaf_noakid]
basicConstraints = CA:FALSE
subjectAltName = DNS:www.example.com
[victim]
basicConstraints = CA:FALSE
subjectAltName = DNS:bank.example.net
authorityKeyIdentifier = keyid
[outside]
basicConstraints = CA:FALSE
subjectAltName = DNS:www.example.net
authorityKeyIdentifier = keyid
[dp_leaf]
basicConstraints = CA:FALSE
subjectAltName = DNS:www.example.com
authorityKeyIdentifier = keyid
crlDistributionPoints = dp
[dp]
fullname = dirName:dp_dn
[dp_dn]
C = US
O = TRV Rulings
CN = Point One
[rel_dp_leaf]
basicConstraints = CA:FALSE
subjectAltName = DNS:www.example.com
authorityKeyIdentifier = keyid
crlDistributionPoints = rel_dp
[rel_dp]
relativename = rel_rdn
[rel_rdn]
OU = Lists
[rel_dn]
C = US
O = TRV Rulings
CN = Rulings CA
OU = Lists
[ca_dn]
C = US
O = TRV Rulings
CN = Rulings CA
[cycle]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
[cycle_leaf]
basicConstraints = CA:FALSE
[signs_only]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[empty_subject]
basicConstraints = CA:FALSE
subjectAltName = DNS:nameless.example.com
authorityKeyIdentifier = keyid
[empty_subject_crit]
basicConstraints = CA:FALSE
subjectAltName = critical, DNS:nameless.example.com
authorityKeyIdentifier = keyid
[pol_leaf]
basicConstraints = CA:FALSE
subjectAltName = DNS:www.example.com
authorityKeyIdentifier = keyid
certificatePolicies = critical, 1.2.3.6
CNF
ca_section ca
ca_section nc_noncrit "nameConstraints = permitted;DNS:example.com"
ca_section ian_crit "issuerAltName = critical, RID:1.2.3.4"
ca_section nc_min "nameConstraints = critical, DER:3014a0123010820b6578616d706c652e636f6d800101"
ca_section nc_max "nameConstraints = critical, DER:3014a0123010820b6578616d706c652e636f6d810105"
ca_section nc_rid "nameConstraints = critical, DER:3009a007300588032a0304"
ca_section pc_empty "policyConstraints = critical, DER:3000"
ca_section pol_ca "certificatePolicies = critical, 1.2.3.5"
} > "$tmp/ext.cnf"

key() {
    [ -f "$1.key" ] || "$OPENSSL" genrsa -out "$1.key" 1024 2>/dev/null
}

# cert NAME SUBJECT ISSUER-CERT ISSUER-KEY KEY SECTION SERIAL: ISSUER-CERT
# "-" signs it with KEY itself; SECTION "-" writes a version 1 certificate.
cert() {
    key "$5"
    "$OPENSSL" req -new -key "$5.key" -subj "$2" -out "$tmp/$1.csr"
    set -- "$@" -req -sha1 -in "$tmp/$1.csr" -days 9000 -set_serial "$7" -out "$1.pem"
    name=$1 issuer=$3 signer=$4 section=$6
    shift 7
    [ "$section" = - ] || set -- "$@" -extfile "$tmp/ext.cnf" -extensions "$section"
    if [ "$issuer" = - ]; then
        "$OPENSSL" x509 "$@" -signkey "$signer.key" 2>/dev/null
    else
        "$OPENSSL" x509 "$@" -CA "$issuer.pem" -CAkey "$signer.key" 2>/dev/null
    fi
    "$OPENSSL" x509 -in "$name.pem" -outform der -out "$name.der"
}

. "$here/openssl-crl.sh"

cert root "$O/CN=Rulings Root" - root root root 1
cert ca "$O/CN=Rulings CA" root root ca ca 2

# An end entity without basic constraints issuing for any name.
cert plain "$O/CN=Plain End Entity" ca ca plain plain 3
cert victim "$O/CN=Victim Bank" plain plain victim victim 4
# A version 1 issuer, which cannot say what it is, and its end entity.
cert v1ca "$O/CN=Version 1 CA" root root v1ca - 5
cert v1leaf "$O/CN=Version 1 CA Leaf" v1ca v1ca leaf leaf_noakid 6
crl crl-root-revokes-v1ca root root - 05
# A CA whose name constraints are not marked critical.
cert ncca "$O/CN=Constrained CA" root root ncca nc_noncrit 7
cert nc-inside "$O/CN=Inside" ncca ncca leaf leaf 8
cert nc-outside "$O/CN=Outside" ncca ncca victim outside 9

# A CA rolling its key: old and new certified by the root, each key
# certifying the other under the CA's own name.
R="$O/CN=Rolling CA"
cert roll-old "$R" root root rollold ca 10
cert roll-new "$R" root root rollnew ca 11
cert roll-new-with-old "$R" roll-old rollold rollnew ca 12
cert roll-old-with-new "$R" roll-new rollnew rollold ca 13
cert roll-leaf-revoked "$O/CN=Rolled Revoked" roll-old rollold leaf leaf 60
cert roll-leaf-good "$O/CN=Rolled Good" roll-old rollold leaf leaf 61
cert roll-leaf-newkey "$O/CN=Rolled New Key" roll-new-with-old rollnew leaf leaf 62
crl crl-roll-new roll-new rollnew - 3C
# Lists of the CA's name that must not count: one signed by a key the root
# never certified, one by a certificate whose key may not sign lists.
cert roll-rogue "$R" - rollrogue rollrogue root 14
crl crl-roll-rogue roll-rogue rollrogue - 3D
cert roll-nocrlsign "$R" root root rollnocrl signs_only 15
crl crl-roll-nocrlsign roll-nocrlsign rollnocrl - 3D

# A distribution point named by a directory name; the CA's list for it.
cert dp-leaf "$O/CN=Point One Leaf" ca ca leaf dp_leaf 20
crl crl-ca-dp ca ca dp_dn 14
# A point named relative to the issuer: the CA's name with one more RDN at
# its end, which the list names in full.
cert rel-dp-leaf "$O/CN=Relative Point Leaf" ca ca leaf rel_dp_leaf 21
crl crl-ca-reldp ca ca rel_dn 15

# Two CAs certifying each other, each certificate issued three times: the same
# subject and key under another serial must not count as a new issuer.
cert cycle-b0 "$O/CN=Cycle B" - cycleb cycleb cycle 30
cert cycle-a1 "$O/CN=Cycle A" cycle-b0 cycleb cyclea cycle 31
cert cycle-a2 "$O/CN=Cycle A" cycle-b0 cycleb cyclea cycle 32
cert cycle-a3 "$O/CN=Cycle A" cycle-b0 cycleb cyclea cycle 33
cert cycle-b1 "$O/CN=Cycle B" cycle-a1 cyclea cycleb cycle 34
cert cycle-b2 "$O/CN=Cycle B" cycle-a1 cyclea cycleb cycle 35
cert cycle-b3 "$O/CN=Cycle B" cycle-a1 cyclea cycleb cycle 36
cert cycle-leaf "$O/CN=Cycle Leaf" cycle-a1 cyclea leaf cycle_leaf 37
# The trusted root again: its name and key under another serial.
cert root-again "$O/CN=Rulings Root" - root root root 38

# The codes of the remaining checks.
cert ian-ca "$O/CN=Alt Name CA" root root ian ian_crit 40
cert ian-leaf "$O/CN=Alt Name Leaf" ian-ca ian leaf leaf 41
cert nameless "/" ca ca leaf empty_subject 42
cert nameless-crit "/" ca ca leaf empty_subject_crit 43
cert uid-ca-plain "$O/CN=Unique Id CA" root root uid ca 44
$CERTEDIT uid-ca-plain.pem root.key uid-ca.pem uniqueids
cert uid-leaf-plain "$O/CN=Unique Id Leaf" uid-ca uid leaf leaf 45
$CERTEDIT uid-leaf-plain.pem uid.key uid-leaf.pem uniqueids
cert nc-min "$O/CN=Minimum CA" root root ncmin nc_min 46
cert nc-min-leaf "$O/CN=Minimum Leaf" nc-min ncmin leaf leaf 47
cert nc-max "$O/CN=Maximum CA" root root ncmax nc_max 48
cert nc-max-leaf "$O/CN=Maximum Leaf" nc-max ncmax leaf leaf 49
cert nc-rid "$O/CN=Registered Id CA" root root ncrid nc_rid 50
cert nc-rid-leaf "$O/CN=Registered Id Leaf" nc-rid ncrid leaf leaf 51
cert pc-empty "$O/CN=Empty Policy Constraints CA" root root pcempty pc_empty 52
cert pc-empty-leaf "$O/CN=Empty Policy Constraints Leaf" pc-empty pcempty leaf leaf 53
cert pol-ca "$O/CN=Policy CA" root root polca pol_ca 54
cert pol-leaf "$O/CN=Policy Leaf" pol-ca polca leaf pol_leaf 55
# The CA's lists revoking the plain end entity, as version 2 and, its
# critical issuing distribution point kept, as version 1.
crl crl-ca-v2crit ca ca ca_dn 03
crl crl-ca-v1crit ca ca ca_dn 03
$CRLEDIT crl-ca-v1crit.pem ca.key crl-ca-v1crit.pem noversion

# openssl's verdict: NAME, FLAGS (or -), the trust anchor, the untrusted
# certificates (comma-separated, or -), the end entity, the CRL files; the
# error numbers in order, or OK.
verify() {
    name=$1 flags=$2 anchor=$3 untrusted=$4 leaf=$5
    shift 5
    set -- $flags "$@"
    [ "$flags" = - ] && shift
    args=""
    for c in $(echo "$untrusted" | tr ',' ' '); do
        [ "$c" = - ] || args="$args -untrusted $c.pem"
    done
    crls=""
    for c in "$@"; do
        case $c in -*) crls="$crls $c" ;; *) crls="$crls -CRLfile $c.pem" ;; esac
    done
    result=$("$OPENSSL" verify -CAfile "$anchor.pem" $args $crls "$leaf.pem" 2>&1 || true)
    errors=$(printf '%s\n' "$result" | sed -n 's/^error \([0-9]*\) at.*/\1/p' | tr '\n' ',' | sed 's/,$//')
    printf '%s\t%s\n' "$name" "${errors:-OK}" >> verify.tsv
}
printf '# case\topenssl verify errors (in order), or OK\n' > verify.tsv
verify victim - root ca,plain victim
verify v1-issuer - root v1ca v1leaf
verify nc-inside - root ncca nc-inside
verify nc-outside - root ncca nc-outside
verify roll-revoked "-crl_check -extended_crl" root roll-old,roll-new roll-leaf-revoked crl-roll-new
verify roll-good "-crl_check -extended_crl" root roll-old,roll-new roll-leaf-good crl-roll-new
verify roll-newkey - root roll-old,roll-new-with-old roll-leaf-newkey
verify roll-rogue "-crl_check -extended_crl" root roll-old,roll-rogue roll-leaf-good crl-roll-rogue
verify roll-nocrlsign "-crl_check -extended_crl" root roll-old,roll-nocrlsign roll-leaf-good crl-roll-nocrlsign
verify dp-revoked -crl_check root ca dp-leaf crl-ca-dp
verify reldp-revoked -crl_check root ca rel-dp-leaf crl-ca-reldp
verify ian-ca - root ian-ca ian-leaf
verify uid - root uid-ca uid-leaf
verify nc-min - root nc-min nc-min-leaf
verify pol - root pol-ca pol-leaf
