#!/usr/bin/python3
"""The scapy side of an interop cell, over scapy's TLS automata.

  scapy_peer.py server|client <ssl2|ssl3|tls1> <suite> <port> <fixtures> [identity]

<suite> is a two-digit SSL 3.0/TLS suite code (01 ... 0A) or, for ssl2, the
SSL 2.0 kind digit (1 ... 7).  The server listens on 127.0.0.1, answers only
a hello that offers this version (or a later one) and this suite, and sends
back what it receives; the client offers exactly this version and suite,
copies its standard input to the connection and what it receives to its
standard output, and closes at the end of its input.  Neither side checks
the other's certificate: scapy's automata have no chain validation.

With SSLKEYLOGFILE set, each completed SSL 3.0/TLS handshake appends the
NSS key-log line "CLIENT_RANDOM <client random> <master secret>", which the
known-answer script uses to open recorded flights whose key exchange used
scapy's temporary key.
"""
import os
import queue
import sys
import threading

from scapy.config import conf
from scapy.layers.tls.automaton_cli import TLSClientAutomaton
from scapy.layers.tls.automaton_srv import TLSServerAutomaton
from scapy.layers.tls.handshake import TLSClientHello, TLSServerHello
from scapy.layers.tls.handshake_sslv2 import SSLv2ClientHello, SSLv2ClientMasterKey, \
    SSLv2ServerHello
from scapy.layers.tls.record import TLSAlert, TLSApplicationData
from scapy.automaton import ATMT
from scapy.packet import Raw
from scapy.utils import randstring

VERSIONS = {"ssl2": 0x0002, "ssl3": 0x0300, "tls1": 0x0301}
V3_SUITES = {"00", "01", "02", "03", "04", "05", "06", "08", "09", "0A"}
V2_KINDS = {"1": 0x010080, "2": 0x020080, "3": 0x030080, "4": 0x040080,
            "6": 0x060040, "7": 0x0700C0}
V2_EXPORT_KINDS = {0x020080, 0x040080}

# The data stream of the cell; scapy's own progress lines go to stderr.
DATA_OUT = os.fdopen(os.dup(sys.stdout.fileno()), "wb", buffering=0)
sys.stdout = sys.stderr


def log_keys(session):
    path = os.environ.get("SSLKEYLOGFILE")
    if path and session.tls_version != 0x0002:
        with open(path, "a") as f:
            f.write("CLIENT_RANDOM %s %s\n" % (session.client_random.hex(),
                                               session.master_secret.hex()))


class Cell:
    """What the cell fixes: the version and the suite or kind."""

    def __init__(self, version, suite):
        self.version = VERSIONS[version]
        if self.version == 0x0002:
            self.code = V2_KINDS[suite]
        else:
            if suite.upper() not in V3_SUITES:
                raise KeyError(suite)
            self.code = int(suite, 16)


class CellServer(TLSServerAutomaton):
    cell = None

    @ATMT.condition(TLSServerAutomaton.PREPARE_SERVERFLIGHT1)
    def should_add_ServerHello(self):
        hello = self.cur_pkt
        if hello.version < self.cell.version or self.cell.code not in hello.ciphers:
            print("refused: version %#x, suites %r" % (hello.version, hello.ciphers))
            self.add_msg(TLSAlert(level=2, descr=40))
            self.flush_records()
            raise self.CLOSE_NOTIFY()
        self.add_msg(TLSServerHello(version=self.cell.version, cipher=self.cell.code))
        raise self.ADDED_SERVERHELLO()

    @ATMT.condition(TLSServerAutomaton.SSLv2_HANDLED_CLIENTHELLO)
    def sslv2_should_add_ServerHello(self):
        self.add_record(is_sslv2=True)
        self.add_msg(SSLv2ServerHello(cert=self.mycert, ciphers=[self.cell.code],
                                      connection_id=randstring(16)))
        raise self.SSLv2_ADDED_SERVERHELLO()

    def vprint_sessioninfo(self):
        log_keys(self.cur_session)
        super().vprint_sessioninfo()


class Input:
    """Standard input read in the background, chunk by chunk; None at its end."""

    def __init__(self):
        self.chunks = queue.Queue()
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while True:
            chunk = os.read(0, 16384)
            self.chunks.put(chunk or None)
            if not chunk:
                return

    def next(self):
        try:
            return self.chunks.get_nowait()
        except queue.Empty:
            return b""


