# What a flight recorder reads: everything a peer sends on a connection
# until it closes or waits (nothing for the socket's timeout).
import socket


def read_until_quiet(conn):
    got = b""
    try:
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            got += chunk
    except socket.timeout:
        pass
    return got
