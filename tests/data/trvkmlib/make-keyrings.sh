#!/bin/sh
# Golden key rings, written by a writer of their own (python3 struct and
# hashlib) from the fixtures beside this script:
#   keyring/golden.kyr     password "key pass 1" (password.txt), expiry
#                          0x65432100; elements in order:
#                          key+cert (md2des.epki, cert.der), trusted
#                          certificate-only with two certificates (other.der,
#                          cert.der), request key (md2des.epki), CRL
#                          (crl.der), public key with an opaque block and
#                          flag bits 0x82
#   keyring/empty.kyr      no element (48 bytes)
#   keyring/nopassword.kyr no password, one certificate-only element
#   keyring/body8000.kyr   one element whose body is exactly 8000 bytes
#   keyring/body8001.kyr   the same with 8001 bytes
#   keyring/cut-<form>.kyr the forms of passwords.txt's long passwords
#   keyring/other.der      a second certificate, issued by key.pem
#   keyring/crl.der        an empty CRL signed by key.pem
#   keyring/passwords.txt  name=password of every key ring above
# Header: "7H" 01 01, expiry, first 8 bytes of MD5(password, header 0-7);
# elements: seven 2-byte lengths, flags, 0, then the blocks; 16 zero bytes;
# MD5(password, everything before).  One verifier and one trailer are
# checked against openssl dgst -md5 at the end.
set -eu
cd "$(dirname "$0")"
/usr/bin/python3 - <<'PY'
import datetime, hashlib, struct
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.x509.oid import NameOID

key = serialization.load_pem_private_key(open('key.pem', 'rb').read(), None)
cert = open('cert.der', 'rb').read()
parsed = x509.load_der_x509_certificate(cert)
subject = parsed.subject.public_bytes()
spki = parsed.public_key().public_bytes(serialization.Encoding.DER,
                                        serialization.PublicFormat.SubjectPublicKeyInfo)
epki = open('md2des.epki', 'rb').read()
when = datetime.datetime(2026, 1, 1, tzinfo=datetime.timezone.utc)
other_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, 'key-ring second certificate')])
other = (x509.CertificateBuilder().subject_name(other_name).issuer_name(parsed.subject)
         .public_key(key.public_key()).serial_number(7).not_valid_before(when)
         .not_valid_after(when + datetime.timedelta(days=3650))
         .sign(key, hashes.SHA256()).public_bytes(serialization.Encoding.DER))
crl = (x509.CertificateRevocationListBuilder().issuer_name(parsed.subject).last_update(when)
       .next_update(when + datetime.timedelta(days=30)).sign(key, hashes.SHA256())
       .public_bytes(serialization.Encoding.DER))
open('keyring/other.der', 'wb').write(other)
open('keyring/crl.der', 'wb').write(crl)

def element(label=None, subject=b'', opaque=b'', public=b'', private=b'', certs=b'', crl=b'', flags=0):
    blocks = [label.encode() + b'\0' if label is not None else b'', subject, opaque, public, private, certs, crl]
    return struct.pack('>7HBB', *[len(b) for b in blocks], flags, 0) + b''.join(blocks)

def keyring(password, elements, expiry=0):
    pw = password.encode() if password is not None else b''
    head = b'7H' + bytes([1, 1]) + struct.pack('>i', expiry)
    head += hashlib.md5(pw + head).digest()[:8]
    body = head + b''.join(elements) + bytes(16)
    return body + hashlib.md5(pw + body).digest()

passwords = {}
def write(name, password, elements, expiry=0):
    open('keyring/' + name + '.kyr', 'wb').write(keyring(password, elements, expiry))
    if password is not None:
        passwords[name] = password

pw = open('password.txt').read()
write('golden', pw, [
    element('server key', subject, b'', spki, epki, cert),
    element('trusted pair', subject, b'', spki, b'', other + cert, flags=1),
    element('pending request', subject, b'', spki, epki),
    element('revocations', crl=crl),
    element('public only', subject, bytes(range(1, 41)), spki, flags=0x82),
], expiry=0x65432100)
write('empty', pw, [])
write('nopassword', None, [element('no password', subject, public=spki, certs=cert)])
label = 'big'
fill = 8000 - (len(label) + 1)
write('body8000', pw, [element(label, opaque=bytes(i % 251 for i in range(fill)))])
write('body8001', pw, [element(label, opaque=bytes(i % 251 for i in range(fill + 1)))])

twelve = 'twelve chars'
forty = 'forty characters of password, 0123456789'
assert len(twelve) == 12 and len(forty) == 40
passwords['twelve'] = twelve
passwords['forty'] = forty
cert_only = [element('cut', subject, public=spki, certs=cert)]
write('cut-twelve-8', twelve[:8], cert_only)
write('cut-forty-full', forty, cert_only)
write('cut-forty-8', forty[:8], cert_only)
write('cut-forty-32', forty[:32], cert_only)
with open('keyring/passwords.txt', 'w') as f:
    f.write('# name=password of the key rings made by make-keyrings.sh\n')
    for name, password in passwords.items():
        f.write('%s=%s\n' % (name, password))
PY

# The verifier and trailer of golden.kyr by openssl's MD5.
pw=$(cat password.txt)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
size=$(wc -c < keyring/golden.kyr)
head -c 8 keyring/golden.kyr > "$tmp/head"
{ printf '%s' "$pw"; cat "$tmp/head"; } | openssl dgst -md5 -binary | head -c 8 > "$tmp/verifier"
tail -c +9 keyring/golden.kyr | head -c 8 | cmp - "$tmp/verifier"
head -c $((size - 16)) keyring/golden.kyr > "$tmp/body"
{ printf '%s' "$pw"; cat "$tmp/body"; } | openssl dgst -md5 -binary > "$tmp/trailer"
tail -c 16 keyring/golden.kyr | cmp - "$tmp/trailer"
echo "make-keyrings.sh: golden.kyr verifier and trailer agree with openssl dgst -md5"
