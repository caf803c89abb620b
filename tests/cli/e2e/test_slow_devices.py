# SPDX-License-Identifier: Apache-2.0
"""Devices slower than the library waits (answering in 250 ms, 400 ms, 1 s, with up to 1 s of
jitter, busy for 300 ms after each command), over TCP and over the pty against prninfo-sim:
every value info, counters, get and the exporter report is the device's own, or the part is
reported failed or unanswered. Never a wrong value with success.

Each case mostly waits on its device, so all of them run at once; the time each took is printed
beside the number of commands it sent (the device's own time is its answer times over those)."""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
from concurrent.futures import ThreadPoolExecutor

from harness import PRNINFO, Simulator, read_line, run

# Answer times the same for every command, and one that varies: with the first, nothing may
# fail; with jitter a part may be given up on (then it is reported), never read wrongly.
MODES = [
    ("250 ms", ["--answer", "250"], True),
    ("400 ms", ["--answer", "400"], True),
    ("1 s", ["--answer", "1000"], True),
    ("busy 300 ms", ["--busy", "300"], True),
    ("jitter 1 s", ["--jitter", "1000", "--seed", "11"], False),
]
LINKS = ["tcp", "pty"]
# receipt80 lacks seven counters, and front-slip-chars among them: silence, at any speed, says
# so; it must not turn into a value or a failure.
COMMANDS = {
    "info": ["info"],
    "counters": ["counters"],
    "get": ["get", "line-feeds", "auto-cuts", "front-slip-chars"],
}
# The exporter polls identity and counters at once: fewer cases, each longer.
EXPORTER_CASES = [("250 ms", "tcp"), ("jitter 1 s", "pty")]

# Each part of info --json and the keys it fills.
PARTS = {
    "name": ("identity", ["name"]),
    "maker": ("identity", ["maker"]),
    "serial": ("identity", ["serial"]),
    "firmware": ("identity", ["firmware"]),
    "fonts": ("identity", ["fonts"]),
    "device_id": ("identity", ["device_id"]),
    "dip_switches": ("configuration", ["dip_switches"]),
    "status_flags": ("configuration", ["status_flags"]),
    "numeric_info": ("configuration", ["numeric_info"]),
    "flag_pair": ("configuration", ["flag_pair"]),
    "single_flag": ("configuration", ["single_flag"]),
    "status_flag_4": ("configuration", ["status_flag_4"]),
    "paper": ("configuration", ["paper_width_mm", "resolution_dpi"]),
}
# What the exporter shows of a device: its identity labels and the numbers beside them.
METRIC = re.compile(r'^(prninfo_\w+)\{device="[^"]*"(.*)\} (\S+)$')
COMPARED_METRICS = ("prninfo_device_info", "prninfo_paper_width_meters", "prninfo_resolution_dpi")


def info_values(document):
    return {part: [document.get(section, {}).get(key) for key in keys]
            for part, (section, keys) in PARTS.items()}


def counter_values(document):
    return {c["name"]: (c["current"], c["cumulative"])
            for c in document.get("counters", []) if "current" in c}


def reported(document):
    """The parts the tool says it could not read or the device did not answer."""
    return ({f["part"] for f in document.get("failures", [])}
            | set(document.get("unanswered", [])))


def device_metrics(text):
    """{metric and labels: value} of the device, without the times of the poll."""
    values = {}
    for line in text.splitlines():
        match = METRIC.match(line)
        if not match or "timestamp" in match.group(1) or "duration" in match.group(1):
            continue
        if match.group(1) == "prninfo_up":
            continue
        # The link's name differs by case; what the device is does not.
        labels = re.sub(r',transport="[^"]*"', "", match.group(2))
        values[match.group(1) + labels] = match.group(3)
    return values


