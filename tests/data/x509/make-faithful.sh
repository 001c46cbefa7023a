#!/bin/bash
# Makes the certificates of the faithful re-encoding tests: each has a form
# that is valid BER but not DER in its signed part, made by editing the DER
# of a certificate that python3-cryptography builds and signing the edited
# part again with ca-key.pem.  openssl verify must accept each against
# ca.pem.  Run once by hand; the outputs are committed.
#
#   faithful-v1.der        version written out as [0] { INTEGER 0 } (the DEFAULT)
#   faithful-critfalse.der basicConstraints with critical FALSE written out
#   faithful-bertrue.der   keyUsage critical TRUE encoded as the byte 01
#   faithful-subject.der   subject with a NumericString, a BIT STRING
#                          (x500UniqueIdentifier) and a segmented
#                          PrintableString value, and a type that has no
#                          name (1.2.3.4); faithful-subject.rfc2253
#                          is what openssl -nameopt RFC2253 prints of it
#
#   usage: ./make-faithful.sh          (from any directory)
set -euo pipefail
export LC_ALL=C TZ=UTC
out=$(cd "$(dirname "$0")" && pwd)

# Debian's interpreter, which python3-cryptography installs into.
/usr/bin/python3 - "$out" <<'PY'
import datetime, sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.x509.oid import NameOID

out = sys.argv[1]
ca_key = serialization.load_pem_private_key(open(out + "/ca-key.pem", "rb").read(), None)
leaf_key = serialization.load_pem_private_key(open(out + "/leaf-key.pem", "rb").read(), None)
ca = x509.load_pem_x509_certificate(open(out + "/ca.pem", "rb").read())

def length(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(b)]) + b

def tlv(tag, contents):
    return bytes([tag]) + length(len(contents)) + contents

def elements(der):
    """The TLVs inside a DER element's contents."""
    i = 1
    n = der[i]; i += 1
    if n & 0x80:
        k = n & 0x7F
        i += k
    body, items = der[i:], []
    j = 0
    while j < len(body):
        start = j
        j += 1
        n = body[j]; j += 1
        if n & 0x80:
            k = n & 0x7F
            n = int.from_bytes(body[j:j + k], "big"); j += k
        j += n
        items.append(body[start:j])
    return items

def build(cn, extensions=(), subject=None):
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])
    b = (x509.CertificateBuilder()
         .subject_name(name).issuer_name(ca.subject)
         .public_key(leaf_key.public_key()).serial_number(0x4242)
         .not_valid_before(datetime.datetime(2024, 1, 1))
         .not_valid_after(datetime.datetime(2049, 1, 1)))
    for ext, critical in extensions:
        b = b.add_extension(ext, critical)
    return b.sign(ca_key, hashes.SHA256()).public_bytes(serialization.Encoding.DER)

def resign(cert, tbs_items):
    tbs = tlv(0x30, b"".join(tbs_items))
    parts = elements(cert)
    signature = ca_key.sign(tbs, padding.PKCS1v15(), hashes.SHA256())
    return tlv(0x30, tbs + parts[1] + tlv(0x03, b"\x00" + signature))

def edit_extension(items, edit):
    """Applies edit to the one extension of a v3 TBS."""
    exts = tlv(0x30, b"".join(edit(e) for e in elements(elements(items[-1])[0])))
    return items[:-1] + [tlv(0xA3, exts)]

def write(name, der):
    open(out + "/" + name, "wb").write(der)

# [0] { 0 }: a v1 certificate that spells out its version.
cert = build("faithful v1")
items = elements(elements(cert)[0])
assert items[0][0] == 0xA0 and items[-1][0] == 0x30   # no extensions
items = [tlv(0xA0, tlv(0x02, b"\x00"))] + items[1:]
write("faithful-v1.der", resign(cert, items))

# basicConstraints with critical FALSE: OID, BOOLEAN 00, OCTET STRING.
cert = build("faithful critical false", [(x509.BasicConstraints(ca=False, path_length=None), False)])
def critical_false(ext):
    oid, value = elements(ext)
    return tlv(0x30, oid + tlv(0x01, b"\x00") + value)
write("faithful-critfalse.der", resign(cert, edit_extension(elements(elements(cert)[0]), critical_false)))

# keyUsage critical TRUE as 01 (DER has FF).
ku = x509.KeyUsage(True, False, False, False, False, False, False, False, False)
cert = build("faithful ber true", [(ku, True)])
def ber_true(ext):
    oid, critical, value = elements(ext)
    assert critical == b"\x01\x01\xff"
    return tlv(0x30, oid + b"\x01\x01\x01" + value)
write("faithful-bertrue.der", resign(cert, edit_extension(elements(elements(cert)[0]), ber_true)))

# A subject with values that are no DirectoryString.
def ava(oid, value):
    return tlv(0x31, tlv(0x30, oid + value))
subject = tlv(0x30, b"".join([
    ava(tlv(0x06, bytes([0x55, 0x04, 0x03])), tlv(0x13, b"faithful subject")),        # CN
    ava(tlv(0x06, bytes([0x55, 0x04, 0x05])), tlv(0x12, b"0042 17")),                 # serialNumber, NumericString
    ava(tlv(0x06, bytes([0x55, 0x04, 0x2D])), tlv(0x03, b"\x00\x5a\xa5")),            # x500UniqueIdentifier
    ava(tlv(0x06, bytes([0x55, 0x04, 0x0A])),                                         # O, segmented
        tlv(0x33, tlv(0x04, b"Ex") + tlv(0x04, b"ample"))),
    ava(tlv(0x06, bytes([0x2A, 0x03, 0x04])), tlv(0x0C, b"dotted")),                  # 1.2.3.4
]))
cert = build("faithful subject")
items = elements(elements(cert)[0])
assert items[5][0] == 0x30
items[5] = subject
write("faithful-subject.der", resign(cert, items))
PY

for f in faithful-v1 faithful-critfalse faithful-bertrue faithful-subject; do
  openssl verify -CAfile "$out/ca.pem" <(openssl x509 -inform DER -in "$out/$f.der") >/dev/null
done
openssl x509 -inform DER -in "$out/faithful-subject.der" -noout -subject -nameopt RFC2253 \
  > "$out/faithful-subject.rfc2253"
