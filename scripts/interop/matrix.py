#!/usr/bin/python3
"""Runs the interop cells of cells.tsv and prints the matrix.

Called by scripts/interop-matrix.sh; see the top of cells.tsv for what a
cell is and how it runs.  Exit status 0 when every cell expected to pass
passed and every cell expected to be refused was refused, else 1.
"""
import argparse
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
PEERS = ["openssl", "gnutls", "nss", "jsse", "scapy", "trvsock"]
VERSIONS = ["ssl2", "ssl3", "tls1"]
SUITES = {"ssl2": ["1", "2", "3", "4", "6", "7"],
          "ssl3": ["00", "01", "02", "03", "04", "05", "06", "08", "09", "0A", "62", "64"]}
SUITES["tls1"] = SUITES["ssl3"]
ROLES = ["server", "client"]
EXPECTED = {"pass", "refuse", "n/a"}
# How long a cell may take to show its answer (JSSE and scapy start slowly),
# and how long a client or server gets to end once its part is done.
ANSWER_SECONDS = 30
GRACE_SECONDS = 5
# Cells not started by then fail, so that a run with hanging cells still
# ends in under four minutes.
RUN_SECONDS = 200
# tstclnt does not end its connection at the end of its input (it waits
# for the server to close): it is stopped once the answer is in, without a
# close_notify, so our server's exit code is not judged in those cells.
STOPPED_CLIENTS = {"nss"}


class Cell:
    def __init__(self, version, suite, peer, role, expected, standin, note):
        self.version, self.suite, self.peer, self.role = version, suite, peer, role
        self.expected, self.standin, self.note = expected, standin, note
        self.result = None  # "ok", "FAIL", or None when not run
        self.detail = ""

    @property
    def name(self):
        return "%s-%s-%s-%s" % (self.version, self.suite, self.peer, self.role)


def expand(field, allowed):
    values = allowed if field == "*" else field.split(",")
    for v in values:
        if v not in allowed:
            raise ValueError("%r is not one of %s" % (v, ", ".join(allowed)))
    return values


def read_cells(path):
    """Every line of the table as cells; n/a rows may name several suites
    or roles, or '*', and cover only cells that no other row names."""
    cells, fallbacks = {}, []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 6:
                sys.exit("%s:%d: want version, suite, peer, role, expected, stand-in, note"
                         % (path, number))
            version, suite, peer, role, expected, standin = fields[:6]
            note = fields[6] if len(fields) > 6 else ""
            try:
                versions = expand(version, VERSIONS)
                if expected not in EXPECTED:
                    raise ValueError("expected %r" % expected)
                if peer not in PEERS or (standin != "-" and standin not in PEERS):
                    raise ValueError("peer %r or stand-in %r" % (peer, standin))
                keys = [(v, s, peer, r) for v in versions for s in expand(suite, SUITES[v])
                        for r in expand(role, ROLES)]
            except ValueError as e:
                sys.exit("%s:%d: %s" % (path, number, e))
            if expected == "n/a" and note == "":
                sys.exit("%s:%d: an n/a cell needs its reason" % (path, number))
            if expected != "n/a" and len(keys) != 1:
                sys.exit("%s:%d: a cell that runs names one version, suite and role"
                         % (path, number))
            for key in keys:
                cell = Cell(*key, expected, standin, note)
                if expected == "n/a" and ("*" in (version, suite, role) or len(keys) > 1):
                    fallbacks.append(cell)
                elif key in cells:
                    sys.exit("%s:%d: cell %s listed twice" % (path, number, cell.name))
                else:
                    cells[key] = cell
    for cell in fallbacks:
        cells.setdefault((cell.version, cell.suite, cell.peer, cell.role), cell)
    return cells


class Ports:
    """Free TCP ports, none handed out twice in one run.  The port is found
    free on every address, since two of the peers listen on all of them."""

    def __init__(self):
        self.used = set()
        self.lock = threading.Lock()

    def take(self):
        with self.lock:
            while True:
                with socket.socket() as s:
                    s.bind(("", 0))
                    port = s.getsockname()[1]
                if port not in self.used:
                    self.used.add(port)
                    return port


def listening(port):
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                next(f)
                for line in f:
                    fields = line.split()
                    if fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:
                        return True
        except FileNotFoundError:
            pass
    return False


def answer_of(server_peer, tag):
    """The payload a client sends and the test its output must pass, after
    what the server does with data: openssl -rev reverses each line,
    selfserv answers an HTTP GET, the others send the bytes back."""
    if server_peer == "openssl":
        line = b"interop " + tag
        return line + b"\n", lambda out: line[::-1] + b"\n" in out
    if server_peer == "nss":
        request = b"GET /interop-" + tag + b" HTTP/1.0\r\n\r\n"
        return request, lambda out: b"HTTP/1.0 200" in out and request.split(b"\r\n")[0] in out
    line = b"interop " + tag + b"\n"
    return line, lambda out: line in out