class Exporter:
    """prninfo exporter on 127.0.0.1:0 for one device, stopped by its pid."""

    def __init__(self, uri):
        self.process = subprocess.Popen(
            [PRNINFO, "exporter", "--listen", "127.0.0.1:0", "--scrape-timeout", "120",
             "--timeout", "120", "-d", uri],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            line = read_line(self.process.stdout, 20)
            self.address = re.fullmatch(r"listening on (127\.0\.0\.1:\d+)", line).group(1)
        except Exception:
            self.stop()
            raise

    def scrape(self):
        with urllib.request.urlopen("http://%s/metrics" % self.address, timeout=130) as reply:
            return reply.read().decode("utf-8")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self.process.stdout.close()


def scrapes_until_read(uri, limit_seconds=150):
    """Every scrape of an exporter polling the device, up to the first after a poll that read it
    through (its last success has a time): each must show only what the device has."""
    exporter = Exporter(uri)
    try:
        texts = []
        until = time.monotonic() + limit_seconds
        while time.monotonic() < until:
            texts.append(exporter.scrape())
            if re.search(r"^prninfo_last_success_timestamp_seconds\{", texts[-1], re.M):
                break
            time.sleep(1)
        return texts
    finally:
        exporter.stop()


def commands_sent(trace_path):
    with open(trace_path, encoding="utf-8") as trace:
        return sum(1 for line in trace if json.loads(line).get("call") == "Write")


class SlowDevices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # What the same device says when it answers at once.
        with Simulator("receipt80") as fast:
            cls.reference = {name: run(*args, "--json", "-d", fast.uri).json()
                             for name, args in COMMANDS.items()}

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def read_case(self, mode, link, command):
        _, faults, _ = next(m for m in MODES if m[0] == mode)
        with Simulator("receipt80", pty=link == "pty", extra=faults) as sim:
            trace = os.path.join(self.folder, "%s-%s-%s.jsonl" % (
                mode.replace(" ", ""), link, command))
            started = time.monotonic()
            result = run(*COMMANDS[command], "--json", "--trace", trace, "-d", sim.uri,
                         timeout=170)
            took = time.monotonic() - started
        return result, took, commands_sent(trace)

    def check_info(self, document, strict):
        truth = info_values(self.reference["info"])
        values = info_values(document)
        failed = reported(document)
        for part, value in values.items():
            if part == "name":
                continue  # a link offers no name without name=
            if value == [None] * len(value):
                self.assertIn(part, failed, "%s neither read nor reported" % part)
            else:
                self.assertEqual(value, truth[part], part)
        if strict:
            self.assertEqual(failed, set(), document.get("failures"))

    def check_counters(self, document, reference, strict):
        truth = counter_values(reference)
        values = counter_values(document)
        for name, value in values.items():
            self.assertEqual(value, truth.get(name), name)
        failed = reported(document)
        for name in truth:
            if name not in values:
                self.assertIn(name, failed, "%s neither read nor reported" % name)
        if strict:
            self.assertEqual(values, truth)
            self.assertEqual(document.get("failures"), reference.get("failures"))

    def test_every_value_is_the_devices_or_reported(self):
        cases = [(mode, link, command) for mode, _, _ in MODES for link in LINKS
                 for command in COMMANDS]
        with ThreadPoolExecutor(len(cases)) as pool:
            outcomes = list(pool.map(lambda case: self.read_case(*case), cases))
        lines = []
        for (mode, link, command), (result, took, sent) in zip(cases, outcomes):
            strict = next(m for m in MODES if m[0] == mode)[2]
            with self.subTest(mode=mode, link=link, command=command):
                document = result.json()
                if command == "info":
                    self.check_info(document, strict)
                else:
                    self.check_counters(document, self.reference[command], strict)
                if strict:
                    self.assertEqual(result.status, self.reference[command]["exit_status"],
                                     result.stderr)
            lines.append("%-12s %-4s %-9s %6.2f s for %2d commands" % (
                mode, link, command, took, sent))
        print("\n" + "\n".join(lines), file=sys.stderr)


class SlowDevicesThroughTheExporter(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with Simulator("receipt80") as fast:
            cls.reference_metrics = device_metrics(scrapes_until_read(fast.uri)[-1])

    def exporter_case(self, mode, link):
        _, faults, _ = next(m for m in MODES if m[0] == mode)
        with Simulator("receipt80", pty=link == "pty", extra=faults) as sim:
            started = time.monotonic()
            texts = scrapes_until_read(sim.uri)
            return texts, time.monotonic() - started

    def test_the_exporter_shows_only_the_devices_values(self):
        with ThreadPoolExecutor(len(EXPORTER_CASES)) as pool:
            outcomes = list(pool.map(lambda case: self.exporter_case(*case), EXPORTER_CASES))
        for (mode, link), (texts, took) in zip(EXPORTER_CASES, outcomes):
            with self.subTest(mode=mode, link=link):
                self.assertRegex(texts[-1], r"(?m)^prninfo_last_success_timestamp_seconds\{")
                for text in texts:
                    for metric, value in device_metrics(text).items():
                        self.assertEqual(value, self.reference_metrics.get(metric), metric)
                shown = device_metrics(texts[-1])
                for metric in COMPARED_METRICS:
                    self.assertTrue(any(m.startswith(metric) for m in shown), metric)
                print("\nexporter %s %s: read through in %.1f s, %d scrapes" % (
                    mode, link, took, len(texts)), file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
