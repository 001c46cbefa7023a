#!/usr/bin/python3
"""Known answers for the SSL engine, computed outside it (sslkdf.py).

  ssl_kat.py write     rewrite ssl-kat.txt from fixed inputs
  ssl_kat.py check     recompute ssl-kat.txt and compare; check every TLS
                       PRF output in it against `openssl kdf ... TLS1-PRF`;
                       open every handshake recorded in ssl-captures.txt
  ssl_kat.py capture   record ssl-captures.txt again from the outside peers
                       (scripts/interop), which takes about a minute

ssl-kat.txt holds one vector a line: its kind, then name=value fields, the
values in hex except version (ssl3, tls1), suite (the engine's two-digit
code), kind (the SSL 2.0 digit), seq and type (decimal).  Lines starting
with # are comments.
"""
import hashlib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import sslkdf  # noqa: E402
from sslkdf import SSL3, TLS1, SUITES, KINDS  # noqa: E402

VECTORS = os.path.join(HERE, "ssl-kat.txt")
CAPTURES = os.path.join(HERE, "ssl-captures.txt")
HEADER = """\
# Known answers for SSL 2.0, SSL 3.0 and TLS 1.0, one vector a line.
# Made by ssl_kat.py from fixed inputs; regenerate with
#   /usr/bin/python3 tests/data/trvssl/ssl_kat.py write
# Kinds and fields (hex unless said otherwise):
#   prf       secret label seed -> out                  TLS 1.0 PRF
#   master    version premaster client_random server_random -> master
#   keys      version suite master client_random server_random -> key_block
#             client_mac server_mac client_key server_key client_iv server_iv
#             (keys and IVs as the bulk cipher takes them: for the export
#             suites after expansion, DES keys 8 bytes, RC4 and RC2 16)
#   finished  version master messages -> client server  (verify data)
#   verify    version master messages -> hash            (CertificateVerify)
#   mac       version suite secret seq type record_version data -> mac
#   ssl2keys  kind master challenge connection_id -> client_read client_write
#   ssl2mac   secret data padding seq -> mac
"""


def fixed(label, n):
    """n bytes that depend on the label alone."""
    out, i = b"", 0
    while len(out) < n:
        out += hashlib.sha256(("%s/%d" % (label, i)).encode()).digest()
        i += 1
    return out[:n]


def line(name, **fields):
    def text(v):
        return v.hex() if isinstance(v, bytes) else str(v)
    return " ".join([name] + ["%s=%s" % (k, text(v)) for k, v in fields.items()])


def prf_vectors():
    cases = [(48, b"master secret", 64, 48), (47, b"key expansion", 64, 104),
             (0, b"IV block", 64, 16), (80, b"client finished", 36, 12), (1, b"x", 0, 100)]
    for secret_len, label, seed_len, n in cases:
        secret, seed = fixed("prf-secret-%d" % secret_len, secret_len), fixed("prf-seed-%d" % n, seed_len)
        yield line("prf", secret=secret, label=label, seed=seed,
                   out=sslkdf.tls_prf(secret, label, seed, n))


def randoms(name):
    return fixed(name + "/client_random", 32), fixed(name + "/server_random", 32)


def version_vectors(version):
    offered = b"\x03\x01" if version == TLS1 else b"\x03\x00"
    for i in range(2):
        premaster = offered + fixed("%s/premaster/%d" % (version, i), 46)
        cr, sr = randoms("%s/master/%d" % (version, i))
        yield line("master", version=version, premaster=premaster, client_random=cr,
                   server_random=sr, master=sslkdf.master_secret(version, premaster, cr, sr))
    for code, suite in SUITES.items():
        master = fixed("%s/%s/master" % (version, code), 48)
        cr, sr = randoms("%s/%s" % (version, code))
        k = sslkdf.keys(version, suite, master, cr, sr)
        yield line("keys", version=version, suite=code, master=master, client_random=cr,
                   server_random=sr, **k)
    for n in (1, 517):
        master, messages = fixed("%s/finished/master" % version, 48), fixed("%s/hs/%d" % (version, n), n)
        yield line("finished", version=version, master=master, messages=messages,
                   client=sslkdf.finished(version, master, messages, False),
                   server=sslkdf.finished(version, master, messages, True))
        yield line("verify", version=version, master=master, messages=messages,
                   hash=sslkdf.certificate_verify(version, master, messages))
    record_version = b"\x03\x01" if version == TLS1 else b"\x03\x00"
    cases = [("01", 0, 23, 1), ("02", 0xFFFFFFFF, 22, 40), ("04", 1 << 32, 23, 300), ("0A", 7, 21, 2)]
    for code, seq, content_type, n in cases:
        suite = SUITES[code]
        secret = fixed("%s/mac/%s" % (version, code), suite.mac_size)
        data = fixed("%s/mac-data/%d" % (version, n), n)
        yield line("mac", version=version, suite=code, secret=secret, seq=seq, type=content_type,
                   record_version=record_version, data=data,
                   mac=sslkdf.record_mac(version, suite.mac, secret, seq, content_type, data,
                                         record_version))


