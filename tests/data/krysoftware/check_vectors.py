#!/usr/bin/python3
# Checks the vector files of this folder against independent code (Python's
# hashlib and hmac, Debian's python3-pycryptodome).  Run with /usr/bin/python3.
import hashlib
import hmac
import os
import sys

from Cryptodome.Cipher import ARC2, ARC4, DES
from Cryptodome.Hash import MD2

here = os.path.dirname(os.path.abspath(__file__))


def blocks(name):
    out, cur = [], {}
    for line in open(os.path.join(here, name)):
        line = line.strip()
        if not line:
            if cur:
                out.append(cur)
            cur = {}
            continue
        if line.startswith('#'):
            continue
        key, value = line.split(' = ', 1)
        cur[key] = value
    if cur:
        out.append(cur)
    return out


def value(block, key):
    v = block[key]
    if v.startswith('"'):
        return v[1:-1].encode().decode('unicode_escape').encode('latin-1')
    return bytes.fromhex(v)


def message(block):
    data = value(block, 'text') if 'text' in block else value(block, 'data')
    return data * int(block.get('repeat', '1'))


for name, h in [('md2.vec', lambda d: MD2.new(d).digest()), ('md5.vec', lambda d: hashlib.md5(d).digest()),
                ('sha1.vec', lambda d: hashlib.sha1(d).digest())]:
    for b in blocks(name):
        assert h(message(b)) == value(b, 'digest'), (name, b)
for name, h in [('hmac_md5.vec', hashlib.md5), ('hmac_sha1.vec', hashlib.sha1)]:
    for b in blocks(name):
        assert hmac.new(value(b, 'key'), message(b), h).digest() == value(b, 'digest'), (name, b)
for b in blocks('des.vec'):
    assert DES.new(value(b, 'key'), DES.MODE_CBC, value(b, 'iv')).encrypt(value(b, 'plain')) == value(b, 'cipher')
for b in blocks('rc2.vec'):
    bits = int(b['bits'])
    if bits < 40 or len(value(b, "key")) < 5:  # outside what pycryptodome takes
        continue
    c = ARC2.new(value(b, 'key'), ARC2.MODE_ECB, effective_keylen=bits).encrypt(value(b, 'plain'))
    assert c == value(b, 'cipher'), b
for b in blocks('rc4.vec'):
    offset = int(b['offset'])
    stream = ARC4.new(value(b, 'key')).encrypt(bytes(offset + 16))[offset:]
    assert stream == value(b, 'stream'), b
print('all vectors agree')
