#!/usr/bin/python3
"""Small DER editor for the validator's fixtures: changes what openssl
cannot write into a certificate's TBSCertificate and signs the result again
with sha1WithRSAEncryption by the given key (python3-cryptography).

    deredit.py IN.pem KEY.pem OUT.pem OPERATION [ARGS...]

Operations:
    validity NOTBEFORE NOTAFTER   times as YYYYMMDDHHMMSSZ (UTCTime before 2050)
    version N                     version value N (0 drops the [0] field)
    uniqueids                     adds issuerUniqueID and subjectUniqueID
    innersig OID                  the TBSCertificate's signature algorithm
    issuer HEX                    the issuer name's DER
    dupext OID                    repeats the extension with that OID
    addext HEX                    appends an Extension's DER
    setext OID CRIT HEX           replaces that extension's value (CRIT 0/1)
    badsig                        signs, then flips the last signature bit
"""
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding


def tlv(data, at):
    """(tag, header length, content length) of the element at `at`."""
    tag = data[at]
    n = data[at + 1]
    if n < 0x80:
        return tag, 2, n
    k = n & 0x7F
    return tag, 2 + k, int.from_bytes(data[at + 2:at + 2 + k], "big")


def children(data):
    """The complete child elements of a constructed element's contents."""
    out, at = [], 0
    while at < len(data):
        _, h, n = tlv(data, at)
        out.append(data[at:at + h + n])
        at += h + n
    return out


def contents(element):
    _, h, n = tlv(element, 0)
    return element[h:h + n]


def length(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(b)]) + b


def make(tag, body):
    return bytes([tag]) + length(len(body)) + body


def oid_der(dotted):
    arcs = [int(a) for a in dotted.split(".")]
    body = bytearray([arcs[0] * 40 + arcs[1]])
    for arc in arcs[2:]:
        chunk = [arc & 0x7F]
        arc >>= 7
        while arc:
            chunk.insert(0, 0x80 | (arc & 0x7F))
            arc >>= 7
        body += bytes(chunk)
    return make(0x06, bytes(body))


def time_der(text):
    if int(text[:4]) < 2050:
        return make(0x17, text[2:].encode())
    return make(0x18, text.encode())


def integer_der(value):
    return make(0x02, value.to_bytes(max(1, (value.bit_length() + 8) // 8), "big", signed=True))


class Tbs:
    """The TBSCertificate's fields by name; the optional ones may be None."""

    def __init__(self, der):
        fields = children(contents(der))
        self.version = fields.pop(0) if fields[0][0] == 0xA0 else None
        self.serial, self.signature, self.issuer, self.validity, self.subject, self.spki = fields[:6]
        rest = fields[6:]
        self.issuer_uid = rest.pop(0) if rest and rest[0][0] == 0x81 else None
        self.subject_uid = rest.pop(0) if rest and rest[0][0] == 0x82 else None
        self.extensions = children(contents(contents(rest[0]))) if rest else None

    def der(self):
        body = b"".join(f for f in (self.version, self.serial, self.signature, self.issuer,
                                    self.validity, self.subject, self.spki, self.issuer_uid,
                                    self.subject_uid) if f is not None)
        if self.extensions is not None:
            body += make(0xA3, make(0x30, b"".join(self.extensions)))
        return make(0x30, body)

    def extension_index(self, dotted):
        wanted = oid_der(dotted)
        for i, ext in enumerate(self.extensions):
            if children(contents(ext))[0] == wanted:
                return i
        raise SystemExit("no extension " + dotted)


def edit(tbs, op, args):
    if op == "validity":
        tbs.validity = make(0x30, time_der(args[0]) + time_der(args[1]))
    elif op == "version":
        v = int(args[0])
        tbs.version = None if v == 0 else make(0xA0, integer_der(v))
    elif op == "uniqueids":
        tbs.issuer_uid = make(0x81, b"\x00\x01\x02")
        tbs.subject_uid = make(0x82, b"\x00\x03\x04")
    elif op == "innersig":
        tbs.signature = make(0x30, oid_der(args[0]) + b"\x05\x00")
    elif op == "issuer":
        tbs.issuer = bytes.fromhex(args[0])
    elif op == "dupext":
        tbs.extensions.append(tbs.extensions[tbs.extension_index(args[0])])
    elif op == "addext":
        tbs.extensions.append(bytes.fromhex(args[0]))
    elif op == "setext":
        i = tbs.extension_index(args[0])
        crit = b"\x01\x01\xff" if args[1] == "1" else b""
        tbs.extensions[i] = make(0x30, oid_der(args[0]) + crit + make(0x04, bytes.fromhex(args[2])))
    elif op != "badsig":
        raise SystemExit("unknown operation " + op)


def main():
    src, keyfile, dst, op = sys.argv[1:5]
    cert = children(contents(pem_der(src)))
    tbs = Tbs(cert[0])
    edit(tbs, op, sys.argv[5:])
    with open(keyfile, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    tbs_der = tbs.der()
    sig = bytearray(key.sign(tbs_der, padding.PKCS1v15(), hashes.SHA1()))
    if op == "badsig":
        sig[-1] ^= 0x01
    outer = make(0x30, oid_der("1.2.840.113549.1.1.5") + b"\x05\x00")
    der = make(0x30, tbs_der + outer + make(0x03, b"\x00" + bytes(sig)))
    write_pem(dst, der)


def pem_der(path):
    import base64
    lines = open(path).read().split("\n")
    start = lines.index("-----BEGIN CERTIFICATE-----")
    end = lines.index("-----END CERTIFICATE-----")
    return base64.b64decode("".join(lines[start + 1:end]))


def write_pem(path, der):
    import base64
    text = base64.encodebytes(der).decode().replace("\n", "")
    body = "\n".join(text[i:i + 64] for i in range(0, len(text), 64))
    with open(path, "w") as f:
        f.write("-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----\n")


if __name__ == "__main__":
    main()
