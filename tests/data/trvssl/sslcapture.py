"""Handshakes between outside peers, recorded byte for byte and opened with
the derivations of sslkdf.py: the master secret from the pre-master, the
keys, every record's MAC, the Finished messages and the data.  A recorded
flight that opens proves the derivation against two real implementations.

ssl_captures.vec holds one handshake a block: version ("ssl2", "ssl3",
"tls1"), suite (the engine's code or SSL 2.0 digit), client and server (the
peers), premaster or master (the pre-master decrypted with the fixture key
when it was recorded, or the master from a key log when the key exchange
used a temporary key; for SSL 2.0 the master key), keylog (a master secret
a peer logged, checked too), derivation ("no-zero-byte" for a peer that
leaves the '0' out of the one-block SSL 2.0 key material), c2s and s2c (the
bytes each way).
"""
import os
import select
import socket
import subprocess
import sys
import tempfile
import threading

from Cryptodome.Cipher import ARC2, ARC4, DES, DES3
from Cryptodome.PublicKey import RSA

import sslkdf
import vecfile
from sslkdf import SSL3, TLS1, SUITES, KINDS

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))

# What is recorded: version, suite, client, server; pairs of independent
# implementations wherever two share the cell.  No pair may agree on an
# extended master secret (RFC 7627), which our engine does not have: JSSE
# is told not to offer it, and the TLS pairs have JSSE or scapy on one side
# or, for NSS against GnuTLS, a server that does not take it up.
RECORDED = [
    (TLS1, "01", "openssl", "jsse"), (TLS1, "02", "jsse", "openssl"),
    (TLS1, "04", "nss", "gnutls"), (TLS1, "05", "gnutls", "jsse"),
    (TLS1, "0A", "nss", "jsse"), (TLS1, "09", "jsse", "nss"),
    (TLS1, "03", "jsse", "scapy"), (TLS1, "08", "jsse", "scapy"), (TLS1, "06", "scapy", "scapy"),
    (SSL3, "01", "jsse", "nss"), (SSL3, "04", "jsse", "nss"), (SSL3, "05", "nss", "jsse"),
    (SSL3, "09", "nss", "jsse"), (SSL3, "0A", "jsse", "nss"),
    # The client authenticates: its CertificateVerify is checked too.
    (SSL3, "0A", "nss", "jsse", "client-auth"), (SSL3, "05", "jsse", "nss", "client-auth"),
    (TLS1, "04", "jsse", "nss", "client-auth"), (TLS1, "0A", "nss", "jsse", "client-auth"),
    (SSL3, "03", "jsse", "scapy"), (SSL3, "08", "scapy", "jsse"), (SSL3, "06", "scapy", "scapy"),
    ("ssl2", "1", "scapy", "scapy"), ("ssl2", "2", "scapy", "scapy"), ("ssl2", "3", "scapy", "scapy"),
    ("ssl2", "4", "scapy", "scapy"), ("ssl2", "6", "scapy", "scapy"), ("ssl2", "7", "scapy", "scapy"),
]


class Fail(Exception):
    pass


# Records and messages ------------------------------------------------------

def v3_records(stream):
    """(type, version bytes, body) of each SSL 3.0/TLS record."""
    out, i = [], 0
    while i + 5 <= len(stream):
        n = int.from_bytes(stream[i + 3:i + 5], "big")
        if i + 5 + n > len(stream):
            raise Fail("a record runs past the recorded bytes")
        out.append((stream[i], stream[i + 1:i + 3], stream[i + 5:i + 5 + n]))
        i += 5 + n
    return out


def v3_messages(data):
    """(type, body, whole message) of each handshake message in data."""
    out, i = [], 0
    while i + 4 <= len(data):
        n = int.from_bytes(data[i + 1:i + 4], "big")
        out.append((data[i], data[i + 4:i + 4 + n], data[i:i + 4 + n]))
        i += 4 + n
    return out