class Process:
    """One launcher run in its own process group, stopped with the group."""

    def __init__(self, argv, log, env, capture):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE if capture else log,
                                     stderr=log, env=env, start_new_session=True)
        self.out = b""
        if capture:
            self.reader = threading.Thread(target=self.read, daemon=True)
            self.reader.start()

    def read(self):
        while True:
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                return
            self.out += chunk

    def send(self, data):
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except BrokenPipeError:
            pass

    def close_input(self):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass

    def wait(self, seconds):
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc.poll() is None:
            for sig, seconds in ((signal.SIGTERM, 2), (signal.SIGKILL, 5)):
                try:
                    os.killpg(self.proc.pid, sig)
                except ProcessLookupError:
                    break
                if self.wait(seconds) is not None:
                    break
        if self.proc.stdout:
            self.reader.join(GRACE_SECONDS)
            self.proc.stdout.close()
        self.close_input()


def run_cell(cell, runner):
    ours = runner.standin(cell)
    server, client = (cell.peer, ours) if cell.role == "server" else (ours, cell.peer)
    port = runner.ports.take()
    tag = (cell.name + "-" + secrets.token_hex(4)).encode()
    payload, answered = answer_of(server, tag)
    log_path = os.path.join(runner.logs, cell.name + ".log")
    with open(log_path, "wb") as log:
        def note(text):
            log.write(("== %s\n" % text).encode())
            log.flush()
        def argv(peer, role, port):
            return [os.path.join(HERE, "peers", peer), role, cell.version, cell.suite,
                    str(port), runner.fixtures]
        env = runner.env_for(cell)
        note("server: " + " ".join(argv(server, "server", port)))
        srv = Process(argv(server, "server", port), log, env, capture=False)
        cli = None
        try:
            deadline = time.monotonic() + ANSWER_SECONDS
            while not listening(port):
                if srv.proc.poll() is not None or time.monotonic() > deadline:
                    return "server did not listen (exit %s)" % srv.proc.poll()
                time.sleep(0.05)
            client_port = runner.route(cell, port)
            note("client: " + " ".join(argv(client, "client", client_port)))
            cli = Process(argv(client, "client", client_port), log, env, capture=True)
            cli.send(payload)
            while not answered(cli.out) and cli.proc.poll() is None \
                    and time.monotonic() < deadline:
                time.sleep(0.05)
            ok = answered(cli.out)
            cli.close_input()
            if client in STOPPED_CLIENTS:
                cli.stop()
            code = cli.wait(GRACE_SECONDS)
            cli.reader.join(1)
            note("client exit %s; received %r" % (code, cli.out[:300]))
            if cell.expected == "refuse":
                if ok:
                    return "the handshake completed"
                if client == "trvsock" and code in (0, None):
                    return "our client exited %s" % code
                return None
            if not ok:
                return "no answer (client exit %s)" % code
            if client == "trvsock" and code != 0:
                return "our client exited %s" % code
            if server == "trvsock":
                code = srv.wait(GRACE_SECONDS)
                note("our server exit %s" % code)
                if code is None or (code != 0 and client not in STOPPED_CLIENTS):
                    return "our server exited %s" % code
            return None
        finally:
            if cli:
                cli.stop()
            srv.stop()


class Runner:
    def __init__(self, args, work):
        self.peers_only = args.peers_only
        self.deadline = time.monotonic() + RUN_SECONDS
        self.ports = Ports()
        self.fixtures = os.path.join(work, "fixtures")
        self.logs = os.path.join(work, "logs")
        os.makedirs(self.logs)
        self.env = dict(os.environ, TRV_CLIENT=os.path.abspath(args.client),
                        TRV_SERVER=os.path.abspath(args.server))
        if not self.peers_only:
            # The key library of the build that made the client, unless named
            # (a sanitizer build's library cannot load into Python).
            ours = os.path.dirname(os.path.abspath(args.client))
            self.env.setdefault("TRV_KEYS_LIB", os.path.join(ours, "..", "lib", "libtrvkeys.so"))

        self.known = {}

    def standin(self, cell):
        return cell.standin if self.peers_only else "trvsock"

    def env_for(self, cell):
        return self.env

    def route(self, cell, port):
        """The port the client of a cell connects to: the server's."""
        return port

    def runs(self, cell):
        if cell.expected == "n/a":
            return False
        if self.peers_only:
            return cell.peer != "trvsock" and cell.standin != "-"
        return True

    def run(self, cell):
        if time.monotonic() > self.deadline:
            cell.result, cell.detail = "FAIL", "not started: the run is out of time"
            return
        try:
            failure = run_cell(cell, self)
        except Exception as e:  # a broken launcher must not stop the run
            failure = "%s: %s" % (type(e).__name__, e)
        fault = self.known.get(cell.name)
        if fault and failure:
            cell.result, cell.detail = "flt", "%s (%s)" % (fault, failure)
        elif fault:
            cell.result, cell.detail = "FAIL", "passes now: take it out of known-faults.tsv"
        else:
            cell.result = "FAIL" if failure else "ok"
            cell.detail = failure or ""


