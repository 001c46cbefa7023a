#!/usr/bin/python3
# Records what a real client sends to a server: record-client-flights.py
# out-file flag-byte cert.der request(0|1) command...  The client command
# ({port} in it names the port) is started against a loopback listener
# that answers its hello with a fixed first flight: ServerHello (the
# hello's version up to 3.1, NULL-SHA or else the first RSA suite offered,
# the empty RFC 5746 extension when the client signalled), the
# certificate, a CertificateRequest when asked for, ServerHelloDone.
# Everything the client sends until it waits for the server's Finished
# goes into out-file after the flag byte (the fuzz target's first byte).
import os
import socket
import struct
import subprocess
import sys

from flightio import read_until_quiet

out, flag, cert_file, request = sys.argv[1], int(sys.argv[2], 0), sys.argv[3], sys.argv[4] == "1"
command = sys.argv[5:]
RSA_SUITES = [0x0002, 0x000A, 0x0005, 0x0004, 0x0001]


def u24(n):
    return struct.pack(">I", n)[1:]


def handshake(kind, body):
    return bytes([kind]) + u24(len(body)) + body


def record(kind, minor, body):
    return bytes([kind, 3, minor]) + struct.pack(">H", len(body)) + body


def read_exact(sock, n):
    got = b""
    while len(got) < n:
        chunk = sock.recv(n - len(got))
        if not chunk:
            raise EOFError("client closed")
        got += chunk
    return got


def parse_hello(body):
    """The offered version, suites and whether the client signalled RFC 5746."""
    version = body[0:2]
    at = 2 + 32
    at += 1 + body[at]
    n = struct.unpack(">H", body[at:at + 2])[0]
    suites = [struct.unpack(">H", body[at + 2 + i:at + 4 + i])[0] for i in range(0, n, 2)]
    at += 2 + n
    at += 1 + body[at]
    signalled = 0x00FF in suites or b"\xff\x01" in body[at:]
    return version, suites, signalled


def first_flight(hello):
    version, suites, signalled = parse_hello(hello)
    minor = min(version[1], 1)
    suite = next(s for s in RSA_SUITES if s in suites)
    body = bytes([3, minor]) + bytes(range(32)) + b"\x20" + bytes([0x5A]) * 32 + struct.pack(">HB", suite, 0)
    if signalled:
        body += b"\x00\x05\xff\x01\x00\x01\x00"
    cert = open(cert_file, "rb").read()
    messages = handshake(2, body) + handshake(11, u24(len(cert) + 3) + u24(len(cert)) + cert)
    if request:
        messages += handshake(13, b"\x01\x01\x00\x00")
    messages += handshake(14, b"")
    return minor, record(22, minor, messages)


listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
port = listener.getsockname()[1]
client = subprocess.Popen([word.replace("{port}", str(port)) for word in command], stdin=subprocess.PIPE,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    listener.settimeout(10)
    conn, _ = listener.accept()
    conn.settimeout(10)
    header = read_exact(conn, 5)
    hello_record = read_exact(conn, struct.unpack(">H", header[3:5])[0])
    got = header + hello_record
    minor, flight = first_flight(hello_record[4:])
    conn.sendall(flight)
    conn.settimeout(1.5)
    got += read_until_quiet(conn)
    conn.close()
finally:
    client.kill()
    client.wait()
with open(out, "wb") as f:
    f.write(bytes([flag]) + got)
print(out, len(got))