def v2_records(stream):
    """(body, padding length) of each SSL 2.0 record (two- or three-byte header)."""
    out, i = [], 0
    while i + 2 <= len(stream):
        if stream[i] & 0x80:
            n, pad, head = ((stream[i] & 0x7F) << 8) | stream[i + 1], 0, 2
        else:
            n, pad, head = ((stream[i] & 0x3F) << 8) | stream[i + 1], stream[i + 2], 3
        out.append((stream[i + head:i + head + n], pad))
        i += head + n
    return out


def clear_part(records):
    """The handshake bytes before a side's ChangeCipherSpec, and the records after it."""
    data = b""
    for i, (kind, _, body) in enumerate(records):
        if kind == 20:
            return data, records[i + 1:]
        if kind == 22:
            data += body
    raise Fail("no ChangeCipherSpec")


def hello_fields(hello):
    """version, random, session ID, rest of a ClientHello or ServerHello body."""
    sid_len = hello[34]
    return hello[:2], hello[2:34], hello[35:35 + sid_len], hello[35 + sid_len:]


def server_extensions(rest):
    """The extension types of a ServerHello, from the bytes after its session ID."""
    out, i = [], 5  # suite (2), compression (1), extensions length (2)
    while i + 4 <= len(rest):
        out.append(int.from_bytes(rest[i:i + 2], "big"))
        i += 4 + int.from_bytes(rest[i + 2:i + 4], "big")
    return out


# Bulk ciphers ----------------------------------------------------------------

def decryptor(cipher, key, iv):
    """A decryption function that keeps its state (key stream or CBC chain)
    from one record to the next."""
    if cipher is None:
        return lambda data: data
    if cipher == "rc4":
        return ARC4.new(key).decrypt
    modes = {"rc2": lambda: ARC2.new(key, ARC2.MODE_CBC, iv=iv, effective_keylen=8 * len(key)),
             "des": lambda: DES.new(key, DES.MODE_CBC, iv=iv),
             "3des": lambda: DES3.new(key, DES3.MODE_CBC, iv=iv)}
    return modes[cipher]().decrypt


# SSL 3.0 and TLS 1.0 -------------------------------------------------------

class V3Direction:
    """The protected records of one direction, opened in order."""

    def __init__(self, version, suite, mac_secret, key, iv):
        self.version, self.suite, self.mac_secret = version, suite, mac_secret
        self.decrypt = decryptor(suite.cipher, key, iv)
        self.seq = 0

    def open(self, kind, record_version, body):
        plain = self.decrypt(body)
        if self.suite.iv:
            pad = plain[-1]
            if self.version == TLS1 and plain[-1 - pad:] != bytes([pad]) * (pad + 1):
                raise Fail("TLS padding bytes differ from the length byte")
            if self.version == SSL3 and pad >= 8:
                raise Fail("SSL 3.0 padding longer than the block")
            plain = plain[:-1 - pad]
        m = self.suite.mac_size
        data, mac = plain[:len(plain) - m], plain[len(plain) - m:]
        want = sslkdf.record_mac(self.version, self.suite.mac, self.mac_secret, self.seq, kind,
                                 data, record_version)
        if mac != want:
            raise Fail("MAC of record %d (type %d) does not verify" % (self.seq, kind))
        self.seq += 1
        return data


