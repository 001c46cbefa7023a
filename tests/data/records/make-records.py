#!/usr/bin/env python3
"""Writes the expected key-database records from the openssl-made fixtures
in ../x509, with an encoder of its own (DER of RFC/X.690 by hand), so the
record classes are checked against an independent encoding.  Run from this
directory; the outputs are committed."""


def der_len(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(b)]) + b


def tlv(tag, content):
    return bytes([tag]) + der_len(len(content)) + content


def integer(v):
    return tlv(0x02, v.to_bytes(max(1, (v.bit_length() + 8) // 8), "big"))


def oid(dotted):
    arcs = [int(a) for a in dotted.split(".")]
    body = bytes([40 * arcs[0] + arcs[1]])
    for arc in arcs[2:]:
        groups = [arc & 0x7F]
        while arc > 0x7F:
            arc >>= 7
            groups.insert(0, 0x80 | (arc & 0x7F))
        body += bytes(groups)
    return tlv(0x06, body)


FLAGS = {0: "030100", 1: "03020780", 2: "03020640", 3: "030206c0"}


def read(name):
    with open("../x509/" + name, "rb") as f:
        return f.read()


def record(rid, entry, label, flags=None, user=None):
    body = integer(rid) + entry + label
    if flags is not None:
        body += bytes.fromhex(FLAGS[flags])
    if user is not None:
        body += user
    return tlv(0x30, body)


cert = read("v3.der")
ca = read("ca.der")
epki = read("key-pkcs8-enc.der")
req = read("req-attrs.der")
crl = read("crl.der")
printable = tlv(0x13, b"Leaf key")
visible = tlv(0x1A, b"ca@example")
# One user field: OID 1.3.6.1.4.1.99999.1 with an UTF8String value.
user = tlv(0x30, tlv(0x30, oid("1.3.6.1.4.1.99999.1") + tlv(0x0C, b"note")))

outputs = {
    "keyrecord-certkey.der": record(7, tlv(0xA2, tlv(0x30, cert + epki)), printable, 2),
    "keyrecord-cert.der": record(1, tlv(0xA1, ca), visible, 1),
    "keyrecord-user.der": record(300, tlv(0xA1, ca), printable, 3, user),
    "keypairrecord.der": record(2, tlv(0xA0, tlv(0x30, req + epki)), printable, 0),
    "crlrecord.der": record(4096, crl, printable),
}
# A degenerate signed data carrying two CRLs (crl2pkcs7 takes only one):
# ContentInfo { signedData, [0] SignedData { 1, SET {}, { data }, [1] { crl,
# crl-empty }, SET {} } }
with open("crl-empty.der", "rb") as f:
    crl_empty = f.read()
signed_data = tlv(0x30, integer(1) + tlv(0x31, b"") + tlv(0x30, oid("1.2.840.113549.1.7.1"))
                  + tlv(0xA1, crl + crl_empty) + tlv(0x31, b""))
outputs["p7-two-crls.der"] = tlv(0x30, oid("1.2.840.113549.1.7.2") + tlv(0xA0, signed_data))

for name, data in outputs.items():
    with open(name, "wb") as f:
        f.write(data)
