"""SSL 2.0, SSL 3.0 and TLS 1.0 key derivation, Finished, CertificateVerify
and record MACs, written from RFC 2246, RFC 6101 and the SSL 2.0 protocol
with hashlib and hmac alone, as an outside reference for the engine.
"""
import hashlib
import hmac

SSL3, TLS1 = "ssl3", "tls1"


class Suite:
    """The parameters of one SSL 3.0/TLS suite that the derivations need."""

    def __init__(self, code, name, cipher, mac, export, key, iv):
        self.code, self.name, self.cipher, self.mac = code, name, cipher, mac
        self.export, self.key, self.iv = export, key, iv

    @property
    def mac_size(self):
        return {None: 0, "md5": 16, "sha1": 20}[self.mac]

    @property
    def final_key(self):
        """Length of the bulk key in use (after expansion for export suites)."""
        if self.cipher is None:
            return 0
        if self.export:
            return 8 if self.cipher == "des" else 16
        return self.key

    @property
    def key_block_length(self):
        # A 40-bit suite takes its IVs from the randoms, not from the block.
        iv = 0 if self.export == 40 else self.iv
        return 2 * (self.mac_size + self.key + iv)


SUITES = {s.code: s for s in [
    Suite("01", "RSA_WITH_NULL_MD5", None, "md5", 0, 0, 0),
    Suite("02", "RSA_WITH_NULL_SHA", None, "sha1", 0, 0, 0),
    Suite("03", "RSA_EXPORT_WITH_RC4_40_MD5", "rc4", "md5", 40, 5, 0),
    Suite("04", "RSA_WITH_RC4_128_MD5", "rc4", "md5", 0, 16, 0),
    Suite("05", "RSA_WITH_RC4_128_SHA", "rc4", "sha1", 0, 16, 0),
    Suite("06", "RSA_EXPORT_WITH_RC2_CBC_40_MD5", "rc2", "md5", 40, 5, 8),
    Suite("08", "RSA_EXPORT_WITH_DES40_CBC_SHA", "des", "sha1", 40, 5, 8),
    Suite("09", "RSA_WITH_DES_CBC_SHA", "des", "sha1", 0, 8, 8),
    Suite("0A", "RSA_WITH_3DES_EDE_CBC_SHA", "3des", "sha1", 0, 24, 8),
    Suite("62", "RSA_EXPORT1024_WITH_DES_CBC_SHA", "des", "sha1", 56, 8, 8),
    Suite("64", "RSA_EXPORT1024_WITH_RC4_56_SHA", "rc4", "sha1", 56, 7, 0),
]}


class Kind:
    """An SSL 2.0 cipher kind: its three code bytes, cipher and key sizes."""

    def __init__(self, digit, code, name, cipher, key, clear, iv):
        self.digit, self.code, self.name, self.cipher = digit, code, name, cipher
        self.key, self.clear, self.iv = key, clear, iv


KINDS = {k.digit: k for k in [
    Kind("1", "010080", "RC4_128_WITH_MD5", "rc4", 16, 0, 0),
    Kind("2", "020080", "RC4_128_EXPORT40_WITH_MD5", "rc4", 16, 11, 0),
    Kind("3", "030080", "RC2_128_CBC_WITH_MD5", "rc2", 16, 0, 8),
    Kind("4", "040080", "RC2_128_CBC_EXPORT40_WITH_MD5", "rc2", 16, 11, 8),
    Kind("6", "060040", "DES_64_CBC_WITH_MD5", "des", 8, 0, 8),
    Kind("7", "0700C0", "DES_192_EDE3_CBC_WITH_MD5", "3des", 24, 0, 8),
]}


def md5(*parts):
    return hashlib.md5(b"".join(parts)).digest()


def sha1(*parts):
    return hashlib.sha1(b"".join(parts)).digest()


def digest(name, *parts):
    return hashlib.new(name, b"".join(parts)).digest()


def p_hash(name, secret, seed, length):
    """P_hash of RFC 2246 section 5."""
    out, a = b"", seed
    while len(out) < length:
        a = hmac.new(secret, a, name).digest()
        out += hmac.new(secret, a + seed, name).digest()
    return out[:length]


def tls_prf(secret, label, seed, length):
    """The TLS 1.0 PRF: P_MD5 over the first half of the secret XOR P_SHA-1
    over the second; an odd secret lends its middle byte to both halves."""
    half = (len(secret) + 1) // 2
    s1, s2 = secret[:half], secret[len(secret) - half:]
    a, b = p_hash("md5", s1, label + seed, length), p_hash("sha1", s2, label + seed, length)
    return bytes(x ^ y for x, y in zip(a, b))