def open_v3(capture):
    version, suite = capture["version"], SUITES[capture["suite"]]
    c_clear, c_protected = clear_part(v3_records(capture["c2s"]))
    s_clear, s_protected = clear_part(v3_records(capture["s2c"]))
    c_msgs, s_msgs = v3_messages(c_clear), v3_messages(s_clear)
    if c_msgs[0][0] != 1 or s_msgs[0][0] != 2:
        raise Fail("no ClientHello and ServerHello")
    _, client_random, _, _ = hello_fields(c_msgs[0][1])
    server_version, server_random, _, rest = hello_fields(s_msgs[0][1])
    if server_version != {SSL3: b"\x03\x00", TLS1: b"\x03\x01"}[version] or rest[:2] != bytes.fromhex("00" + suite.code):
        raise Fail("the ServerHello names version %s, suite %s" % (server_version.hex(), rest[:2].hex()))
    if 0x17 in server_extensions(rest):
        raise Fail("the peers agreed an extended master secret")
    if "premaster" in capture:
        master = sslkdf.master_secret(version, capture["premaster"], client_random, server_random)
    else:
        master = capture["master"]
    if "keylog" in capture and capture["keylog"] != master:
        raise Fail("the master secret differs from the one the peer logged")
    k = sslkdf.keys(version, suite, master, client_random, server_random)
    # The server's first flight ends with ServerHelloDone; a NewSessionTicket
    # after it follows the client's Finished in the transcript.
    done = [m[0] for m in s_msgs].index(14) + 1
    transcript = (c_msgs[0][2] + b"".join(m[2] for m in s_msgs[:done])
                  + b"".join(m[2] for m in c_msgs[1:]))
    after = b"".join(m[2] for m in s_msgs[done:])
    client = V3Direction(version, suite, k["client_mac"], k["client_key"], k["client_iv"])
    server = V3Direction(version, suite, k["server_mac"], k["server_key"], k["server_iv"])
    client_data = [(t, client.open(t, v, b)) for t, v, b in c_protected]
    server_data = [(t, server.open(t, v, b)) for t, v, b in s_protected]
    verify_certificate(version, master, c_msgs, transcript)
    client_finished = client_data[0][1]
    n = 12 if version == TLS1 else 36
    if client_finished != bytes([20, 0, 0, n]) + sslkdf.finished(version, master, transcript, False):
        raise Fail("the client's Finished differs from the computed one")
    if server_data[0][1] != bytes([20, 0, 0, n]) + sslkdf.finished(version, master, transcript + client_finished + after, True):
        raise Fail("the server's Finished differs from the computed one")
    if not any(t == 23 and d for t, d in client_data) or not any(t == 23 and d for t, d in server_data):
        raise Fail("no application data both ways")
    return client.seq + server.seq


def verify_certificate(version, master, client_messages, transcript):
    """Checks the client's CertificateVerify, when it sent one: its RSA
    signature must hold the 36 computed bytes in a PKCS #1 type 1 block."""
    kinds = [m[0] for m in client_messages]
    if 15 not in kinds:
        return
    certificates = client_messages[kinds.index(11)][1]
    first = int.from_bytes(certificates[3:6], "big")
    key = RSA.import_key(certificates[6:6 + first])
    verify = client_messages[kinds.index(15)]
    signature = verify[1][2:]  # a 2-byte length in both versions
    block = pow(int.from_bytes(signature, "big"), key.e, key.n).to_bytes(key.size_in_bytes(), "big")
    hashed = transcript[:transcript.index(verify[2])]
    want = sslkdf.certificate_verify(version, master, hashed)
    if block[:2] != b"\x00\x01" or block[-37:] != b"\x00" + want or set(block[2:-37]) != {0xFF}:
        raise Fail("the CertificateVerify does not sign the computed hashes")


# SSL 2.0 ---------------------------------------------------------------------

def open_v2(capture):
    kind = KINDS[capture["suite"]]
    c_records, s_records = v2_records(capture["c2s"]), v2_records(capture["s2c"])
    hello, master_key, server_hello = c_records[0][0], c_records[1][0], s_records[0][0]
    if hello[0] != 1 or master_key[0] != 2 or server_hello[0] != 4:
        raise Fail("no CLIENT-HELLO, CLIENT-MASTER-KEY and SERVER-HELLO")
    specs, sid, challenge_len = (int.from_bytes(hello[i:i + 2], "big") for i in (3, 5, 7))
    challenge = hello[9 + specs + sid:9 + specs + sid + challenge_len]
    cert_len, specs_len, id_len = (int.from_bytes(server_hello[i:i + 2], "big") for i in (5, 7, 9))
    connection_id = server_hello[11 + cert_len + specs_len:11 + cert_len + specs_len + id_len]
    if master_key[1:4].hex().upper() != kind.code:
        raise Fail("the CLIENT-MASTER-KEY names kind %s" % master_key[1:4].hex())
    clear_len, enc_len, arg_len = (int.from_bytes(master_key[i:i + 2], "big") for i in (4, 6, 8))
    if clear_len != kind.clear:
        raise Fail("%d clear key bytes" % clear_len)
    iv = master_key[10 + clear_len + enc_len:10 + clear_len + enc_len + arg_len]
    zero_byte = capture.get("derivation") != "no-zero-byte"
    if not zero_byte:
        # What the peer does must differ from what the engine does.
        try:
            open_v2_records(kind, capture, challenge, connection_id, iv, True)
        except Fail:
            pass
        else:
            raise Fail("the derivation with the '0' byte opens it too")
    return open_v2_records(kind, capture, challenge, connection_id, iv, zero_byte)


