#!/usr/bin/python3
# Records what a server sends after a fixed SSL 3.0 / TLS 1.0 ClientHello:
# record-flights.py port minor suite-hex out-file.  The ClientHello offers
# the one suite at version 3.minor; everything the server sends until it
# waits (its first flight, or an alert) goes into out-file.
import os
import socket
import struct
import sys

from flightio import read_until_quiet

port, minor, suite, out = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3], 16), sys.argv[4]
body = bytes([3, minor]) + os.urandom(32) + b"\x00" + struct.pack(">HH", 2, suite) + b"\x01\x00"
hello = b"\x01" + struct.pack(">I", len(body))[1:] + body
record = bytes([22, 3, minor]) + struct.pack(">H", len(hello)) + hello
with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
    s.sendall(record)
    got = read_until_quiet(s)
with open(out, "wb") as f:
    f.write(got)
print(out, len(got))
