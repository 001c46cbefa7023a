#!/usr/bin/env python3
"""The slot fields of the record fixtures of ../records, worked out here from
their DER with a small reader of its own and hashlib's SHA-1: record ID,
label, and each index key (SHA-1 of the DER of a part of the record)."""
import hashlib

RECORDS = "../records/"


def elements(data, start, end):
    """The TLVs between start and end: (tag, header start, content start, end)."""
    out = []
    pos = start
    while pos < end:
        tag = data[pos]
        length = data[pos + 1]
        content = pos + 2
        if length & 0x80:
            n = length & 0x7F
            length = int.from_bytes(data[content:content + n], "big")
            content += n
        out.append((tag, pos, content, content + length))
        pos = content + length
    return out


def inside(data, element):
    return elements(data, element[2], element[3])


def der(data, element):
    return data[element[1]:element[3]]


def sha1(data):
    return hashlib.sha1(data).hexdigest()


def common(data):
    record = elements(data, 0, len(data))[0]
    members = inside(data, record)
    record_id = int.from_bytes(data[members[0][2]:members[0][3]], "big")
    return members, record_id


def label_of(data, members, index):
    label = members[index]
    return data[label[2]:label[3]].hex()


def certificate_keys(data, certificate):
    tbs, _, signature = inside(data, certificate)
    parts = [e for e in inside(data, tbs) if e[0] != 0xA0]
    serial, _, issuer, _, subject, spki = parts[:6]
    issuer_and_serial = der(data, issuer) + der(data, serial)
    issuer_and_serial = b"\x30" + bytes([len(issuer_and_serial)]) + issuer_and_serial \
        if len(issuer_and_serial) < 128 else \
        b"\x30\x82" + len(issuer_and_serial).to_bytes(2, "big") + issuer_and_serial
    return [("signature", sha1(der(data, signature))), ("unsignedCertificate", sha1(der(data, tbs))),
            ("subjectName", sha1(der(data, subject))), ("subjectPublicKeyInfo", sha1(der(data, spki))),
            ("issuerAndSerialNumber", sha1(issuer_and_serial))]


def key_record(name):
    data = open(RECORDS + name, "rb").read()
    members, record_id = common(data)
    entry = inside(data, members[1])[0]
    certificate = entry if members[1][0] == 0xA1 else inside(data, entry)[0]
    return data, record_id, label_of(data, members, 2), certificate_keys(data, certificate)


def key_pair_record(name):
    data = open(RECORDS + name, "rb").read()
    members, record_id = common(data)
    key_pair = inside(data, members[1])[0]
    request = inside(data, key_pair)[0]
    info = inside(data, request)[0]
    spki = inside(data, info)[2]
    return data, record_id, label_of(data, members, 2), [("subjectPublicKeyInfo", sha1(der(data, spki)))]


def crl_record(name):
    data = open(RECORDS + name, "rb").read()
    members, record_id = common(data)
    tbs, _, signature = inside(data, members[1])
    issuer = [e for e in inside(data, tbs) if e[0] == 0x30][1]
    return data, record_id, label_of(data, members, 2), [
        ("signature", sha1(der(data, signature))), ("unsignedCRL", sha1(der(data, tbs))),
        ("issuerName", sha1(der(data, issuer)))]


with open("record-fields.txt", "w") as out:
    out.write("# record file, then field=value lines; a blank line ends a record\n")
    for kind, name, reader in [("key", "keyrecord-cert.der", key_record), ("key", "keyrecord-certkey.der", key_record),
                               ("keypair", "keypairrecord.der", key_pair_record),
                               ("crl", "crlrecord.der", crl_record)]:
        data, record_id, label, keys = reader(name)
        out.write("file=%s\nkind=%s\nrecordID=%d\nlabel=%s\nderLength=%d\n" % (name, kind, record_id, label, len(data)))
        for field, value in keys:
            out.write("%s=%s\n" % (field, value))
        out.write("\n")
