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
    'x = IMPLICIT:2,SET:members' 'p = SEQUENCE:params'
record minimal 's = INTEGER:1'
record some 's = INTEGER:-1' 'i = OID:1.2.840.113549.1.1.1' 'a = INTEGER:7' 'p = NULL'

# Certificates and a CRL: the x509 fixtures, and a root with TeletexString names.
rm -f fuzz_x509/*
for f in ca v3 v1 md5 crl; do
    cp ../../tests/data/x509/$f.der fuzz_x509/
done
openssl x509 -in /usr/share/ca-certificates/mozilla/Entrust.net_Premium_2048_Secure_Server_CA.crt \
    -outform DER -out fuzz_x509/teletex-names.der
