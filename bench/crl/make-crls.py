#!/usr/bin/env python3
# Writes DER CRLs of the given shapes and numbers of revoked entries into a
# folder, one file <shape>-<entries>.der each:
#   make-crls.py <folder> <shape>-<entries>...
# Every entry has a 16-byte serial and a revocation date.  The shapes:
#   mixed    every other entry has a reasonCode extension
#   bare     no entry has extensions
#   reasons  every entry has reasonCode and invalidityDate, as large CAs
#            write them
import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

NOW = datetime.datetime(2026, 1, 1)


def entry(shape, i):
    builder = (x509.RevokedCertificateBuilder()
               .serial_number((0x5A << 120) + i * 7919 + 1)
               .revocation_date(NOW - datetime.timedelta(seconds=i)))
    if shape == "reasons" or (shape == "mixed" and i % 2):
        builder = builder.add_extension(x509.CRLReason(x509.ReasonFlags.key_compromise),
                                        critical=False)
    if shape == "reasons":
        builder = builder.add_extension(
            x509.InvalidityDate(NOW - datetime.timedelta(days=1, seconds=i)), critical=False)
    return builder.build()


def make_crl(key, shape, entries):
    issuer = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Benchmark CA")])
    # The entries go in at once: adding them one by one copies the list
    # every time.
    builder = x509.CertificateRevocationListBuilder(
        issuer_name=issuer, last_update=NOW, next_update=NOW + datetime.timedelta(days=7),
        revoked_certificates=[entry(shape, i) for i in range(entries)])
    crl = builder.sign(key, hashes.SHA256())
    return crl.public_bytes(encoding=serialization.Encoding.DER)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    key = ec.generate_private_key(ec.SECP256R1())
    for name in sys.argv[2:]:
        shape, entries = name.rsplit("-", 1)
        if shape not in ("mixed", "bare", "reasons"):
            sys.exit("unknown shape " + shape)
        with open(os.path.join(folder, name + ".der"), "wb") as f:
            f.write(make_crl(key, shape, int(entries)))


if __name__ == "__main__":
    main()
