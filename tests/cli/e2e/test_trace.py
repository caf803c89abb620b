# SPDX-License-Identifier: Apache-2.0
"""--trace keeps every port call; sim:replay?file= plays a trace back as a device."""
import json
import os
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import Simulator, run

OPEN_FAILED = 2
DEVICE_FAILED = 4
RESPONSE = -9991


def answers(path):
    """How long each read that brought bytes took, in ms."""
    with open(path) as file:
        lines = [json.loads(line) for line in file]
    return [line["ms"] for line in lines if line["call"] == "Read" and line["count"] > 0]


def parts(document):
    return {k: document.get(k) for k in ("identity", "configuration", "counters", "failures",
                                         "unanswered")}


class TraceAndReplay(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.trace = os.path.join(self.directory.name, "trace.jsonl")

    def tearDown(self):
        self.directory.cleanup()

    def replay_uri(self, **options):
        query = "&".join("%s=%s" % item for item in [("file", self.trace), *options.items()])
        return "sim:replay?" + query

    def test_a_traced_device_played_back_answers_the_same(self):
        with Simulator("slip-micr?garbage=3&split=4") as simulator:
            traced = run("info", "--json", "--trace", self.trace, "-d", simulator.uri)
        # The junk before each reply leaves the device ID, a lone byte, unreadable; the rest reads.
        self.assertEqual(traced.status, DEVICE_FAILED, traced.stderr)
        self.assertEqual([(f["part"], f["code"]) for f in traced.json()["failures"]],
                         [("device_id", RESPONSE)])
        with open(self.trace) as file:
            lines = [json.loads(line) for line in file]
        self.assertEqual(lines[0]["call"], "Open")
        self.assertEqual(lines[0]["transport"], "tcp")
        writes = [line for line in lines if line["call"] == "Write"]
        self.assertEqual(writes[0]["bytes"], "1D 49 42")  # the maker's text is asked first
        self.assertTrue(all({"t", "status", "ms", "device"} <= line.keys() for line in lines[1:]))
        self.assertTrue(any(line["call"] == "Read" and line["count"] > 0 for line in lines[1:]))

        replayed = run("info", "--json", "-d", self.replay_uri())
        self.assertEqual(replayed.status, DEVICE_FAILED, replayed.stderr)
        self.assertEqual(parts(replayed.json()), parts(traced.json()))

    def test_a_replay_answers_as_slowly_as_the_device_did(self):
        traced = run("get", "line-feeds", "--json", "--trace", self.trace,
                     "-d", "sim:receipt80?answer=60")
        self.assertEqual(traced.status, 0, traced.stderr)
        again = os.path.join(self.directory.name, "replayed.jsonl")
        replayed = run("get", "line-feeds", "--json", "--trace", again, "-d", self.replay_uri())
        self.assertEqual(replayed.status, 0, replayed.stderr)
        self.assertEqual(parts(replayed.json()), parts(traced.json()))
        recorded, played = answers(self.trace), answers(again)
        self.assertEqual(len(played), len(recorded))
        self.assertGreater(min(recorded), 50)
        for then, now in zip(recorded, played):
            self.assertGreaterEqual(now, 0.9 * then)

    def test_several_devices_in_one_trace_each_played_back(self):
        traced = run("counters", "--json", "--trace", self.trace, "-d", "sim:receipt58",
                     "-d", "sim:check-scanner").ndjson()
        # Each replay waits out the counters its device lacked: all at once.
        with ThreadPoolExecutor(len(traced)) as pool:
            replays = [pool.submit(run, "counters", "--json", "-d", self.replay_uri(
                device=document["device"]["uri"], timing="none")) for document in traced]
            replays = [replay.result() for replay in replays]
        for document, replayed in zip(traced, replays):
            with self.subTest(uri=document["device"]["uri"]):
                self.assertEqual(replayed.status, 0, replayed.stderr)
                self.assertEqual(parts(replayed.json()), parts(document))

    def test_a_hand_made_trace_of_a_printer_sending_hostile_bytes(self):
        maker = "5F 41 FF 1B 5B 32 4A 0A 22 5C 00"
        with open(self.trace, "w") as file:
            for line in (
                {"device": "x", "call": "Open", "name": "?", "name_bytes": "4E C3 28"},
                {"device": "x", "call": "Write", "bytes": "1D 49 42", "count": 3, "status": 0},
                {"device": "x", "call": "Read", "bytes": maker, "count": 11, "status": 0},
            ):
                file.write(json.dumps(line) + "\n")
        # Everything else stays unanswered: give up on it soon, both at once.
        with ThreadPoolExecutor(2) as pool:
            as_json = pool.submit(run, "info", "--json", "--answer-wait", "100",
                                  "-d", self.replay_uri())
            table = pool.submit(run, "info", "--answer-wait", "100", "-d", self.replay_uri())
            result, table = as_json.result(), table.result()
        identity = result.json()["identity"]
        self.assertEqual(identity["maker"], "A\ufffd\x1b[2J\n\"\\")
        self.assertEqual(identity["name"], "N\ufffd(")
        self.assertIn("Maker             A\\xFF\\x1B[2J\\x0A\"\\\\\n", table.stdout)

    def test_a_replay_never_traces_over_its_own_file(self):
        run("get", "line-feeds", "--trace", self.trace, "-d", "sim:receipt80")
        with open(self.trace) as file:
            kept = file.read()
        same_file = os.path.join(self.directory.name, ".", "trace.jsonl")
        result = run("get", "line-feeds", "--trace", self.trace, "-d",
                     "sim:replay?file=" + same_file)
        self.assertEqual(result.status, 1)
        self.assertIn("would overwrite the trace", result.stderr)
        with open(self.trace) as file:
            self.assertEqual(file.read(), kept)

    def test_bad_replays_are_refused_with_a_reason(self):
        with open(self.trace, "w") as file:
            file.write("not json\n")
        cases = [
            ("sim:replay", "which trace"),
            ("sim:replay?file=/nonexistent/trace.jsonl", "cannot read"),
            (self.replay_uri(), "not a line of a prninfo trace"),
            ("sim:replay?file=x&speed=2", "unknown option 'speed'"),
            ("sim:replay?file=x&timing=fast", "timing 'fast': expected recorded or none"),
        ]
        for uri, message in cases:
            with self.subTest(uri=uri):
                result = run("info", "-d", uri)
                self.assertEqual(result.status, OPEN_FAILED)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