def open_v2_records(kind, capture, challenge, connection_id, iv, zero_byte):
    read_key, write_key = sslkdf.ssl2_key_material(kind, capture["master"], challenge, connection_id,
                                                   zero_byte)
    opened = {}
    for side, key, stream in (("client", write_key, "c2s"), ("server", read_key, "s2c")):
        decrypt, out = decryptor(kind.cipher, key, iv), []
        records = v2_records(capture[stream])
        clear = 2 if side == "client" else 1
        for seq, (body, pad) in enumerate(records):
            if seq < clear:
                continue
            plain = decrypt(body)
            mac, data, padding = plain[:16], plain[16:len(plain) - pad], plain[len(plain) - pad:]
            if mac != sslkdf.ssl2_mac(key, data, padding, seq):
                raise Fail("%s record %d: the MAC does not verify" % (side, seq))
            out.append(data)
        opened[side] = out
    if bytes([3]) + connection_id not in opened["client"]:
        raise Fail("no CLIENT-FINISHED with the connection ID")
    if bytes([5]) + challenge not in opened["server"]:
        raise Fail("no SERVER-VERIFY with the challenge")
    if not any(d and d[0] == 6 for d in opened["server"]):
        raise Fail("no SERVER-FINISHED")
    return len(opened["client"]) + len(opened["server"])


# The file ------------------------------------------------------------------

def parse(raw):
    """A capture block's fields: bytes in hex, the rest as text."""
    fields = {k: vecfile.text(v) for k, v in raw.items()}
    for name in ("premaster", "master", "keylog", "c2s", "s2c"):
        if name in fields:
            fields[name] = bytes.fromhex(fields[name])
    return fields


def check_file(path):
    """Opens every recorded handshake; returns how many opened and the failures."""
    opened, failures = 0, []
    for raw in vecfile.read_blocks(path):
        capture = parse(raw)
        name = "%s %s %s->%s" % (capture["version"], capture["suite"], capture["client"],
                                 capture["server"])
        try:
            (open_v2 if capture["version"] == "ssl2" else open_v3)(capture)
            opened += 1
        except (Fail, KeyError, IndexError, ValueError) as e:
            failures.append("recorded %s: %s" % (name, e))
    return opened, failures


# Recording -------------------------------------------------------------------

class Relay:
    """A loopback port that passes one connection on to the server's port and
    keeps the bytes of each direction."""

    def __init__(self, target):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(60)
        self.port = self.listener.getsockname()[1]
        self.target, self.c2s, self.s2c = target, b"", b""
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        with self.listener, self.listener.accept()[0] as client, \
                socket.create_connection(("127.0.0.1", self.target)) as server:
            open_ends = {client: server, server: client}
            while open_ends:
                for end in select.select(list(open_ends), [], [], 60)[0]:
                    try:
                        data = end.recv(65536)
                    except ConnectionResetError:
                        data = b""  # a stopped peer (tstclnt) resets
                    if end is client:
                        self.c2s += data
                    else:
                        self.s2c += data
                    if not data:
                        try:
                            open_ends[end].shutdown(socket.SHUT_WR)
                        except OSError:
                            pass  # that end has gone already
                        del open_ends[end]
                    else:
                        open_ends[end].sendall(data)


def load_interop():
    sys.path.insert(0, os.path.join(TOP, "scripts", "interop"))
    import matrix
    return matrix


def identity(version, suite):
    return "export" if version != "ssl2" and SUITES[suite].export else "server"


def rsa_decrypt(key_path, data):
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        return subprocess.run(["openssl", "pkeyutl", "-decrypt", "-inkey", key_path, "-in", f.name],
                              check=True, capture_output=True).stdout


