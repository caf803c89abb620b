# SPDX-License-Identifier: Apache-2.0
"""Links that cut replies, flood, or never connect, through the real tools: a failed read is not
a counter the device lacks (only silence says that), and --timeout bounds a device, opening
included."""
import re
import socket
import threading
import time
import unittest

from harness import Simulator, expected_counters, profile, run
from test_slow_devices import device_metrics, scrapes_until_read

DEVICE_FAILED, OPEN_FAILED = 4, 2
RESPONSE = -9991


class FloodingDevice:
    """A TCP peer on 127.0.0.1 that sends bytes without end, whatever it is asked, to one
    connection after another."""

    def __init__(self, chunk):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(10)
        self.uri = "tcp://127.0.0.1:%d" % self.listener.getsockname()[1]
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.serve, args=(chunk,))
        self.thread.start()

    def serve(self, chunk):
        until = time.monotonic() + 60
        while not self.stopping.is_set() and time.monotonic() < until:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                connection.settimeout(1)
                while not self.stopping.is_set() and time.monotonic() < until:
                    try:
                        connection.sendall(chunk)
                    except OSError:
                        break  # the tool is done: the next one may come
                    time.sleep(0.001)

    def stop(self):
        self.stopping.set()
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the accept
        except OSError:
            pass
        self.thread.join(timeout=10)
        self.listener.close()


class FailedReadsAreNotLackingCounters(unittest.TestCase):
    def test_a_device_whose_replies_come_in_pieces_keeps_its_counters_in_the_exporter(self):
        # Each byte 40 ms after the one before, twice the quiet gap: the first reply comes cut,
        # the port then gathers across such pauses.
        with Simulator("receipt80", extra=["--split", "1", "--split-gap", "40"]) as sim:
            texts = scrapes_until_read(sim.uri)
        shown = device_metrics(texts[-1])
        for name, (current, cumulative) in expected_counters(profile("receipt80")).items():
            metric = "prninfo_%s_total" % name.replace("-", "_")
            self.assertEqual(shown.get(metric), str(current), metric)
            self.assertEqual(shown.get(metric.replace("_total", "_lifetime_total")),
                             str(cumulative), metric)

    def test_counters_of_a_device_that_floods_are_failed_reads(self):
        # A block that never closes holds each command back until the line is quiet, at most
        # timeout=: a short one keeps the test short.
        cases = (("junk", b"A" * 64, "", True), ("blocks without end", b"\x5f12" * 16,
                                                 "?timeout=300", False))
        for what, chunk, options, as_table in cases:
            with self.subTest(what=what):
                device = FloodingDevice(chunk)
                self.addCleanup(device.stop)
                result = run("counters", "--json", "-d", device.uri + options, timeout=120)
                document = result.json()
                self.assertEqual([c for c in document["counters"] if "current" in c], [])
                codes = {f["part"]: f["code"] for f in document["failures"]}
                self.assertTrue(codes, document)
                self.assertEqual(set(codes.values()), {RESPONSE}, codes)
                self.assertEqual(result.status, DEVICE_FAILED, result.stderr)
                if as_table:
                    table = run("counters", "-d", device.uri, timeout=120)
                    self.assertNotIn("none of them", table.stdout)
                    self.assertEqual(table.status, DEVICE_FAILED)


class OpeningIsBoundedByTimeout(unittest.TestCase):
    def test_a_connect_never_answered_ends_at_the_timeout(self):
        # A listener whose queue is full leaves further connection requests unanswered.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        self.addCleanup(listener.close)
        port = listener.getsockname()[1]
        for _ in range(3):
            filler = socket.socket()
            self.addCleanup(filler.close)
            filler.setblocking(False)
            try:
                filler.connect(("127.0.0.1", port))
            except BlockingIOError:
                pass
        uri = "tcp://127.0.0.1:%d?timeout=30000" % port
        started = time.monotonic()
        result = run("info", "--json", "--timeout", "2", "-d", uri, timeout=60)
        took = time.monotonic() - started
        self.assertEqual(result.status, OPEN_FAILED, result.stderr)
        self.assertRegex(result.json()["device"]["open_error"], r"no answer in time")
        self.assertLess(took, 15, "the URI's timeout= outlasted --timeout")


if __name__ == "__main__":
    unittest.main()
