#!/bin/sh
# Fixtures of the key-management library tests, made by outside tools:
#   key.pem, key.p8       an RSA key (openssl genpkey) and its PrivateKeyInfo DER
#                         (openssl pkcs8 -nocrypt: openssl pkey writes PKCS #1 DER)
#   cert.der              a self-signed certificate of it (openssl req)
#   md5des.epki           key.p8 under pbeWithMD5AndDES-CBC (openssl pkcs8 -v1)
#   md2des.epki           key.p8 under pbeWithMD2AndDES-CBC: PBKDF1 with MD2 and
#                         DES-CBC from python3-pycryptodome, salt 0102030405060708,
#                         2048 iterations, the DER written by hand
#   password.txt          the password of both
set -eu
cd "$(dirname "$0")"
pw='key pass 1'
printf '%s' "$pw" > password.txt
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out key.pem
openssl pkcs8 -topk8 -nocrypt -in key.pem -outform DER -out key.p8
openssl req -x509 -new -key key.pem -subj "/C=US/O=Test/CN=trvkm fixture" -days 3650 -md5 \
    -outform DER -out cert.der
openssl pkcs8 -topk8 -v1 PBE-MD5-DES -provider legacy -provider default -in key.pem \
    -passout "pass:$pw" -outform DER -out md5des.epki
/usr/bin/python3 - "$pw" <<'PY'
import sys
from Cryptodome.Cipher import DES
from Cryptodome.Hash import MD2
from Cryptodome.Protocol.KDF import PBKDF1
from Cryptodome.Util.Padding import pad

def der(tag, body):
    n = len(body)
    if n < 128:
        length = bytes([n])
    else:
        b = n.to_bytes((n.bit_length() + 7) // 8, 'big')
        length = bytes([0x80 | len(b)]) + b
    return bytes([tag]) + length + body

password = sys.argv[1].encode()
salt = bytes.fromhex('0102030405060708')
count = 2048
derived = PBKDF1(password, salt, 16, count, MD2)
cipher = DES.new(derived[:8], DES.MODE_CBC, iv=derived[8:])
encrypted = cipher.encrypt(pad(open('key.p8', 'rb').read(), 8))
oid = der(0x06, bytes.fromhex('2a864886f70d010501'))
params = der(0x30, der(0x04, salt) + der(0x02, count.to_bytes(2, 'big')))
epki = der(0x30, der(0x30, oid + params) + der(0x04, encrypted))
open('md2des.epki', 'wb').write(epki)
PY