def ssl2_vectors():
    for digit, kind in KINDS.items():
        master = fixed("ssl2/%s/master" % digit, kind.key)
        for challenge_len in (16, 32):
            challenge = fixed("ssl2/%s/challenge" % digit, challenge_len)
            connection_id = fixed("ssl2/%s/connection_id" % digit, 16)
            read, write = sslkdf.ssl2_key_material(kind, master, challenge, connection_id)
            yield line("ssl2keys", kind=digit, master=master, challenge=challenge,
                       connection_id=connection_id, client_read=read, client_write=write)
    for n, pad, seq in ((17, 0, 0), (5, 3, 2), (100, 1, 0xFFFFFFFF)):
        secret, data = fixed("ssl2mac/secret/%d" % n, 16), fixed("ssl2mac/data/%d" % n, n)
        padding = fixed("ssl2mac/padding/%d" % n, pad)
        yield line("ssl2mac", secret=secret, data=data, padding=padding, seq=seq,
                   mac=sslkdf.ssl2_mac(secret, data, padding, seq))


def vectors():
    lines = list(prf_vectors())
    for version in (SSL3, TLS1):
        lines += version_vectors(version)
    return lines + list(ssl2_vectors())


def openssl_prf(secret, label, seed, n):
    out = subprocess.run(["openssl", "kdf", "-keylen", str(n), "-kdfopt", "digest:MD5-SHA1",
                          "-kdfopt", "hexsecret:" + secret.hex(),
                          "-kdfopt", "hexseed:" + (label + seed).hex(), "TLS1-PRF"],
                         check=True, capture_output=True, text=True).stdout
    return bytes.fromhex(out.strip().replace(":", ""))


def recorded_prf_calls(make):
    """Runs make() and returns what it made and every TLS PRF call in it."""
    calls, prf = [], sslkdf.tls_prf

    def recording(secret, label, seed, n):
        out = prf(secret, label, seed, n)
        calls.append((secret, label, seed, n, out))
        return out
    sslkdf.tls_prf = recording
    try:
        return make(), calls
    finally:
        sslkdf.tls_prf = prf


def check():
    failures = []
    made, calls = recorded_prf_calls(vectors)
    with open(VECTORS) as f:
        stored = [x.rstrip("\n") for x in f if x.strip() and not x.startswith("#")]
    if stored != made:
        for i, (a, b) in enumerate(zip(stored, made + [""] * len(stored))):
            if a != b:
                failures.append("ssl-kat.txt vector %d differs from the computed one:\n  %s\n  %s"
                                % (i + 1, a[:160], b[:160]))
                break
        else:
            failures.append("ssl-kat.txt holds %d vectors, %d computed" % (len(stored), len(made)))
    for secret, label, seed, n, out in calls:
        if openssl_prf(secret, label, seed, n) != out:
            failures.append("TLS1-PRF(%s, %r) differs from openssl kdf" % (secret.hex()[:16], label))
    import sslcapture
    opened, capture_failures = sslcapture.check_file(CAPTURES)
    failures += capture_failures
    print("ssl_kat: %d vectors, %d PRF outputs checked with openssl kdf, %d recorded handshakes opened"
          % (len(made), len(calls), opened))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "write":
        with open(VECTORS, "w") as f:
            f.write(HEADER + "\n".join(vectors()) + "\n")
        return 0
    if command == "check":
        return check()
    if command == "capture":
        import sslcapture
        return sslcapture.record(CAPTURES)
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
