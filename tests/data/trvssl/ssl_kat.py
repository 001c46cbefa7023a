#!/usr/bin/python3
"""Known answers for the SSL engine, computed outside it (sslkdf.py).

  ssl_kat.py write     rewrite the .vec files below from fixed inputs
  ssl_kat.py check     recompute them and compare; check every TLS PRF
                       output in them against `openssl kdf ... TLS1-PRF`;
                       open every handshake recorded in ssl_captures.vec
  ssl_kat.py capture   record ssl_captures.vec again from the outside peers
                       (scripts/interop), which takes about a minute

The files are in the format of tests/krysoftware/vectorfile.h: blocks of
"name = value" lines separated by blank lines, values in hex (wire bytes:
version 0300 or 0301, suite 000a, kind 0700c0) or "quoted text", numbers in
decimal; # starts a comment.
"""
import hashlib
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import sslkdf  # noqa: E402
from sslkdf import SSL3, TLS1, SUITES, KINDS  # noqa: E402
from vecfile import block  # noqa: E402

CAPTURES = os.path.join(HERE, "ssl_captures.vec")
REGENERATE = "# Made by ssl_kat.py; regenerate with /usr/bin/python3 tests/data/trvssl/ssl_kat.py write\n"
FILES = {
    "tls_prf.vec": "# TLS 1.0 PRF (RFC 2246 section 5): secret, label, seed -> out.\n",
    "ssl_master.vec": "# Master secrets: version, premaster, client_random, server_random -> master.\n",
    "ssl_keys.vec": "# Key blocks of every suite: version, suite, master, client_random, server_random\n"
                    "# -> key_block and its pieces; the keys and IVs as the bulk cipher takes them\n"
                    "# (export suites after expansion: DES keys 8 bytes, RC4 and RC2 16).\n",
    "ssl_finished.vec": "# Finished verify data of both sides and the CertificateVerify hashes:\n"
                        "# version, master, messages -> client, server, certificate_verify.\n",
    "ssl_mac.vec": "# Record MACs: version, suite, secret, seq, type, record_version, data -> mac.\n",
    "ssl2_keys.vec": "# SSL 2.0 key material: kind, master, challenge, connection_id\n"
                     "# -> client_read, client_write.\n",
    "ssl2_mac.vec": "# SSL 2.0 record MACs: secret (the sender's write key), data, padding, seq -> mac.\n",
}
WIRE = {SSL3: b"\x03\x00", TLS1: b"\x03\x01"}


def fixed(label, n):
    """n bytes that depend on the label alone."""
    out, i = b"", 0
    while len(out) < n:
        out += hashlib.sha256(("%s/%d" % (label, i)).encode()).digest()
        i += 1
    return out[:n]


def prf_vectors():
    cases = [(48, "master secret", 64, 48), (47, "key expansion", 64, 104),
             (0, "IV block", 64, 16), (80, "client finished", 36, 12), (1, "x", 0, 100)]
    for secret_len, label, seed_len, n in cases:
        secret, seed = fixed("prf-secret-%d" % secret_len, secret_len), fixed("prf-seed-%d" % n, seed_len)
        yield block(secret=secret, label=label, seed=seed,
                    out=sslkdf.tls_prf(secret, label.encode(), seed, n))


def randoms(name):
    return fixed(name + "/client_random", 32), fixed(name + "/server_random", 32)


def master_vectors(version):
    for i in range(2):
        premaster = WIRE[version] + fixed("%s/premaster/%d" % (version, i), 46)
        cr, sr = randoms("%s/master/%d" % (version, i))
        yield block(version=WIRE[version], premaster=premaster, client_random=cr,
                    server_random=sr, master=sslkdf.master_secret(version, premaster, cr, sr))


def key_vectors(version):
    for code, suite in SUITES.items():
        master = fixed("%s/%s/master" % (version, code), 48)
        cr, sr = randoms("%s/%s" % (version, code))
        yield block(version=WIRE[version], suite=bytes.fromhex("00" + code), master=master,
                    client_random=cr, server_random=sr,
                    **sslkdf.keys(version, suite, master, cr, sr))


