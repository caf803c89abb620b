"""--trace keeps every port call; sim:replay?file= plays a trace back as a device."""
import json
import os
import tempfile
import unittest

from harness import Simulator, run

OPEN_FAILED = 2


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
        self.assertEqual(traced.status, 0, traced.stderr)
        with open(self.trace) as file:
            lines = [json.loads(line) for line in file]
        self.assertEqual(lines[0]["call"], "Open")
        self.assertEqual(lines[0]["transport"], "tcp")
        writes = [line for line in lines if line["call"] == "Write"]
        self.assertEqual(writes[0]["bytes"], "1D 49 42")  # the maker's text is asked first
        self.assertTrue(all({"t", "status", "ms", "device"} <= line.keys() for line in lines[1:]))
        self.assertTrue(any(line["call"] == "Read" and line["count"] > 0 for line in lines[1:]))

        replayed = run("info", "--json", "-d", self.replay_uri())
        self.assertEqual(replayed.status, 0, replayed.stderr)
        self.assertEqual(parts(replayed.json()), parts(traced.json()))

    def test_several_devices_in_one_trace_each_played_back(self):
        traced = run("counters", "--json", "--trace", self.trace, "-d", "sim:receipt58",
                     "-d", "sim:check-scanner").ndjson()
        for document in traced:
            uri = document["device"]["uri"]
            with self.subTest(uri=uri):
                replayed = run("counters", "--json", "-d", self.replay_uri(device=uri))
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
        # Everything else stays unanswered: give up on it soon.
        result = run("info", "--json", "--answer-wait", "100", "-d", self.replay_uri())
        identity = result.json()["identity"]
        self.assertEqual(identity["maker"], "A\ufffd\x1b[2J\n\"\\")
        self.assertEqual(identity["name"], "N\ufffd(")
        table = run("info", "--answer-wait", "100", "-d", self.replay_uri())
        self.assertIn("Maker             A\\xFF\\x1B[2J\\x0A\"\\\\\n", table.stdout)

    def test_bad_replays_are_refused_with_a_reason(self):
        with open(self.trace, "w") as file:
            file.write("not json\n")
        cases = [
            ("sim:replay", "which trace"),
            ("sim:replay?file=/nonexistent/trace.jsonl", "cannot read"),
            (self.replay_uri(), "not a line of a prninfo trace"),
            ("sim:replay?file=x&speed=2", "unknown option 'speed'"),
        ]
        for uri, message in cases:
            with self.subTest(uri=uri):
                result = run("info", "-d", uri)
                self.assertEqual(result.status, OPEN_FAILED)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
