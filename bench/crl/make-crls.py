#!/usr/bin/env python3
# Writes DER CRLs with the given numbers of revoked entries into a folder:
#   make-crls.py <folder> <entries>...
# Each entry has a 16-byte serial, a revocation date and, on every other
# entry, a reason code extension, as large CAs issue them.
import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID


def make_crl(key, entries):
    now = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
    issuer = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Benchmark CA")])
    builder = (x509.CertificateRevocationListBuilder()
               .issuer_name(issuer)
               .last_update(now)
               .next_update(now + datetime.timedelta(days=7)))
    reason = x509.CRLReason(x509.ReasonFlags.key_compromise)
    for i in range(entries):
        entry = (x509.RevokedCertificateBuilder()
                 .serial_number((0x5A << 120) + i * 7919 + 1)
                 .revocation_date(now - datetime.timedelta(seconds=i)))
        if i % 2:
            entry = entry.add_extension(reason, critical=False)
        builder = builder.add_revoked_certificate(entry.build())
    crl = builder.sign(key, hashes.SHA256())
    return crl.public_bytes(encoding=serialization.Encoding.DER)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    key = ec.generate_private_key(ec.SECP256R1())
    for n in sys.argv[2:]:
        with open(os.path.join(folder, "crl-%s.der" % n), "wb") as f:
            f.write(make_crl(key, int(n)))


if __name__ == "__main__":
    main()
