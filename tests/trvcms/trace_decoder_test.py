#!/usr/bin/env python3
"""Decodes trace files that the toolkit wrote, with nothing but struct.

Usage: trace_decoder_test.py <trace_writer> <source tree>

A record is seven big-endian 32-bit words (options, time, process id,
thread id, level, depth, N), N bytes of source name, the source line, M
and M bytes of message.
"""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

WRITER = None
SOURCE_TREE = None

TURNED_ON = b">>>>> TRVTrace turned on  <<<<<"
TURNED_OFF = b">>>>> TRVTrace turned off <<<<<"
ENTER, EXIT = 0x80000000, 0x40000000


def decode(path):
    """Every record of the file in order; raises on any byte left over."""
    with open(path, "rb") as f:
        data = f.read()
    records, at = [], 0
    while at < len(data):
        if len(data) - at < 28:
            raise ValueError("%s: record header cut at %d" % (path, at))
        options, time, pid, tid, level, depth, n = struct.unpack_from(">7I", data, at)
        at += 28
        source = data[at:at + n]
        at += n
        if len(source) != n or len(data) - at < 8:
            raise ValueError("%s: record cut in its source name at %d" % (path, at))
        line, m = struct.unpack_from(">2I", data, at)
        at += 8
        message = data[at:at + m]
        at += m
        if len(message) != m:
            raise ValueError("%s: record cut in its message at %d" % (path, at))
        records.append(dict(options=options, time=time, pid=pid, tid=tid, level=level,
                            depth=depth, source=source, line=line, message=message))
    return records


def run_writer(*args):
    out = subprocess.run([WRITER] + list(args), check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def line_of(unit, text):
    """The line of a unit of the source tree that holds text."""
    with open(os.path.join(SOURCE_TREE, unit)) as f:
        for number, line in enumerate(f, 1):
            if text in line:
                return number
    raise LookupError(text)


class SequenceTest(unittest.TestCase):
    def test_every_field_of_every_record(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "sequence.trace")
            info = run_writer("sequence", path)
            records = decode(path)

        lookup = line_of("trvcms/src/foundation/trvutility.cpp", '"getErrorString");')
        number = line_of("trvcms/src/foundation/trvutility.cpp", '"numToString");')
        sample = b"trvcms/src/sample"
        exception = (b"TRVDBException(TRVDB_ERR_DB_READ_FAILED), in trvcms/src/sample[31]:  "
                     b"read() returned error 5")
        expected = [
            # level, depth, source, line, message
            (1, 0, b"", 0, TURNED_ON),
            (1, 0, sample, 11, b"plain message"),
            (ENTER, 1, sample, 20, b"outer"),
            (4, 1, b"", 0, b"algorithm detail"),
            (ENTER, 2, sample, 30, b"inner"),
            # The exception's message is composed with the return code's text.
            (ENTER, 3, b"trvcms/src/trvutility", number, b"numToString"),
            (EXIT, 3, b"", 0, b"numToString"),
            (EXIT, 2, b"", 0, b"inner"),
            (ENTER, 2, b"trvcms/src/trvutility", lookup, b"getErrorString"),
            (EXIT, 2, b"", 0, b"getErrorString"),
            (2, 1, b"", 0, exception),
            (EXIT, 1, b"", 0, b"outer"),
            (1, 0, sample, 40, b"x" * 3000),
            (8, 0, sample, 50, b""),
            (1, 0, b"", 0, TURNED_OFF),
        ]
        self.assertEqual(len(records), len(expected))
        for i, (record, want) in enumerate(zip(records, expected)):
            got = (record["level"], record["depth"], record["source"], record["line"], record["message"])
            self.assertEqual(got, want, "record %d" % i)
            self.assertEqual(record["options"], 0x00C0FFEE)
            self.assertEqual(record["pid"], info["pid"])
            self.assertEqual(record["tid"], info["tid"])
            self.assertTrue(info["t0"] <= record["time"] <= info["t1"])


class TwoProcessRotationTest(unittest.TestCase):
    COUNT = 1000

    def test_copies_hold_whole_records_in_order(self):
        with tempfile.TemporaryDirectory() as d:
            live = os.path.join(d, "shared.trace")
            pids = run_writer("rotate", live, str(self.COUNT))["pids"]
            names = [live + ".2", live + ".1", live]
            for name in names:
                self.assertTrue(os.path.isfile(name), name)
                self.assertEqual(os.stat(name).st_mode & 0o777, 0o600, name)
            self.assertFalse(os.path.exists(live + ".3"))
            files = [decode(name) for name in names]

        pattern = re.compile(rb"process ([01]) record (\d+) p*\Z")
        last = {}
        for records in files:
            self.assertTrue(records)
            for r in records:
                self.assertIn(r["pid"], pids)
                process = pids.index(r["pid"])
                # Process 0 buffers its records, process 1 writes through.
                self.assertEqual(r["options"], process)
                self.assertEqual((r["level"], r["depth"]), (1, 0))
                if r["message"] in (TURNED_ON, TURNED_OFF):
                    self.assertEqual((r["source"], r["line"]), (b"", 0))
                    continue
                m = pattern.match(r["message"])
                self.assertIsNotNone(m, r["message"][:60])
                index = int(m.group(2))
                self.assertEqual(int(m.group(1)), process)
                self.assertEqual((r["source"], r["line"]), (b"trvcms/src/rotate", index))
                # Oldest copy first, so each process's records only go up.
                self.assertGreater(index, last.get(process, -1))
                last[process] = index
        # The process that finished last turned off last, right after its
        # final record; the older records of the other may have rotated away.
        final = files[-1][-1]
        self.assertEqual(final["message"], TURNED_OFF)
        self.assertEqual(last[pids.index(final["pid"])], self.COUNT - 1)

if __name__ == "__main__":
    WRITER, SOURCE_TREE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
