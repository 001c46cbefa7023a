#!/usr/bin/env python3
"""Table files made from the records of make-fixtures.sh with the format
code of ../dbfile/tablecheck.py and a DER walker of its own for the index
keys (SHA-1 of the signature, the TBS part, names, public key, issuer and
serial).  Password "db password".  Run from this directory; outputs
committed."""
import hashlib
import struct
import sys

sys.path.insert(0, "../dbfile")
from tablecheck import new_header, seal  # noqa: E402

PASSWORD = b"db password"
L = 5000


def read(name):
    with open(name, "rb") as f:
        return f.read()


def elements(der):
    """The (whole TLV) elements of a run of DER."""
    out, i = [], 0
    while i < len(der):
        n = der[i + 1]
        head = 2
        if n & 0x80:
            count = n & 0x7F
            n = int.from_bytes(der[i + 2:i + 2 + count], "big")
            head += count
        out.append(der[i:i + head + n])
        i += head + n
    return out


def content(tlv):
    n = tlv[1]
    return tlv[2 + (n & 0x7F if n & 0x80 else 0):]


def sha1(data):
    return hashlib.sha1(data).digest()


def prefixed(data):
    return struct.pack(">I", len(data)) + data


def with_id(record, rid):
    """The record with its first INTEGER replaced (32 bits read signed)."""
    parts = elements(content(record))
    value = rid - (1 << 32) if rid >= 0x80000000 else rid
    body = value.to_bytes(max(1, (value.bit_length() + 8) // 8), "big", signed=True)
    parts[0] = b"\x02" + bytes([len(body)]) + body
    body = b"".join(parts)
    return b"\x30" + (bytes([0x82]) + len(body).to_bytes(2, "big") if len(body) > 255 else
                      bytes([0x81, len(body)]) if len(body) > 127 else bytes([len(body)])) + body


def label_of(record, index):
    return content(elements(content(record))[index])


def key_slot(record, rid, status=1, tail=b""):
    record = with_id(record, rid)
    parts = elements(content(record))
    cert = content(parts[1])
    tbs, _, signature = elements(content(cert))
    t = elements(content(tbs))
    if t[0][0] == 0xA0:
        t = t[1:]
    serial, issuer, subject, spki = t[0], t[2], t[4], t[5]
    iasn = issuer + serial
    iasn = b"\x30" + bytes([len(iasn)]) + iasn if len(iasn) < 128 else b"\x30\x81" + bytes([len(iasn)]) + iasn
    body = struct.pack(">II", status, rid) + prefixed(record) + prefixed(label_of(record, 2)) + struct.pack(">I", 0)
    for key in (signature, tbs, subject, spki, iasn):
        body += prefixed(sha1(key))
    return (body + tail).ljust(L, b"\0")


def request_slot(record, rid, status=1, tail=b""):
    record = with_id(record, rid)
    parts = elements(content(record))
    pair = content(parts[1])
    request = elements(content(pair))[0]
    info = elements(content(request))[0]
    spki = elements(content(info))[2]
    body = struct.pack(">II", status, rid) + prefixed(record) + prefixed(label_of(record, 2)) + prefixed(sha1(spki))
    return (body + tail).ljust(L, b"\0")


def crl_slot(record, rid, status=1, tail=b""):
    record = with_id(record, rid)
    parts = elements(content(record))
    tbs, _, signature = elements(content(parts[1]))
    t = elements(content(tbs))
    issuer = t[2] if t[0][0] == 0x02 else t[1]
    body = struct.pack(">II", status, rid) + prefixed(record) + prefixed(label_of(record, 2))
    for key in (signature, tbs, issuer):
        body += prefixed(sha1(key))
    return (body + tail).ljust(L, b"\0")


def write(name, minor, file_type, slots):
    with open(name, "wb") as out:
        out.write(seal(new_header(minor, file_type, L, len(slots)), slots, PASSWORD) + b"".join(slots))


# The record ID counter at its end.
write("rollover.kdb", 2, b"X509KEY", [key_slot(read("key-leaf1.der"), 0xFFFFFFFF)])
# Older minor versions, bytes left behind the fields of each slot, the
# second slot deleted.
write("minor1.kdb", 1, b"X509KEY", [key_slot(read("key-leaf1.der"), 1, tail=b"\x01\x02"),
                                    key_slot(read("key-leaf2.der"), 2, 2, b"junk" * 8),
                                    key_slot(read("key-leaf3.der"), 3)])
write("minor0.rdb", 0, b"X509KYP", [request_slot(read("pair-1.der"), 1, tail=b"\x09"),
                                    request_slot(read("pair-2.der"), 2, 2, b"junk")])
write("minor0.crl", 0, b"X509CRL", [crl_slot(read("crlrec-1.der"), 1, tail=b"\xff" * 3),
                                    crl_slot(read("crlrec-2.der"), 2)])
