#!/bin/sh
# Fixtures of the certificate receipt and renewal tests, in receipt/, made
# with python3-cryptography (sha1WithRSAEncryption, which the toolkit's
# validators take):
#   root.pem, root.der, root.key.pem    a self-signed CA, 2020-01-01 to 2049-12-31,
#                                       basicConstraints CA critical, keyCertSign
#   other-root.pem, other-root.der      another CA (another name and key)
#   leaf.key.pem, leaf.p8               the key the leaf certificates share,
#                                       PEM and PrivateKeyInfo DER
#   leaf-old.der                        by root, 2024-01-01 to 2040-01-01
#   leaf-later.der                      by root, 2025-01-01 to 2041-01-01
#   leaf-same.der                       by root, the dates of leaf-old, another serial
#   leaf-earlier-end.der                by root, 2025-01-01 to 2039-01-01
#   leaf-other-issuer.der               by other-root, the dates of leaf-later
#   leaf-bad-signature.der              leaf-later with the last signature byte flipped
#   stranger-later.der                  by root, another key, the dates of leaf-later
set -eu
cd "$(dirname "$0")/receipt"
/usr/bin/python3 - <<'PY'
import datetime
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

def key():
    return rsa.generate_private_key(public_exponent=65537, key_size=1024)

def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "US"),
                      x509.NameAttribute(NameOID.ORGANIZATION_NAME, "trv tests"),
                      x509.NameAttribute(NameOID.COMMON_NAME, cn)])

def day(y, m, d):
    return datetime.datetime(y, m, d, tzinfo=datetime.timezone.utc)

def write(path, data):
    with open(path, "wb") as f:
        f.write(data)

def pem_key(path, k):
    write(path, k.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                serialization.NoEncryption()))

def ca(cn, k, serial):
    c = (x509.CertificateBuilder().subject_name(name(cn)).issuer_name(name(cn))
         .public_key(k.public_key()).serial_number(serial)
         .not_valid_before(day(2020, 1, 1)).not_valid_after(day(2049, 12, 31))
         .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
         .add_extension(x509.KeyUsage(digital_signature=False, content_commitment=False,
                                      key_encipherment=False, data_encipherment=False,
                                      key_agreement=False, key_cert_sign=True, crl_sign=True,
                                      encipher_only=False, decipher_only=False), critical=False)
         .sign(k, hashes.SHA1()))
    return c

def leaf(issuer_cn, issuer_key, public, serial, start, end):
    c = (x509.CertificateBuilder().subject_name(name("trv leaf")).issuer_name(name(issuer_cn))
         .public_key(public).serial_number(serial)
         .not_valid_before(start).not_valid_after(end)
         .sign(issuer_key, hashes.SHA1()))
    return c.public_bytes(serialization.Encoding.DER)

root_key, other_key, leaf_key, stranger_key = key(), key(), key(), key()
root = ca("trv receipt root", root_key, 1)
other = ca("trv other root", other_key, 2)
write("root.pem", root.public_bytes(serialization.Encoding.PEM))
write("root.der", root.public_bytes(serialization.Encoding.DER))
pem_key("root.key.pem", root_key)
write("other-root.pem", other.public_bytes(serialization.Encoding.PEM))
write("other-root.der", other.public_bytes(serialization.Encoding.DER))
pem_key("leaf.key.pem", leaf_key)
write("leaf.p8", leaf_key.private_bytes(serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
                                        serialization.NoEncryption()))
R = "trv receipt root"
write("leaf-old.der", leaf(R, root_key, leaf_key.public_key(), 101, day(2024, 1, 1), day(2040, 1, 1)))
later = leaf(R, root_key, leaf_key.public_key(), 102, day(2025, 1, 1), day(2041, 1, 1))
write("leaf-later.der", later)
write("leaf-same.der", leaf(R, root_key, leaf_key.public_key(), 103, day(2024, 1, 1), day(2040, 1, 1)))
write("leaf-earlier-end.der", leaf(R, root_key, leaf_key.public_key(), 104, day(2025, 1, 1), day(2039, 1, 1)))
write("leaf-other-issuer.der", leaf("trv other root", other_key, leaf_key.public_key(), 105,
                                    day(2025, 1, 1), day(2041, 1, 1)))
bad = bytearray(later)
bad[-1] ^= 0x01
write("leaf-bad-signature.der", bytes(bad))
write("stranger-later.der", leaf(R, root_key, stranger_key.public_key(), 106, day(2025, 1, 1), day(2041, 1, 1)))
PY
