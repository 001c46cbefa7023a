#!/bin/sh
# Fixtures of the key-ring conversion tests (keyringconvert/), made by outside tools:
#   ca.der                a self-signed CA certificate (openssl req)
#   user.der, user.p8     a certificate the CA issued and its key's PrivateKeyInfo
#   user.epki             user.p8 under pbeWithMD5AndDES-CBC (openssl pkcs8 -v1)
#   self.der, self.p8, self.epki    the same for a self-signed certificate
#   other.der             a certificate of a key not kept (a CA's partner)
#   req.der, req.p8, req.epki       a pending PKCS #10 request and its key
#   crl1.der, crl2.der    two CRLs of the CA (python3-cryptography), the
#                         second revoking user.der
#   password.txt          the password of the three .epki files
set -eu
cd "$(dirname "$0")/keyringconvert"
pw='kdb pass 2'
printf '%s' "$pw" > password.txt
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
key() {
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out "$tmp/$1.pem"
}
wrap() {
    openssl pkcs8 -topk8 -nocrypt -in "$tmp/$1.pem" -outform DER -out "$1.p8"
    openssl pkcs8 -topk8 -v1 PBE-MD5-DES -provider legacy -provider default -in "$tmp/$1.pem" \
        -passout "pass:$pw" -outform DER -out "$1.epki"
}
key ca
openssl req -x509 -new -key "$tmp/ca.pem" -subj "/C=US/O=Keyring Test/CN=Keyring Test CA" -days 7300 \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -outform PEM -out "$tmp/ca.crt"
openssl x509 -in "$tmp/ca.crt" -outform DER -out ca.der
key user
wrap user
openssl req -new -key "$tmp/user.pem" -subj "/C=US/O=Keyring Test/CN=Keyring User" -out "$tmp/user.csr"
openssl x509 -req -in "$tmp/user.csr" -CA "$tmp/ca.crt" -CAkey "$tmp/ca.pem" -set_serial 4660 -days 3650 \
    -outform DER -out user.der
key self
wrap self
openssl req -x509 -new -key "$tmp/self.pem" -subj "/C=US/O=Keyring Test/CN=Keyring Self" -days 3650 \
    -outform DER -out self.der
key other
openssl req -x509 -new -key "$tmp/other.pem" -subj "/C=DE/O=Elsewhere/CN=Other Root" -days 3650 \
    -outform DER -out other.der
key req
wrap req
openssl req -new -key "$tmp/req.pem" -subj "/C=US/O=Keyring Test/CN=Keyring Pending" -outform DER -out req.der
/usr/bin/python3 - "$tmp/ca.pem" <<'PY'
import datetime, sys
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
key = serialization.load_pem_private_key(open(sys.argv[1], 'rb').read(), None)
ca = x509.load_der_x509_certificate(open('ca.der', 'rb').read())
user = x509.load_der_x509_certificate(open('user.der', 'rb').read())
base = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
for name, days, revoked in (('crl1.der', 0, []), ('crl2.der', 30, [user.serial_number])):
    builder = (x509.CertificateRevocationListBuilder().issuer_name(ca.subject)
               .last_update(base + datetime.timedelta(days=days))
               .next_update(base + datetime.timedelta(days=days + 3650)))
    for serial in revoked:
        builder = builder.add_revoked_certificate(
            x509.RevokedCertificateBuilder().serial_number(serial).revocation_date(base).build())
    crl = builder.sign(key, hashes.SHA256())
    open(name, 'wb').write(crl.public_bytes(serialization.Encoding.DER))
PY
