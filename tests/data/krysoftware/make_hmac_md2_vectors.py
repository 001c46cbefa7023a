#!/usr/bin/python3
# Writes hmac_md2.vec: HMAC-MD2 as the provider computes it, with the 64-byte
# block it uses for every digest (RFC 2104 would take MD2's 16 bytes), so no
# published vector applies.  MD2 from Debian's python3-pycryptodome; a key
# longer than the block is replaced by its digest.
from Cryptodome.Hash import MD2

BLOCK = 64


def md2(data):
    return MD2.new(data).digest()


def hmac_md2(key, data):
    if len(key) > BLOCK:
        key = md2(key)
    key = key + bytes(BLOCK - len(key))
    inner = md2(bytes(k ^ 0x36 for k in key) + data)
    return md2(bytes(k ^ 0x5C for k in key) + inner)


# The inputs of RFC 2202's cases, plus keys at and just past the block.
cases = [
    (b'\x0b' * 16, b'Hi There'),
    (b'Jefe', b'what do ya want for nothing?'),
    (b'\xaa' * 16, b'\xdd' * 50),
    (bytes(range(1, 26)), b'\xcd' * 50),
    (b'\x0c' * 16, b'Test With Truncation'),
    (b'\xaa' * 64, b'Key of exactly one block'),
    (b'\xaa' * 65, b'Key one byte past the block'),
    (b'\xaa' * 80, b'Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data'),
    (b'\x01', b''),
]

with open(__file__.replace('make_hmac_md2_vectors.py', 'hmac_md2.vec'), 'w') as out:
    out.write('# HMAC-MD2 with a 64-byte block, made by make_hmac_md2_vectors.py.\n')
    for key, data in cases:
        text = data.hex() or '""'
        out.write('key = %s\ndata = %s\ndigest = %s\n\n' % (key.hex(), text, hmac_md2(key, data).hex()))