def logged_master(path, client_random):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        for text in f:
            fields = text.split()
            if len(fields) == 3 and fields[0] == "CLIENT_RANDOM" and fields[1] == client_random.hex():
                return bytes.fromhex(fields[2])
    return None


def secrets_of(version, suite, c2s, fixtures, keylog):
    """The fields that let the check open the handshake."""
    key = os.path.join(fixtures, identity(version, suite) + "-key.pem")
    if version == "ssl2":
        cmk = v2_records(c2s)[1][0]
        clear_len, enc_len = int.from_bytes(cmk[4:6], "big"), int.from_bytes(cmk[6:8], "big")
        secret = rsa_decrypt(key, cmk[10 + clear_len:10 + clear_len + enc_len])
        return {"master": cmk[10:10 + clear_len] + secret}
    messages = v3_messages(clear_part(v3_records(c2s))[0])
    client_random = hello_fields(messages[0][1])[1]
    out = {}
    logged = logged_master(keylog, client_random)
    if logged:
        out["keylog"] = logged
    exchange = [body for kind, body, _ in messages if kind == 16][0]
    if SUITES[suite].export == 40:
        # A temporary key decrypted it: only a key log has the secret.
        if not logged:
            raise Fail("no key log line for a temporary-key exchange")
        out["master"] = logged
    else:
        out["premaster"] = rsa_decrypt(key, exchange[2:] if version == TLS1 else exchange)
    return out


class Recorder:
    """Runs one cell of the interop launchers per recorded handshake, with a
    relay between client and server."""

    def __init__(self, matrix, work):
        self.matrix = matrix
        self.ports = matrix.Ports()
        self.fixtures, self.logs = os.path.join(work, "fixtures"), os.path.join(work, "logs")
        os.makedirs(self.logs)
        self.relays = {}

    def standin(self, cell):
        return cell.standin

    def keylog(self, cell):
        return os.path.join(self.logs, cell.name + ".keys")

    def env_for(self, cell):
        env = dict(os.environ, SSLKEYLOGFILE=self.keylog(cell),
                   JAVA_TOOL_OPTIONS="-Djdk.tls.useExtendedMasterSecret=false")
        if cell.note == "client-auth":
            env["TRV_PEER_CLIENT_AUTH"] = "1"
        return env

    def route(self, cell, port):
        self.relays[cell.name] = relay = Relay(port)
        return relay.port

    def record(self, version, suite, client, server, how=""):
        cell = self.matrix.Cell(version, suite, server, "server", "pass", client, how)
        failure = self.matrix.run_cell(cell, self)
        relay = self.relays[cell.name]
        relay.thread.join(10)
        if failure:
            raise Fail(failure)
        fields = {"version": version, "suite": suite, "client": client, "server": server}
        fields.update(secrets_of(version, suite, relay.c2s, self.fixtures, self.keylog(cell)))
        if version == "ssl2" and suite == "6":
            fields["derivation"] = "no-zero-byte"
        fields.update(c2s=relay.c2s, s2c=relay.s2c)
        return fields


def record(path):
    matrix = load_interop()
    with tempfile.TemporaryDirectory(prefix="trv-capture.") as work:
        recorder = Recorder(matrix, work)
        subprocess.run([os.path.join(TOP, "scripts", "interop", "make-fixtures.sh"),
                        recorder.fixtures], check=True)
        lines = []
        for handshake in RECORDED:
            try:
                capture = recorder.record(*handshake)
                (open_v2 if handshake[0] == "ssl2" else open_v3)(capture)
                lines.append(vecfile.block(**capture))
            except (Fail, ValueError, IndexError) as e:
                print("capture %s: %s" % (" ".join(handshake), e), file=sys.stderr)
                return 1
    with open(path, "w") as f:
        f.write("# Handshakes between outside peers, recorded by\n"
                "#   /usr/bin/python3 tests/data/trvssl/ssl_kat.py capture\n"
                "# and opened by its check; see sslcapture.py for the fields.\n\n")
        f.write("\n".join(lines))
    return 0