def ssl3_generate(secret, seed, length):
    """The SSL 3.0 generator (RFC 6101 6.1 and 6.2.2): block i is
    MD5(secret + SHA-1(('A'+i) * (i+1) + secret + seed))."""
    if length > 7 * 16:
        raise ValueError("the SSL 3.0 generator makes at most 112 bytes")
    out = b""
    for i in range((length + 15) // 16):
        salt = bytes([ord("A") + i]) * (i + 1)
        out += md5(secret, sha1(salt, secret, seed))
    return out[:length]


def master_secret(version, premaster, client_random, server_random):
    seed = client_random + server_random
    if version == TLS1:
        return tls_prf(premaster, b"master secret", seed, 48)
    return ssl3_generate(premaster, seed, 48)


def key_block(version, suite, master, client_random, server_random):
    seed = server_random + client_random
    n = suite.key_block_length
    if version == TLS1:
        return tls_prf(master, b"key expansion", seed, n)
    return ssl3_generate(master, seed, n)


def keys(version, suite, master, client_random, server_random):
    """The write secrets of both sides as a dict: key_block, client_mac,
    server_mac, client_key, server_key, client_iv, server_iv (the keys and
    IVs as the bulk ciphers take them)."""
    block = key_block(version, suite, master, client_random, server_random)
    m, k = suite.mac_size, suite.key
    out = {"key_block": block, "client_mac": block[:m], "server_mac": block[m:2 * m]}
    client_key, server_key = block[2 * m:2 * m + k], block[2 * m + k:2 * m + 2 * k]
    ivs = block[2 * m + 2 * k:]
    if suite.export and suite.cipher:
        n = suite.final_key
        if version == TLS1:
            randoms = client_random + server_random
            client_key = tls_prf(client_key, b"client write key", randoms, 16)[:n]
            server_key = tls_prf(server_key, b"server write key", randoms, 16)[:n]
            ivs = tls_prf(b"", b"IV block", randoms, 2 * suite.iv) if suite.iv else b""
        else:
            client_key = md5(client_key, client_random, server_random)[:n]
            server_key = md5(server_key, server_random, client_random)[:n]
            ivs = (md5(client_random, server_random)[:suite.iv]
                   + md5(server_random, client_random)[:suite.iv])
    out.update(client_key=client_key, server_key=server_key,
               client_iv=ivs[:suite.iv], server_iv=ivs[suite.iv:2 * suite.iv])
    return out


def _ssl3_hashes(master, messages, sender):
    """MD5 and SHA-1 of the SSL 3.0 Finished (with a sender) and
    CertificateVerify (without) constructions, RFC 6101 5.6.8 and 5.6.9."""
    out = b""
    for name, pads in (("md5", 48), ("sha1", 40)):
        inner = digest(name, messages, sender, master, b"\x36" * pads)
        out += digest(name, master, b"\x5c" * pads, inner)
    return out


def finished(version, master, messages, server):
    """verify_data of the Finished message of one side."""
    if version == TLS1:
        label = b"server finished" if server else b"client finished"
        return tls_prf(master, label, md5(messages) + sha1(messages), 12)
    return _ssl3_hashes(master, messages, b"SRVR" if server else b"CLNT")


def certificate_verify(version, master, messages):
    """The 36 bytes that a CertificateVerify signs."""
    if version == TLS1:
        return md5(messages) + sha1(messages)
    return _ssl3_hashes(master, messages, b"")


def record_mac(version, mac, secret, seq, content_type, data, record_version=None):
    """The MAC of one record: the SSL 3.0 construction or TLS HMAC."""
    head = seq.to_bytes(8, "big") + bytes([content_type])
    length = len(data).to_bytes(2, "big")
    if version == TLS1:
        return hmac.new(secret, head + (record_version or b"\x03\x01") + length + data, mac).digest()
    pads = 48 if mac == "md5" else 40
    inner = digest(mac, secret, b"\x36" * pads, head, length, data)
    return digest(mac, secret, b"\x5c" * pads, inner)


def ssl2_key_material(kind, master, challenge, connection_id, zero_byte=True):
    """SSL 2.0 key material: MD5(master, '0'+i, challenge, connection ID)
    for i below 2 x key size / 16; returns (client read key, client write
    key).  zero_byte=False leaves the counter out when one block suffices,
    as some implementations do for DES."""
    blocks = max(1, 2 * kind.key // 16)
    if zero_byte or blocks > 1:
        material = b"".join(md5(master, bytes([ord("0") + i]), challenge, connection_id)
                            for i in range(blocks))
    else:
        material = md5(master, challenge, connection_id)
    return material[:kind.key], material[kind.key:2 * kind.key]


def ssl2_mac(secret, data, padding, seq):
    """MAC of an SSL 2.0 record; the secret is the sender's write key."""
    return md5(secret, data, padding, (seq & 0xFFFFFFFF).to_bytes(4, "big"))