class CellClient(TLSClientAutomaton):
    cell = None
    input = None
    completed = False

    def vprint_sessioninfo(self):
        CellClient.completed = True
        log_keys(self.cur_session)
        super().vprint_sessioninfo()

    @ATMT.condition(TLSClientAutomaton.WAIT_CLIENTDATA, prio=1)
    def add_ClientData(self):
        chunk = self.input.next()
        if chunk is None:
            return  # the end of the input: close_notify
        if not chunk:
            raise self.WAITING_SERVERDATA()
        self.add_record()
        self.add_msg(TLSApplicationData(data=chunk))
        raise self.ADDED_CLIENTDATA()

    @ATMT.condition(TLSClientAutomaton.RECEIVED_SERVERDATA, prio=1)
    def should_handle_ServerData(self):
        if not self.buffer_in:
            raise self.WAIT_CLIENTDATA()
        p = self.buffer_in[0]
        self.buffer_in = self.buffer_in[1:]
        if isinstance(p, TLSApplicationData):
            DATA_OUT.write(p.data)
        elif isinstance(p, TLSAlert):
            print("> alert %r" % p)
            raise self.CLOSE_NOTIFY()
        raise self.HANDLED_SERVERDATA()

    @ATMT.condition(TLSClientAutomaton.SSLv2_HANDLED_SERVERHELLO)
    def sslv2_should_add_ClientMasterKey(self):
        """scapy's own message sends all 16 bytes of an export kind's master
        key encrypted (its kinds share one export flag); SSL 2.0 sends 11 of
        them in the clear and encrypts the last 5."""
        self.add_record(is_sslv2=True)
        if self.cell.code in V2_EXPORT_KINDS:
            key = randstring(16)
            self.add_msg(SSLv2ClientMasterKey(cipher=self.cell.code, clearkey=key[:11],
                                              decryptedkey=key[11:]))
        else:
            self.add_msg(SSLv2ClientMasterKey())
        raise self.SSLv2_ADDED_CLIENTMASTERKEY()

    @ATMT.condition(TLSClientAutomaton.SSLv2_WAITING_CLIENTDATA, prio=1)
    def sslv2_add_ClientData(self):
        chunk = self.input.next()
        if chunk is None:
            return
        if not chunk:
            raise self.SSLv2_WAITING_SERVERDATA()
        self.add_record(is_sslv2=True)
        self.add_msg(Raw(chunk))
        raise self.SSLv2_ADDED_CLIENTDATA()

    @ATMT.condition(TLSClientAutomaton.SSLv2_RECEIVED_SERVERDATA)
    def sslv2_should_handle_ServerData(self):
        if not self.buffer_in:
            raise self.SSLv2_WAITING_CLIENTDATA()
        p = self.buffer_in[0]
        self.buffer_in = self.buffer_in[1:]
        if p.load.startswith(b"goodbye"):
            raise self.SSLv2_CLOSE_NOTIFY()
        DATA_OUT.write(p.load)
        raise self.SSLv2_HANDLED_SERVERDATA()


def main(argv):
    if len(argv) < 6 or argv[1] not in ("server", "client") or argv[2] not in VERSIONS:
        sys.exit(__doc__)
    role, version, suite, port, fixtures = argv[1:6]
    identity = argv[6] if len(argv) > 6 else "server"
    try:
        cell = Cell(version, suite)
    except KeyError:
        sys.exit("scapy_peer: no suite %s at %s" % (suite, version))
    conf.verb = 0
    if role == "server":
        CellServer.cell = cell
        server = CellServer(server="127.0.0.1", sport=int(port),
                            mycert=os.path.join(fixtures, identity + ".pem"),
                            mykey=os.path.join(fixtures, identity + "-key.pem"),
                            max_client_idle_time=30)
        server.run()
        return 0
    CellClient.cell = cell
    CellClient.input = Input()
    if cell.version == 0x0002:
        hello = SSLv2ClientHello(ciphers=[cell.code], challenge=randstring(16))
        option = "sslv2"
    else:
        hello = TLSClientHello(version=cell.version, ciphers=[cell.code])
        option = {0x0300: "sslv3", 0x0301: "tls1"}[cell.version]
    client = CellClient(server="127.0.0.1", dport=int(port), client_hello=hello,
                        version=option)
    # parse_args keeps only SSL 3.0/TLS hellos; an SSL 2.0 one is set here.
    client.client_hello = hello
    client.run()
    return 0 if CellClient.completed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
