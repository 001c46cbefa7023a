#!/usr/bin/python3
"""Edits what openssl cannot write into a CRL's TBSCertList and signs it
again with sha1WithRSAEncryption by the given key (python3-cryptography).

    editcrl.py IN.pem KEY.pem OUT.pem noversion

noversion drops the version field (a version 1 list), keeping every
extension, critical ones included.
"""
import base64
import os
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "valnative"))
from deredit import children, contents, make, oid_der  # noqa: E402


def read_pem(path, label):
    lines = open(path).read().split("\n")
    start = lines.index("-----BEGIN %s-----" % label)
    end = lines.index("-----END %s-----" % label)
    return base64.b64decode("".join(lines[start + 1:end]))


def write_pem(path, der, label):
    text = base64.encodebytes(der).decode().replace("\n", "")
    body = "\n".join(text[i:i + 64] for i in range(0, len(text), 64))
    with open(path, "w") as f:
        f.write("-----BEGIN %s-----\n%s\n-----END %s-----\n" % (label, body, label))


def main():
    src, keyfile, dst, op = sys.argv[1:5]
    if op != "noversion":
        raise SystemExit("unknown operation " + op)
    tbs = children(contents(children(contents(read_pem(src, "X509 CRL")))[0]))
    if tbs[0][0] == 0x02:
        tbs.pop(0)
    tbs_der = make(0x30, b"".join(tbs))
    with open(keyfile, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    signature = key.sign(tbs_der, padding.PKCS1v15(), hashes.SHA1())
    outer = make(0x30, oid_der("1.2.840.113549.1.1.5") + b"\x05\x00")
    write_pem(dst, make(0x30, tbs_der + outer + make(0x03, b"\x00" + signature)), "X509 CRL")


if __name__ == "__main__":
    main()
