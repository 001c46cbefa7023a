#!/usr/bin/env python3
"""Independent reader and writer of key database table files.

Layout: an 80-byte header, then N slots of L bytes.  Header (big-endian):
magic "7H", major 3, minor, expiry (4), file type (8), L (4), N (4),
label (24), header hash (16) = MD5(bytes 0..47 + password), database hash
(16) = MD5(bytes 0..63 + password) XOR MD5(slot + password) for every slot.

  tablecheck.py verify FILE PASSWORD   exit 0 when both hashes are right
                                       (prints "header bad" / "database bad")
  tablecheck.py dump FILE              header fields and each slot's status,
                                       record ID and payload length
"""
import hashlib
import struct
import sys

HEADER = 80


def md5(data, password):
    return hashlib.md5(data + password).digest()


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def fields(header):
    minor = header[3]
    expiry, = struct.unpack(">i", header[4:8])
    length, count = struct.unpack(">II", header[16:24])
    return minor, expiry, header[8:16], length, count


def database_hash(header, slots, password):
    value = md5(header[:64], password)
    for slot in slots:
        value = xor(value, md5(slot, password))
    return value


def seal(header, slots, password):
    """The header with both hashes computed for these slots."""
    header = bytearray(header[:48]) + bytes(32)
    header[48:64] = md5(bytes(header[:48]), password)
    header[64:80] = database_hash(bytes(header), slots, password)
    return bytes(header)


def new_header(minor, file_type, length, count, expiry=0, label=b""):
    header = bytearray(HEADER)
    header[0:3] = b"7H\x03"
    header[3] = minor
    header[4:8] = struct.pack(">i", expiry)
    header[8:16] = file_type.ljust(8, b"\0")
    header[16:24] = struct.pack(">II", length, count)
    header[24:24 + len(label)] = label
    return bytes(header)


def slot(length, status, record_id, payload, tail=b""):
    """status, record ID, length-prefixed payload, empty label, then tail."""
    body = struct.pack(">II", status, record_id) + struct.pack(">I", len(payload)) + payload
    body += struct.pack(">I", 0) + tail
    assert len(body) <= length
    return body.ljust(length, b"\0")


def split(data):
    header = data[:HEADER]
    _, _, _, length, count = fields(header)
    return header, [data[HEADER + i * length:HEADER + (i + 1) * length] for i in range(count)]


def verify(path, password):
    data = open(path, "rb").read()
    header, slots = split(data)
    ok = True
    if md5(header[:48], password) != header[48:64]:
        print("header bad")
        ok = False
    elif database_hash(header, slots, password) != header[64:80]:
        print("database bad")
        ok = False
    return 0 if ok else 1


def dump(path):
    data = open(path, "rb").read()
    header, slots = split(data)
    minor, expiry, file_type, length, count = fields(header)
    print("minor=%d expiry=%d type=%s length=%d count=%d size=%d"
          % (minor, expiry, file_type.rstrip(b"\0").decode(), length, count, len(data)))
    for s in slots:
        if len(s) < 12:
            print("slot short=%d" % len(s))
            continue
        status, record_id, n = struct.unpack(">III", s[:12])
        print("slot status=%d id=%d payload=%d" % (status, record_id, n))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "verify":
        sys.exit(verify(sys.argv[2], sys.argv[3].encode()))
    if len(sys.argv) == 3 and sys.argv[1] == "dump":
        sys.exit(dump(sys.argv[2]))
    sys.exit(__doc__)
