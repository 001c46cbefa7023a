#!/usr/bin/python3
# Writes pfx.vec: the provider's PFX key derivation computed independently
# with hashlib and hmac.  T = SHA-1(VP || S || zeros to 20 bytes), rehashed
# up to the count; one block D = T, more blocks from HMAC-SHA-1 keyed with T
# over A || S, A starting as S zero-filled to 20 bytes and replaced by HMAC(A).
import hashlib
import hmac


def pfx(vp, salt, count, k, v):
    t = hashlib.sha1(vp + salt + bytes(max(0, 20 - len(vp) - len(salt)))).digest()
    for _ in range(1, count):
        t = hashlib.sha1(t).digest()
    n = (k + v + 19) // 20
    if n == 1:
        d = t
    else:
        a = (salt[:20] + bytes(20))[:20]
        d = b''
        for _ in range(n):
            d += hmac.new(t, a + salt, hashlib.sha1).digest()
            a = hmac.new(t, a, hashlib.sha1).digest()
    return d[:k], (d[len(d) - v:] if v else b'')


def virtual_password(text):
    return b''.join(b'\0' + bytes([c]) for c in text.encode()) + b'\0\0'


cases = [
    ('3DES', virtual_password('test'), bytes.fromhex('0a58cf64530d823f'), 1, 24, 8),
    ('3DES', virtual_password('smeg'), bytes.fromhex('0a58cf64530d823f'), 2048, 24, 8),
    ('RC2-40', virtual_password('queeg'), bytes.fromhex('1682c0fc5b3f7ec5'), 1000, 5, 8),
    ('RC2-128', virtual_password('queeg'), bytes.fromhex('1682c0fc5b3f7ec5'), 5, 16, 8),
    ('RC4-128', virtual_password('password'), bytes.fromhex('0001020304050607'), 1, 16, 0),
    ('RC4-40', virtual_password('password'), bytes.fromhex('0001020304050607'), 0, 5, 0),
    # 10-byte virtual password and 8-byte salt: 2 zero bytes are hashed after the salt
    ('RC2-40', bytes.fromhex('00610062006300640000'), bytes.fromhex('0102030405060708'), 1, 5, 8),
    # 12 bytes: nothing is added
    ('RC2-40', bytes.fromhex('006100620063006400650000'), bytes.fromhex('0102030405060708'), 1, 5, 8),
]
with open(__file__.replace('make_pfx_vectors.py', 'pfx.vec'), 'w') as out:
    out.write('# PFX key derivation, made by make_pfx_vectors.py.\n')
    for name, vp, salt, count, k, v in cases:
        key, iv = pfx(vp, salt, count, k, v)
        out.write('\n# %s\nvirtualPassword = %s\nsalt = %s\ncount = %d\nkeyLength = %d\nivLength = %d\n'
                  'key = %s\niv = %s\n' % (name, vp.hex(), salt.hex(), count, k, v, key.hex(),
                                          iv.hex() if iv else '""'))