def print_matrix(cells, runner, out):
    shown = [p for p in PEERS if not (runner.peers_only and p == "trvsock")]
    header = "%-5s %-3s" % ("", "") + "".join("%-14s" % p for p in shown)
    out.write(header.rstrip() + "\n")
    out.write("%-9s" % "" + "".join("%-7s%-7s" % ("srv", "cli") for _ in shown).rstrip() + "\n")
    for version in VERSIONS:
        for suite in SUITES[version]:
            row = "%-5s %-3s " % (version, suite)
            for peer in shown:
                for role in ROLES:
                    cell = cells.get((version, suite, peer, role))
                    if cell is None:
                        text = "."
                    elif cell.expected == "n/a":
                        text = "n/a"
                    elif cell.result is None:
                        text = "-"
                    elif cell.result == "flt":
                        text = "flt"
                    elif cell.result == "ok":
                        text = "ok" if cell.expected == "pass" else "ref"
                    else:
                        text = "FAIL"
                    row += "%-7s" % text
            out.write(row.rstrip() + "\n")
    out.write("ok: passed; ref: refused as expected; flt: failed for a known fault of ours "
              "(known-faults.tsv); n/a: the peer cannot (cells.tsv says why); "
              "-: not run%s; .: not listed\n"
              % (" (no stand-in peer)" if runner.peers_only else ""))


def read_known_faults(path, cells):
    """The cells our programs fail for a known fault of the engine: name to
    the fault."""
    known = {}
    names = {c.name for c in cells.values()}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            name, _, fault = line.rstrip("\n").partition("\t")
            if name not in names or not fault:
                sys.exit("%s:%d: want a cell of the table and its fault" % (path, number))
            known[name] = fault
    return known


def main():
    parser = argparse.ArgumentParser(prog="interop-matrix.sh", description=__doc__.split("\n")[0])
    parser.add_argument("client", nargs="?", default=os.path.join(TOP, "build/bin/trvsock-client"))
    parser.add_argument("server", nargs="?", default=os.path.join(TOP, "build/bin/trvsock-server"))
    parser.add_argument("--peers-only", action="store_true",
                        help="run each cell against its stand-in peer in place of our programs")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--cells", default=os.path.join(HERE, "cells.tsv"))
    parser.add_argument("--known-faults", default=os.path.join(HERE, "known-faults.tsv"))
    parser.add_argument("--only", default="", help="run only cells whose name holds this text")
    parser.add_argument("--keep", action="store_true", help="keep the fixtures and logs")
    args = parser.parse_args()
    cells = read_cells(args.cells)
    if not args.peers_only:
        for program in (args.client, args.server):
            if not os.access(program, os.X_OK):
                sys.exit("interop-matrix: %s is missing; build the examples or use --peers-only"
                         % program)
    work = tempfile.mkdtemp(prefix="trv-interop.")
    started = time.monotonic()
    try:
        runner = Runner(args, work)
        if not args.peers_only:
            runner.known = read_known_faults(args.known_faults, cells)
        subprocess.run([os.path.join(HERE, "make-fixtures.sh"), runner.fixtures], check=True, env=runner.env)
        todo = [c for c in cells.values() if runner.runs(c) and args.only in c.name]
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            list(pool.map(runner.run, todo))
        print_matrix(cells, runner, sys.stdout)
        failed = [c for c in todo if c.result == "FAIL"]
        for cell in (c for c in todo if c.result == "flt"):
            print("known fault %s: %s" % (cell.name, cell.detail))
        for cell in failed:
            print("\nFAIL %s (%s): %s" % (cell.name, runner.standin(cell), cell.detail))
            log = os.path.join(runner.logs, cell.name + ".log")
            if os.path.exists(log):
                with open(log, "rb") as f:
                    tail = f.read().decode(errors="replace").splitlines()[-12:]
                print("\n".join("    " + t for t in tail))
        print("\n%d cells run, %d failed, %d failed for a known fault, in %.0f s%s" % (
            len(todo), len(failed), sum(c.result == "flt" for c in todo), time.monotonic() - started,
            "; logs in " + runner.logs if args.keep else ""))
        return 1 if failed else 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
