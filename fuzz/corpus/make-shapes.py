#!/usr/bin/env python3
# Deep and wide seeds for the targets over the runtime's read: nesting to
# the 64-level limit, lists of empty or minimal elements, indefinite
# lengths, long identifiers, names of many RDNs, CRLs of many entries and
# certificates of many extensions.  Each stays within libFuzzer's default
# 4096-byte input length.
import os


def length(n):
    if n < 128:
        return bytes([n])
    digits = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(digits)]) + digits


def tlv(tag, contents):
    return bytes([tag]) + length(len(contents)) + contents


TIME = bytes.fromhex("170d3236303130313030303030305a")
ALG = bytes.fromhex("300306012a")
SIG = bytes.fromhex("030100")


def crl(issuer, revoked):
    return tlv(0x30, tlv(0x30, ALG + issuer + TIME + revoked) + ALG + SIG)


def certificate(subject, extensions):
    spki = tlv(0x30, ALG + SIG)
    tbs = tlv(0x30, bytes.fromhex("a003020102020101") + ALG + bytes.fromhex("3000") +
              tlv(0x30, TIME + TIME) + subject + spki + extensions)
    return tlv(0x30, tbs + ALG + SIG)


def nested(levels, inner, tag=0x30):
    for _ in range(levels):
        inner = tlv(tag, inner)
    return inner


EXTENSION = bytes.fromhex("300506012a0400")
ENTRY = tlv(0x30, bytes.fromhex("020101") + TIME)

seeds = {
    "fuzz_asn_element": {
        "deep-64": nested(63, bytes.fromhex("020105")),
        "deep-indefinite-64": b"\x30\x80" * 64 + b"\x02\x01\x05" + b"\x00\x00" * 64,
        "wide-empty": tlv(0x30, b"\x30\x00" * 1500),
        "wide-indefinite": b"\x30\x80" + b"\x30\x80\x00\x00" * 900 + b"\x00\x00",
        "deep-and-wide": nested(62, tlv(0x30, b"\x30\x00" * 20) + b"\x30\x00" * 20),
        "segments-deep": nested(63, bytes.fromhex("040141"), 0x24),
        "segments-wide": tlv(0x24, b"\x04\x01\x41" * 1000),
        "oid-long": tlv(0x06, b"\x2a" + b"\x81\x01" * 1500),
    },
    "fuzz_asn_record": {
        "nodes-wide": tlv(0x30, bytes.fromhex("020101") + tlv(0x30, b"\x30\x00" * 1500)),
        "numbers-wide": tlv(0x30, bytes.fromhex("020101") + tlv(0x31, b"\x02\x01\x00" * 1000)),
    },
    "fuzz_x509": {
        "crl-wide": crl(bytes.fromhex("3000"), tlv(0x30, ENTRY * 180)),
        "crl-entry-extensions": crl(bytes.fromhex("3000"),
                                    tlv(0x30, tlv(0x30, bytes.fromhex("020101") + TIME +
                                                  tlv(0x30, EXTENSION * 500)))),
        "crl-issuer-rdns": crl(tlv(0x30, b"\x31\x00" * 1500), b""),
        "cert-rdns": certificate(tlv(0x30, bytes.fromhex("3107300506012a0500") * 400), b""),
        "cert-extensions": certificate(bytes.fromhex("3000"), tlv(0xa3, tlv(0x30, EXTENSION * 500))),
        "names-directory-wide": tlv(0xa4, tlv(0x30, b"\x31\x00" * 1500)),
    },
}

here = os.path.dirname(os.path.abspath(__file__))
for target, files in seeds.items():
    os.makedirs(os.path.join(here, target), exist_ok=True)
    for name, data in files.items():
        assert len(data) <= 4096, name
        with open(os.path.join(here, target, name), "wb") as f:
            f.write(data)
