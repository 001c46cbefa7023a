#!/usr/bin/env bash
# Regenerates the DER fixtures of the ASN.1 runtime's tests with openssl:
#   openssl asn1parse -genstr <value> -out <name>.der     (one-line values)
#   openssl asn1parse -genconf <name>.cnf -out <name>.der (nested values)
# Run from anywhere; the fixtures land beside this script.
set -euo pipefail
cd "$(dirname "$0")"

gen() {   # name value
    openssl asn1parse -genstr "$2" -noout -out "$1.der"
}

gen int_zero     'INTEGER:0'
gen int_127      'INTEGER:127'
gen int_128      'INTEGER:128'
gen int_256      'INTEGER:256'
gen int_neg1     'INTEGER:-1'
gen int_neg128   'INTEGER:-128'
gen int_neg129   'INTEGER:-129'
gen int_4byte    'INTEGER:0x7F020304'
gen int_min32    'INTEGER:-2147483648'
gen int_big      'INTEGER:0x0102030405060708090A'
gen int_negbig   'INTEGER:-0x0102030405060708090A'
gen bool_true    'BOOLEAN:TRUE'
gen bool_false   'BOOLEAN:FALSE'
gen null         'NULL'
gen octets       'FORMAT:HEX,OCTETSTRING:0001ABFF'
gen octets_empty 'OCTETSTRING:'
gen octets_300   "FORMAT:HEX,OCTETSTRING:$(printf 'A5%.0s' $(seq 300))"
gen bitstr       'FORMAT:HEX,BITSTRING:A5C0'
gen bitlist_0_5  'FORMAT:BITLIST,BITSTRING:0,5'
gen bitlist_0    'FORMAT:BITLIST,BITSTRING:0'
gen bitlist_1_9  'FORMAT:BITLIST,BITSTRING:1,9'
gen oid_rsa      'OID:1.2.840.113549'
gen oid_cn       'OID:2.5.4.3'
gen oid_big_arc  'OID:2.999.3'
gen oid_ms       'OID:1.3.6.1.4.1.311.21.20'
gen implicit_int 'IMPLICIT:0,INTEGER:5'
gen implicit_app 'IMPLICIT:3A,INTEGER:1'
gen implicit_high 'IMPLICIT:200,INTEGER:5'
gen implicit_oct 'IMPLICIT:31P,OCTETSTRING:hi'
gen explicit_int 'EXPLICIT:0,INTEGER:5'
gen explicit_high 'EXPLICIT:1000,BOOLEAN:TRUE'

# SEQUENCE { n INTEGER, flag BOOLEAN, inner SEQUENCE { o OID, s OCTET STRING },
#            members SET { INTEGER, BOOLEAN }, list SET OF INTEGER,
#            [0] IMPLICIT OCTET STRING, [1] EXPLICIT INTEGER }
cat > seq_nested.cnf <<'CNF'
asn1 = SEQUENCE:top
[top]
n = INTEGER:5
flag = BOOLEAN:TRUE
inner = SEQUENCE:inner
members = SET:members
list = SET:list
tagged = IMPLICIT:0,OCTETSTRING:abc
wrapped = EXPLICIT:1,INTEGER:-300
[inner]
o = OID:2.5.4.3
s = OCTETSTRING:abc
[members]
i = INTEGER:7
b = BOOLEAN:FALSE
[list]
a = INTEGER:1
b = INTEGER:2
c = INTEGER:3
CNF
openssl asn1parse -genconf seq_nested.cnf -noout -out seq_nested.der

cat > seq_empty.cnf <<'CNF'
asn1 = SEQUENCE:empty
[empty]
CNF
openssl asn1parse -genconf seq_empty.cnf -noout -out seq_empty.der
