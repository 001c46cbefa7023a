#!/usr/bin/python3
"""Decrypts a PKCS #8 EncryptedPrivateKeyInfo under PKCS #5 PBES1
(pbeWithMD2AndDES-CBC or pbeWithMD5AndDES-CBC) with pycryptodome's MD2,
MD5 and DES, which OpenSSL 3 lacks for MD2: the bridge's encryption is
checked against an implementation that is not its own.

usage: pbes1.py ENCRYPTED.der PASSWORD PRIVATEKEYINFO.der
"""
import sys

from Cryptodome.Cipher import DES
from Cryptodome.Hash import MD2, MD5
from Cryptodome.Util.asn1 import DerInteger, DerObjectId, DerOctetString, DerSequence

HASHES = {"1.2.840.113549.1.5.1": MD2, "1.2.840.113549.1.5.3": MD5}


def main(encrypted_file, password, out_file):
    outer = DerSequence().decode(open(encrypted_file, "rb").read())
    algorithm = DerSequence().decode(outer[0])
    oid = DerObjectId().decode(algorithm[0]).value
    parameters = DerSequence().decode(algorithm[1])
    salt = DerOctetString().decode(parameters[0]).payload
    iterations = parameters[1] if isinstance(parameters[1], int) else DerInteger().decode(parameters[1]).value
    data = DerOctetString().decode(outer[1]).payload
    # PBKDF1 (RFC 8018 section 5.1): key and IV from the iterated digest.
    digest = password.encode() + salt
    for _ in range(iterations):
        digest = HASHES[oid].new(digest).digest()
    plain = DES.new(digest[:8], DES.MODE_CBC, iv=digest[8:16]).decrypt(data)
    pad = plain[-1]
    if not 1 <= pad <= 8 or plain[-pad:] != bytes([pad]) * pad:
        sys.exit("bad padding")
    open(out_file, "wb").write(plain[:-pad])


if __name__ == "__main__":
    main(*sys.argv[1:])