def finished_vectors(version):
    for n in (1, 517):
        master, messages = fixed("%s/finished/master" % version, 48), fixed("%s/hs/%d" % (version, n), n)
        yield block(version=WIRE[version], master=master, messages=messages,
                    client=sslkdf.finished(version, master, messages, False),
                    server=sslkdf.finished(version, master, messages, True),
                    certificate_verify=sslkdf.certificate_verify(version, master, messages))


def mac_vectors(version):
    cases = [("01", 0, 23, 1), ("02", 0xFFFFFFFF, 22, 40), ("04", 1 << 32, 23, 300), ("0A", 7, 21, 2)]
    for code, seq, content_type, n in cases:
        suite = SUITES[code]
        secret = fixed("%s/mac/%s" % (version, code), suite.mac_size)
        data = fixed("%s/mac-data/%d" % (version, n), n)
        yield block(version=WIRE[version], suite=bytes.fromhex("00" + code), secret=secret, seq=seq,
                    type=content_type, record_version=WIRE[version], data=data,
                    mac=sslkdf.record_mac(version, suite.mac, secret, seq, content_type, data,
                                          WIRE[version]))


def ssl2_key_vectors():
    for digit, kind in KINDS.items():
        master = fixed("ssl2/%s/master" % digit, kind.key)
        for challenge_len in (16, 32):
            challenge = fixed("ssl2/%s/challenge" % digit, challenge_len)
            connection_id = fixed("ssl2/%s/connection_id" % digit, 16)
            read, write = sslkdf.ssl2_key_material(kind, master, challenge, connection_id)
            yield block(kind=bytes.fromhex(kind.code), master=master, challenge=challenge,
                        connection_id=connection_id, client_read=read, client_write=write)


def ssl2_mac_vectors():
    for n, pad, seq in ((17, 0, 0), (5, 3, 2), (100, 1, 0xFFFFFFFF)):
        secret, data = fixed("ssl2mac/secret/%d" % n, 16), fixed("ssl2mac/data/%d" % n, n)
        padding = fixed("ssl2mac/padding/%d" % n, pad)
        yield block(secret=secret, data=data, padding=padding, seq=seq,
                    mac=sslkdf.ssl2_mac(secret, data, padding, seq))


def both(make):
    return lambda: list(make(SSL3)) + list(make(TLS1))


MAKERS = {"tls_prf.vec": prf_vectors, "ssl_master.vec": both(master_vectors),
          "ssl_keys.vec": both(key_vectors), "ssl_finished.vec": both(finished_vectors),
          "ssl_mac.vec": both(mac_vectors), "ssl2_keys.vec": ssl2_key_vectors,
          "ssl2_mac.vec": ssl2_mac_vectors}


def contents():
    """Each file's text, as written."""
    return {name: FILES[name] + REGENERATE + "\n" + "\n".join(MAKERS[name]())
            for name in FILES}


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
    failures, vectors = [], 0
    made, calls = recorded_prf_calls(contents)
    for name, text in made.items():
        vectors += len(text.split("\n\n")) - 1
        with open(os.path.join(HERE, name)) as f:
            stored = f.read()
        if stored != text:
            lines = zip(stored.splitlines(), text.splitlines())
            where = next((i for i, (a, b) in enumerate(lines, 1) if a != b), None)
            failures.append("%s differs from the computed vectors%s"
                            % (name, " at line %d" % where if where else " in length"))
    for secret, label, seed, n, out in calls:
        if openssl_prf(secret, label, seed, n) != out:
            failures.append("TLS1-PRF(%s, %r) differs from openssl kdf" % (secret.hex()[:16], label))
    import sslcapture
    opened, capture_failures = sslcapture.check_file(CAPTURES)
    failures += capture_failures
    print("ssl_kat: %d vectors, %d PRF outputs checked with openssl kdf, %d recorded handshakes opened"
          % (vectors, len(calls), opened))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "write":
        for name, text in contents().items():
            with open(os.path.join(HERE, name), "w") as f:
                f.write(text)
        return 0
    if command == "check":
        return check()
    if command == "capture":
        import sslcapture
        return sslcapture.record(CAPTURES)
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
