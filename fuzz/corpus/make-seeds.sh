#!/usr/bin/env bash
# Rebuilds the seed corpora: the openssl fixtures of the runtime's tests, a
# few hand-made BER encodings, and records made with openssl -genconf.
set -euo pipefail
cd "$(dirname "$0")"
fixtures=../../tests/data/asn1

rm -f fuzz_asn_element/* fuzz_asn_record/*
for f in "$fixtures"/*.der; do
    cp "$f" fuzz_asn_element/
done
ber() {   # dir name hex
    echo "$3" | xxd -r -p > "$1/$2"
}
ber fuzz_asn_element indefinite_nested 30803080020105000031800201010000000
ber fuzz_asn_element constructed_octets 2480040200012480040201ab00000000
ber fuzz_asn_element constructed_bits 2308030200a5030200c0
ber fuzz_asn_element high_tag bf87680301 01ff
ber fuzz_asn_element long_lengths 30840000000602820001050500

record() {   # name, then the members of the record's section
    local name=$1
    shift
    {
        echo "asn1 = SEQUENCE:rec"
        echo "[rec]"
        printf '%s\n' "$@"
        echo "[nodes]"
        echo "n1 = INTEGER:1"
        echo "n2 = SEQUENCE:kids"
        echo "[kids]"
        echo "k1 = INTEGER:2"
        echo "k2 = SEQUENCE:empty"
        echo "[empty]"
        echo "[numbers]"
        echo "a = INTEGER:3"
        echo "b = INTEGER:-4"
        echo "[members]"
        echo "b = BOOLEAN:TRUE"
        echo "[params]"
        echo "p = OID:1.2.3.4"
        echo "q = NULL"
    } > "/tmp/seed-$name.cnf"
    openssl asn1parse -genconf "/tmp/seed-$name.cnf" -noout -out "fuzz_asn_record/$name.der"
    rm -f "/tmp/seed-$name.cnf"
}
record full 'v = IMPLICIT:0,INTEGER:2' 's = INTEGER:0x0102030405060708' 'f = BOOLEAN:TRUE' \
    'n = OCTETSTRING:name' 'u = FORMAT:BITLIST,BITSTRING:0,5,9' 'i = OID:2.5.4.3' \
    'a = IMPLICIT:1,OCTETSTRING:alt' 'l = SEQUENCE:nodes' 'm = SET:numbers' \
    'x = IMPLICIT:2,SET:members' 'p = EXPLICIT:3,SEQUENCE:params'
record minimal 's = INTEGER:1'
record some 's = INTEGER:-1' 'i = OID:1.2.840.113549.1.1.1' 'a = INTEGER:7' 'p = EXPLICIT:3,NULL'

# Certificates and a CRL: the x509 fixtures, and a root with TeletexString names.
rm -f fuzz_x509/*
for f in ca v3 v1 md5 crl req-attrs key-pkcs8 key-pkcs8-enc key-rsa spkac \
    faithful-v1 faithful-critfalse faithful-bertrue faithful-subject; do
    cp ../../tests/data/x509/$f.der fuzz_x509/
done
# Two GeneralNames in a row (the target compares them) and a DisplayText.
ber fuzz_x509 names-dns 8203612e628203412e42
ber fuzz_x509 names-directory a40f300d310b3009060355040613024445a40f300d310b3009060355040613024445
ber fuzz_x509 names-edi-uri a50aa003130179a1031301788603753a76
ber fuzz_x509 display-text 1a03612662
openssl x509 -in /usr/share/ca-certificates/mozilla/Entrust.net_Premium_2048_Secure_Server_CA.crt \
    -outform DER -out fuzz_x509/teletex-names.der

# Base64 text for the kit's decoder: the first byte chooses where the text
# is split between two updates.
mkdir -p fuzz_kit_base64
printf '\003Zm9vYmFy' > fuzz_kit_base64/plain.txt
printf '\005Zm9v\nYmE=\r\n' > fuzz_kit_base64/lines.txt
printf '\002Zg==' > fuzz_kit_base64/padded.txt
printf '\001Zm=v' > fuzz_kit_base64/misplaced.txt
printf '\000 Y W J j \t' > fuzz_kit_base64/spaced.txt

# RSA and DSA keys as DER SubjectPublicKeyInfo and PrivateKeyInfo.
mkdir -p fuzz_kit_keys
openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:512 -out /tmp/seed-rsa.pem
openssl genpkey -quiet -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 \
    -pkeyopt dsa_paramgen_q_bits:160 -out /tmp/seed-dsaparam.pem
openssl genpkey -quiet -paramfile /tmp/seed-dsaparam.pem -out /tmp/seed-dsa.pem
for k in rsa dsa; do
    openssl pkcs8 -topk8 -nocrypt -outform DER -in /tmp/seed-$k.pem -out fuzz_kit_keys/${k}_private.der
    openssl pkey -in /tmp/seed-$k.pem -pubout -outform DER -out fuzz_kit_keys/${k}_public.der
done
rm -f /tmp/seed-rsa.pem /tmp/seed-dsaparam.pem /tmp/seed-dsa.pem

# Key-database records, the token key record and PKCS #7 messages.
rm -f fuzz_records/*
for f in keyrecord-certkey keyrecord-cert keyrecord-user keypairrecord crlrecord pkcs11-record p7-two-crls; do
    cp ../../tests/data/records/$f.der fuzz_records/
done
for f in p7-certs p7-crl cms-signed; do
    cp ../../tests/data/x509/$f.der fuzz_records/
done
# A certificate's name: cert_name <certificate> <out> <issuer|subject>.
cert_name() {
    python3 - "$@" <<'PY'
import sys
def tlv(d, i):
    n = d[i + 1]; h = 2
    if n & 0x80:
        k = n & 0x7F; n = int.from_bytes(d[i + 2:i + 2 + k], "big"); h = 2 + k
    return i + h, i + h + n
def kids(d, i):
    s, e = tlv(d, i); out = []
    while s < e:
        out.append(s); s = tlv(d, s)[1]
    return out
d = open(sys.argv[1], "rb").read()
tbs = kids(d, kids(d, 0)[0])
first = 1 if d[tbs[0]] == 0xA0 else 0
name = tbs[first + (2 if sys.argv[3] == "issuer" else 4)]
open(sys.argv[2], "wb").write(d[name:tlv(d, name)[1]])
PY
}
# Bare subject names (special characters, non-ASCII values) for the RFC
# 2253 text of received names.
for f in records/escapes x509/v3 x509/faithful-subject; do
    cert_name ../../tests/data/$f.der fuzz_records/name-$(basename $f).der subject
done

# RFC 2253 texts: first byte 4 (UTF-8, RDN order 0), then the text.
rm -f fuzz_rfc2253/*
n=0
for t in 'CN=Jo,O=Acme,C=US' 'CN=a\,b\+c\"d\\e\<f\>g\;h=i,OU=\ space\ ,O=\#lead,C=DE' \
    'CN=\c3\a9+OU=x' 'CN="Smith, Jo"' 'CN=,1.2.3.4=#0C0178+O=#330B040245780405616D706C65'; do
    n=$((n + 1))
    printf '\004%s' "$t" > fuzz_rfc2253/seed$n
done

# Key sizes: the toolbox's DSA and RSA key fixtures, the Dss-Parms of the
# DSA key alone, and parameters that are cut short or run on.
rm -f fuzz_key_sizes/*
mkdir -p fuzz_key_sizes
keys=../../tests/data/kryutility
cp "$keys"/dsa-1024.spki "$keys"/dsa-1024.p8 "$keys"/rsa-1023.spki "$keys"/rsa-512.p8 fuzz_key_sizes/
python3 - "$keys"/dsa-1024.spki fuzz_key_sizes/dss-parms <<'PY'
import sys
def tlv(d, at):   # start of contents, end of element
    n = d[at + 1]
    if n < 0x80:
        return at + 2, at + 2 + n
    k = n - 0x80
    return at + 2 + k, at + 2 + k + int.from_bytes(d[at + 2:at + 2 + k], "big")
d = open(sys.argv[1], "rb").read()
algorithm = tlv(d, 0)[0]                  # SubjectPublicKeyInfo -> AlgorithmIdentifier
oid_end = tlv(d, tlv(d, algorithm)[0])[1]  # past the OID: the Dss-Parms
open(sys.argv[2], "wb").write(d[oid_end:tlv(d, oid_end)[1]])
PY
ber fuzz_key_sizes p-past-the-end 3006020901020304
ber fuzz_key_sizes g-missing 3006020101020101
ber fuzz_key_sizes four-length-bytes 300d02840000000101020101020101

# A CA under the validator fixtures' root, with the root's list revoking it
# and with the root's empty list: length, certificate, CRL.
rm -f fuzz_validate/*
seed_validate() {   # name cert.pem crl.pem
    local v=../../tests/data/valnative cert crl
    cert=$(openssl x509 -in "$v/$2" -outform DER | xxd -p | tr -d '\n')
    crl=$(openssl crl -in "$v/$3" -outform DER | xxd -p | tr -d '\n')
    printf '%04x%s%s' $(( ${#cert} / 2 )) "$cert" "$crl" | xxd -r -p > "fuzz_validate/$1"
}
seed_validate revoked ca.pem crl-root-revoked-ca.pem
seed_validate listed-nowhere ca.pem crl-root-empty.pem
seed_validate pkix-ca ca-nc-permit.pem crl-root-empty.pem

# The key-management armour reader: openssl's request and a PEM MIC-ONLY message.
mkdir -p fuzz_km_armour
cp ../../tests/data/trvkmlib/req.pem ../../tests/data/trvkmlib/mic.pem fuzz_km_armour/

# The key-management name parser: quotes, escapes and both separators.
mkdir -p fuzz_km_dn
printf 'CN="Doe, John", O=Acme; C=US' > fuzz_km_dn/quoted
printf 'CN=Jo+OU=Dev;C=US,' > fuzz_km_dn/plus
printf 'CN=a\\"b\\,c\\\\' > fuzz_km_dn/escapes

# Names' DER for the item made without the decode: subjects and issuers of
# the test data's certificates (special characters, BMPString, non-ASCII
# values) and a few hand-made ones (an empty name, empty RDNs, a T.61
# accent beside UTF-8, a length not in its shortest form), and many values.
rm -rf fuzz_km_nameder
mkdir -p fuzz_km_nameder
for f in x509/v3 x509/faithful-subject records/escapes trvkmlib/dn-cert trvkmlib/cert; do
    for which in issuer subject; do
        cert_name ../../tests/data/$f.der fuzz_km_nameder/$(basename $f)-$which $which
    done
done
cp ../../tests/data/trvkmlib/dn-bmp.der fuzz_km_nameder/dn-bmp
ber fuzz_km_nameder empty 3000
ber fuzz_km_nameder empty-rdns 30113100310b3009060355040313024a6f3100
ber fuzz_km_nameder t61-and-utf8 301b3119300c06035504031405636166c265300906035504030c02c3a9
ber fuzz_km_nameder long-form 30810f310d300b0603550403130461626364
python3 - fuzz_km_nameder/many-values <<'PY'
import sys
def tlv(t, c):
    n = len(c)
    return bytes([t, 0x82, n >> 8, n & 255] if n >= 256 else [t, 0x81, n] if n >= 128 else [t, n]) + c
types = [bytes.fromhex("060355040a"), bytes.fromhex("0603550403"), bytes.fromhex("06022a03")]
avas = b"".join(tlv(0x30, types[i % 3] + tlv(0x13, str(i).encode())) for i in range(40))
open(sys.argv[1], "wb").write(tlv(0x30, tlv(0x31, avas) + tlv(0x31, avas)))
PY

# The key-ring reader: mode byte 0 and whole golden key rings; mode 1 and
# the element region of one (the target wraps it in a valid header and
# trailer); mode 2 and certificate blocks for the splitter.
mkdir -p fuzz_km_keyring
rm -f fuzz_km_keyring/*
kyr=../../tests/data/trvkmlib/keyring
for f in golden empty body8000; do
    { printf '\000'; cat "$kyr/$f.kyr"; } > "fuzz_km_keyring/raw-$f"
done
size=$(wc -c < "$kyr/golden.kyr")
{ printf '\001'; tail -c +17 "$kyr/golden.kyr" | head -c $((size - 48)); } > fuzz_km_keyring/elements-golden
{ printf '\002'; cat "$kyr/small.der" ../../tests/data/trvkmlib/cert.der; } > fuzz_km_keyring/split-two

# Deep and wide shapes for the targets over the runtime's read.
python3 make-shapes.py

# The SSL targets' seeds come from the engine itself: records written under
# the record target's fixed keys, sessions and certificate details in their
# byte form: ssl_seeds of the fuzz build (scripts/fuzz.sh, then
# cmake --build build-fuzz --target ssl_seeds).
mkdir -p fuzz_ssl2_record fuzz_ssl_session
rm -f fuzz_ssl2_record/* fuzz_ssl_session/*
"${TRV_SSL_SEEDS:-../../build-fuzz/bin/ssl_seeds}" .
