#!/usr/bin/env python3
"""The start-up trace of libtrvcore.so, read with the toolkit's trace decoder.

Usage: core_start_trace_test.py <load harness> <libtrvcore.so> <decoder folder>

Each case loads and unloads the core in a process of its own whose
temporary directory is a fresh private one.
"""
import os
import subprocess
import sys
import tempfile
import unittest

HARNESS = CORE = None
decode = None

START_INIT = b">>>>> TRVTrace turned on (static initialization) <<<<<"
TURNED_OFF = b">>>>> TRVTrace turned off <<<<<"
DONE = b"TRV static initialization has completed."
MESSAGE = 1


def load_and_unload(tmp):
    env = {k: v for k, v in os.environ.items() if k not in ("TMP", "TEMP", "TMPDIR", "TEMPDIR")}
    env["TMPDIR"] = tmp
    subprocess.run([HARNESS, CORE, "cycle"], env=env, check=True)


class StartUpTrace(unittest.TestCase):
    def test_empty_trace_file_receives_the_start_up(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "zuvo.trace")
            open(path, "wb").close()
            load_and_unload(tmp)
            records = decode(path)
            self.assertEqual(sorted(os.listdir(tmp)), ["zuvo.trace"])

        self.assertGreaterEqual(len(records), 3)
        first, done, last = records[0], records[-2], records[-1]
        # Markers carry no source and line 0.
        self.assertEqual((first["message"], first["source"], first["line"]), (START_INIT, b"", 0))
        self.assertEqual((last["message"], last["source"], last["line"]), (TURNED_OFF, b"", 0))
        self.assertEqual(done["message"], DONE)
        self.assertEqual(done["source"], b"trvcms/src/trvcmsglobal")
        self.assertEqual(done["line"], 311)
        self.assertEqual(done["level"], MESSAGE)
        self.assertEqual([r["message"] for r in records].count(DONE), 1)
        # Everything comes from the one process that loaded the core.
        self.assertEqual(len({r["pid"] for r in records}), 1)

    def test_without_trace_file_nothing_is_written(self):
        with tempfile.TemporaryDirectory() as tmp:
            load_and_unload(tmp)
            self.assertEqual(os.listdir(tmp), [])

    def test_each_start_appends_its_own_records(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "zuvo.trace")
            open(path, "wb").close()
            load_and_unload(tmp)
            load_and_unload(tmp)
            messages = [r["message"] for r in decode(path)]
        self.assertEqual(messages.count(START_INIT), 2)
        self.assertEqual(messages.count(TURNED_OFF), 2)
        second = messages.index(START_INIT, 1)
        self.assertEqual(messages[second - 1], TURNED_OFF)


if __name__ == "__main__":
    HARNESS, CORE = sys.argv[1], sys.argv[2]
    sys.path.insert(0, sys.argv[3])
    from trace_decoder_test import decode  # noqa: E402
    unittest.main(argv=sys.argv[:1], verbosity=2)
