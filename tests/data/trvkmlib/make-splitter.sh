#!/bin/sh
# Certificates whose outer lengths take the other DER length forms, for the
# certificate-block splitter (python3-cryptography):
#   keyring/small.der  an Ed25519 self-signed certificate under 256 bytes
#                      (length byte 0x81)
#   keyring/huge.der   an RSA certificate (key.pem) over 65535 bytes, made
#                      so by a 70000-byte private extension (0x83)
set -eu
cd "$(dirname "$0")"
/usr/bin/python3 - <<'PY'
import datetime
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ed25519
from cryptography.x509.oid import NameOID

when = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
def builder(cn, public):
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])
    return (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(public)
            .serial_number(1).not_valid_before(when).not_valid_after(when + datetime.timedelta(days=365)))

small_key = ed25519.Ed25519PrivateKey.generate()
small = builder('s', small_key.public_key()).sign(small_key, None).public_bytes(serialization.Encoding.DER)
assert small[1] == 0x81, small[:4].hex()
open('keyring/small.der', 'wb').write(small)

key = serialization.load_pem_private_key(open('key.pem', 'rb').read(), None)
blob = x509.UnrecognizedExtension(x509.ObjectIdentifier('1.3.6.1.4.1.55555.1'), bytes(70000))
huge = (builder('huge', key.public_key()).add_extension(blob, critical=False)
        .sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER))
assert huge[1] == 0x83, huge[:4].hex()
open('keyring/huge.der', 'wb').write(huge)
PY
