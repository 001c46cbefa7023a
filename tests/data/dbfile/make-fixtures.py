#!/usr/bin/env python3
"""Hand-made table files, written with tablecheck.py's own format code and
the password "fixture-pw"; the store's tests say what opening each gives."""
import hashlib
import struct

from tablecheck import new_header, seal, slot

PASSWORD = b"fixture-pw"
KEY = b"X509KEY"
L = 5000


def write(name, header, slots, extra=b""):
    with open(name, "wb") as out:
        out.write(header + b"".join(slots) + extra)


def records(tails):
    return [slot(L, status, rid, b"payload-%d" % rid, tail)
            for status, rid, tail in tails]


# Old minor version 1 with bytes behind the fields, one slot deleted.
old = records([(1, 1, b"\x01\x02\x03"), (2, 2, b"junk" * 10), (1, 3, b"")])
header = seal(new_header(1, KEY, L, len(old)), old, PASSWORD)
write("minor1-tails.kdb", header, old)

# The same file with two slots swapped: XOR does not see the order.
write("swapped.kdb", header, [old[2], old[1], old[0]])

# One byte of a slot's zero tail changed after sealing.
tampered = list(old)
tampered[2] = tampered[2][:-1] + b"\x01"
write("tail-changed.kdb", header, tampered)

# The expiry time changed without resealing.
write("expiry-changed.kdb", header[:4] + b"\0\0\0\x01" + header[8:], old)

# A sealed header with another magic number.
bad = seal(b"8H" + new_header(1, KEY, L, len(old))[2:], old, PASSWORD)
write("bad-magic.kdb", bad, old)

# A sealed header with major version 2.
bad = seal(b"7H\x02" + new_header(1, KEY, L, len(old))[3:], old, PASSWORD)
write("bad-major.kdb", bad, old)

# Sealed for three slots, only two present.
write("short.kdb", header, old[:2])

# Sealed, with bytes after the last slot.
write("trailing.kdb", header, old, b"\0" * 7)

# Not a table at all.
write("not-a-table.bin", bytes(range(256)) * 2, [])

# A request file of minor version 0 with no slots.
write("empty-minor0.rdb", seal(new_header(0, b"X509KYP", L, 0), [], PASSWORD), [])

# One slot of each table with known fields (the store's slot layouts):
# status 1, record ID 7, a DER record, a label, then the table's keys, each
# the SHA-1 of a named text.
def prefixed(data):
    return struct.pack(">I", len(data)) + data


def table_slot(keys, reserved=None):
    body = struct.pack(">II", 1, 7) + prefixed(bytes.fromhex("3003020107")) + prefixed(b"my label")
    if reserved is not None:
        body += struct.pack(">I", reserved)
    for key in keys:
        body += prefixed(hashlib.sha1(key.encode()).digest())
    return body.ljust(L, b"\0")


open("key-slot.bin", "wb").write(table_slot(
    ["signature", "unsigned certificate", "subject", "public key", "issuer and serial"], reserved=0))
open("request-slot.bin", "wb").write(table_slot(["public key"]))
open("crl-slot.bin", "wb").write(table_slot(["signature", "unsigned crl", "issuer"]))
