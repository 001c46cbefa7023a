#!/usr/bin/env python3
"""Wraps the openssl outputs of make-fixtures.sh into records, DER by hand:
KeyRecord { 0, [1] certificate, label, flags }, KeyPairRecord { 0, [0]
{ request, encrypted key }, label, flags }, CRLRecord { 0, crl, label }."""


def der_len(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(b)]) + b


def tlv(tag, content):
    return bytes([tag]) + der_len(len(content)) + content


def read(name):
    with open(name, "rb") as f:
        return f.read()


ZERO = tlv(0x02, b"\x00")
FLAGS = bytes.fromhex("030100")


def label(text):
    return tlv(0x13, text.encode())


out = {}
for name in ("ca", "leaf1", "leaf2", "leaf3", "big"):
    out["key-" + name + ".der"] = tlv(0x30, ZERO + tlv(0xA1, read(name + ".der")) + label(name) + FLAGS)
for n in ("1", "2"):
    pair = tlv(0x30, read("req" + n + ".der") + read("req" + n + "-key.der"))
    out["pair-" + n + ".der"] = tlv(0x30, ZERO + tlv(0xA0, pair) + label("request " + n) + FLAGS)
for n in ("1", "2"):
    out["crlrec-" + n + ".der"] = tlv(0x30, ZERO + read("crl" + n + ".der") + label("crl " + n))
for name, data in out.items():
    with open(name, "wb") as f:
        f.write(data)
