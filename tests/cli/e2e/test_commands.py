# SPDX-License-Identifier: Apache-2.0
"""The command line as a user meets it: several devices at once, bad input with its message and
exit status, hostile printer texts, no device at all."""
import json
import os
import re
import select
import socket
import subprocess
import tempfile
import termios
import threading
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import Simulator, profile, run

# Exit status bits, as documented.
COMMAND_LINE, OPEN_FAILED, DEVICE_FAILED, OVER_LIMIT = 1, 2, 4, 8


def closed_port():
    """A port on 127.0.0.1 that nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SeveralDevices(unittest.TestCase):
    def test_ndjson_one_line_per_device_in_order_one_unreachable(self):
        with Simulator("receipt80") as tcp, Simulator("slip-micr", pty=True) as pty:
            unreachable = "tcp://127.0.0.1:%d" % closed_port()
            uris = [tcp.uri, unreachable, pty.uri]
            result = run("get", "line-feeds", "auto-cuts", "--json", "--jobs", "3",
                         *[a for u in uris for a in ("-d", u)])
        self.assertEqual(result.status, OPEN_FAILED, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 3)
        documents = [json.loads(line) for line in lines]
        self.assertEqual([d["device"]["uri"] for d in documents], uris)
        self.assertEqual([d["exit_status"] for d in documents], [0, OPEN_FAILED, 0])
        self.assertFalse(documents[1]["device"]["opened"])
        self.assertIn("Connection refused", documents[1]["messages"][0]["string"])
        for document, name in ((documents[0], "receipt80"), (documents[2], "slip-micr")):
            line_feed = profile(name)["counters"]["line_feed"]
            self.assertEqual(document["counters"][0], {
                "name": "line-feeds", "number": 20, "current": line_feed["current"],
                "cumulative": line_feed["cumulative"]})
        self.assertRegex(result.stderr, r"cannot open: cannot connect")

    def test_every_command_names_each_device_and_its_transport_opened_or_not(self):
        unreachable = "tcp://127.0.0.1:%d" % closed_port()
        for command in (["info"], ["counters"], ["get", "auto-cuts"], ["counter", "50"],
                        ["raw-info", "0x41"], ["reset", "auto-cuts", "--dry-run"],
                        ["reset-counter", "50", "--dry-run"]):
            with self.subTest(command=command):
                result = run(*command, "--json", "-d", "sim:receipt80", "-d", unreachable)
                self.assertEqual(result.status, OPEN_FAILED, result.stderr)
                opened, refused = result.ndjson()
                self.assertEqual((opened["device"]["uri"], opened["device"]["transport"]),
                                 ("sim:receipt80", "sim"))
                self.assertEqual((refused["device"]["uri"], refused["device"]["transport"]),
                                 (unreachable, "tcp"))
                self.assertEqual((opened["exit_status"], refused["exit_status"]),
                                 (0, OPEN_FAILED))
                self.assertFalse(refused["device"]["opened"])

    def test_warn_limits_combine_with_other_statuses(self):
        auto_cut = profile("receipt80")["counters"]["auto_cut"]["current"]
        result = run("counters", "--json", "-d", "sim:receipt80", "-d", "sim:receipt58",
                     "-d", "serial:/dev/prninfo-no-such-port",
                     "--warn", "auto-cuts=%d" % (auto_cut - 1), "--warn", "line-feeds=1000000")
        self.assertEqual(result.status, OPEN_FAILED | OVER_LIMIT, result.stderr)
        first, second, third = result.ndjson()
        self.assertEqual(first["exit_status"], OVER_LIMIT)
        cut = next(c for c in first["counters"] if c["name"] == "auto-cuts")
        self.assertEqual((cut["limit"], cut["over_limit"]), (auto_cut - 1, True))
        self.assertEqual(second["exit_status"], 0)  # it has no cutter
        self.assertEqual(third["exit_status"], OPEN_FAILED)
        self.assertIn("auto-cuts is %d, beyond the limit %d" % (auto_cut, auto_cut - 1),
                      result.stderr)

    def test_counters_a_device_lacks_cost_little(self):
        # Four of the twelve counters answer; the library alone would wait 5 s for each other.
        result = run("counters", "--json", "-d", "sim:receipt58")
        self.assertEqual(result.status, 0, result.stderr)
        document = result.json()
        self.assertEqual(len(document["counters"]), 4)
        self.assertLess(document["device"]["duration_seconds"], 15)

    def test_device_before_or_after_the_subcommand_and_from_the_environment(self):
        expected = run("info", "--json", "-d", "sim:receipt58").json()["identity"]
        self.assertEqual(run("-d", "sim:receipt58", "info", "--json").json()["identity"], expected)
        from_environment = run("--json", "info", env={"PRNINFO_DEVICE": "sim:receipt58"})
        self.assertEqual(from_environment.json()["identity"], expected)


class OneShotReport(unittest.TestCase):
    def test_all_is_info_and_counters_in_one_document(self):
        result = run("all", "--json", "-d", "sim:slip-micr")
        self.assertEqual(result.status, 0, result.stderr)
        document = result.json()
        info = run("info", "--json", "-d", "sim:slip-micr").json()
        counters = run("counters", "--json", "-d", "sim:slip-micr").json()
        for key in ("identity", "configuration", "unanswered"):
            self.assertEqual(document[key], info[key], key)
        self.assertEqual(document["counters"], counters["counters"])
        self.assertEqual(document["failures"], [])
        table = run("all", "-d", "sim:slip-micr").stdout
        self.assertIn("\nSerial number     %s\n" % profile("slip-micr")["texts"]["serial"], table)
        self.assertRegex(table, r"\n\nCounter +Current +Cumulative\n")
        metrics = run("all", "--format", "prometheus", "-d", "sim:slip-micr").stdout
        self.assertIn("prninfo_device_info{", metrics)
        self.assertIn("prninfo_auto_cuts_total{", metrics)

    def test_summary_a_line_per_device(self):
        cuts = profile("receipt80")["counters"]["auto_cut"]["current"]
        warn = ["--warn", "auto-cuts=%d" % (cuts * 2), "--warn", "line-feeds=1000000000"]
        devices = ["-d", "sim:receipt80", "-d", "sim:nosuchprofile", "-d", "sim:receipt58"]
        result = run("all", "--summary", *warn, *devices)
        self.assertEqual(result.status, OPEN_FAILED, result.stderr)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 4, result.stdout)
        self.assertRegex(lines[0], r"^Device +Maker +Serial +Answered +Nearest limit$")
        self.assertRegex(lines[1], r"^sim:receipt80 +Simulated Devices +R80A0012345 +yes +"
                         r"auto-cuts %d/%d \(50%%\)$" % (cuts, cuts * 2))
        self.assertRegex(lines[2], r"^sim:nosuchprofile +- +- +cannot open +-$")
        self.assertRegex(lines[3], r"^sim:receipt58 +Simulated Devices +R58B0000789 +yes +"
                         r"line-feeds \d+/1000000000 \(0%\)$")
        # The columns line up.
        self.assertEqual(len({line.index("Simulated") for line in (lines[1], lines[3])}), 1)
        beyond = run("all", "--summary", "--warn", "auto-cuts=%d" % (cuts - 1),
                     "-d", "sim:receipt80")
        self.assertEqual(beyond.status, OVER_LIMIT)
        self.assertIn("(100%, beyond)", beyond.stdout)
        documents = run("all", "--summary", "--json", *warn, *devices).ndjson()
        self.assertEqual([d["summary"]["answered"] for d in documents], [True, False, True])
        self.assertEqual(documents[0]["summary"]["nearest_limit"], {
            "name": "auto-cuts", "current": cuts, "limit": cuts * 2, "over_limit": False})
        self.assertEqual(documents[0]["summary"]["serial"], "R80A0012345")
        self.assertEqual([d["exit_status"] for d in documents], [0, OPEN_FAILED, 0])
        refused = run("all", "--summary", "--format", "prometheus", "-d", "sim:receipt80")
        self.assertEqual(refused.status, COMMAND_LINE)


class Scan(unittest.TestCase):
    def test_lists_candidates_and_profiles_and_probes_within_the_timeout(self):
        listed = run("scan", "--json")
        self.assertEqual(listed.status, 0, listed.stderr)
        document = listed.json()
        self.assertEqual(document["simulated"], ["sim:receipt80", "sim:receipt58",
                                                 "sim:slip-micr", "sim:check-scanner"])
        uris = [device["uri"] for device in document["devices"]]
        self.assertTrue(all(re.match(r"^(serial|usblp):/dev/", uri) for uri in uris), uris)
        # A device given with -d joins those found, and is probed with them.
        probed = run("scan", "--probe", "--json", "--timeout", "2", "-d", "sim:slip-micr")
        self.assertEqual(probed.status, 0, probed.stderr)
        devices = probed.json()["devices"]
        self.assertEqual([device["uri"] for device in devices], uris + ["sim:slip-micr"])
        for device in devices:
            self.assertIn("opened", device)
        self.assertEqual((devices[-1]["answered"], devices[-1]["name"]),
                         (True, profile("slip-micr")["printer_name"]))


class SpeedGate:
    """A serial line to a real simulator that carries bytes only at one speed, as a wire does: a
    pty for the tool, whose speed setting the gate reads, relayed to prninfo-sim over TCP."""

    def __init__(self, simulator, baud):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.speed = getattr(termios, "B%d" % baud)
        self.peer = socket.create_connection(("127.0.0.1", int(simulator.uri.rsplit(":", 1)[1])),
                                             timeout=10)
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._relay, daemon=True)
        self.thread.start()

    def _relay(self):
        deadline = time.monotonic() + 120
        while not self.stopping.is_set() and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master, self.peer], [], [], 0.1)
            if self.master in ready:
                try:
                    data = os.read(self.master, 4096)
                except OSError:
                    return
                if termios.tcgetattr(self.master)[4] == self.speed:
                    self.peer.sendall(data)
            if self.peer in ready:
                data = self.peer.recv(4096)
                if not data:
                    return
                if termios.tcgetattr(self.master)[4] == self.speed:
                    os.write(self.master, data)

    def stop(self):
        self.stopping.set()
        self.thread.join(10)
        self.peer.close()
        os.close(self.master)
        os.close(self.slave)


class ProbeSpeeds(unittest.TestCase):
    def test_a_serial_port_is_tried_at_the_common_speeds(self):
        with Simulator("receipt58") as simulator:
            gate = SpeedGate(simulator, 19200)
            try:
                uri = "serial:" + gate.path
                started = time.monotonic()
                result = run("scan", "--probe", "--json", "--timeout", "20", "-d", uri)
                took = time.monotonic() - started
                table = run("scan", "--probe", "--timeout", "20", "-d", uri)
                given = run("scan", "--probe", "--json", "--timeout", "3",
                            "-d", uri + "?baud=9600")
            finally:
                gate.stop()
        self.assertEqual(result.status, 0, result.stderr)
        device = result.json()["devices"][-1]
        self.assertEqual((device["uri"], device["answered"], device["baud"],
                          device["answered_uri"]), (uri, True, 19200, uri + "?baud=19200"))
        self.assertEqual(device["bauds_tried"], [9600, 38400, 19200])
        self.assertEqual(device["firmware"], profile("receipt58")["texts"]["firmware"])
        self.assertLess(took, 15)
        self.assertRegex(table.stdout, r"(^|\n)%s\?baud=19200 +answers, .*firmware R58" %
                         re.escape(uri))
        # A speed given is the one asked at.
        device = given.json()["devices"][-1]
        self.assertEqual((device["answered"], "bauds_tried" in device), (False, False))

    def test_a_silent_port_says_which_speeds_it_was_tried_at(self):
        master, slave = os.openpty()
        try:
            uri = "serial:" + os.ttyname(slave)
            result = run("scan", "--probe", "--timeout", "8", "-d", uri)
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertRegex(result.stdout, r"(^|\n)%s +no answer at 9600, 38400, 19200 or 115200 "
                         r"baud\n" % re.escape(uri))


class Help(unittest.TestCase):
    SUBCOMMANDS = ["info", "counters", "all", "get", "reset", "counter", "reset-counter",
                   "raw-info", "scan"]

    def test_every_subcommand_has_examples_and_fits_a_terminal(self):
        main = run("--help")
        self.assertEqual(main.status, 0)
        listed = re.findall(r"^  ([a-z-]+) {2,}", main.stdout.split("Subcommands:")[1], re.M)
        self.assertEqual(listed, self.SUBCOMMANDS + ["exporter"])
        for name in [None] + self.SUBCOMMANDS:
            with self.subTest(subcommand=name):
                shown = run(*([name] if name else []), "--help")
                self.assertEqual(shown.status, 0, shown.stderr)
                self.assertRegex(shown.stdout, r"\nExamples:\n  prninfo %s" % (name or ""))
                for line in shown.stdout.splitlines():
                    self.assertLessEqual(len(line), 79, line)
                self.assertNotIn(":UINT", shown.stdout)

    def test_version_names_the_tool(self):
        shown = run("--version")
        self.assertEqual(shown.status, 0)
        self.assertRegex(shown.stdout, r"^prninfo \d+\.\d+\.\d+\n$")


class BadInput(unittest.TestCase):
    def test_each_mistake_has_its_message_and_status(self):
        cases = [
            (["bogus"], COMMAND_LINE, r"unknown subcommand 'bogus' \(known: info, counters"),
            (["conters", "-d", "sim:"], COMMAND_LINE, r"'conters'; did you mean 'counters'\?"),
            (["info", "-d", "sim:", "\x1b[2J"], COMMAND_LINE, r"not expected: \\x1B\[2J"),
            (["get", "wheels", "-d", "sim:"], COMMAND_LINE, r"unknown counter 'wheels'"),
            (["reset"], COMMAND_LINE, r"COUNTER is required"),
            (["counter", "70000", "-d", "sim:"], COMMAND_LINE, r"70000"),
            # -d takes one URI: what follows it is the subcommand's again.
            (["counter", "-d", "sim:", "70000"], COMMAND_LINE, r"70000 not in range"),
            (["info", "-d", "sim:", "extra"], COMMAND_LINE, r"not expected: extra"),
            (["raw-info", "0x100", "-d", "sim:"], COMMAND_LINE, r"selector '0x100'"),
            (["counters", "--warn", "auto-cuts", "-d", "sim:"], COMMAND_LINE, r"COUNTER=N"),
            (["counters", "--warn", "cuts=5", "-d", "sim:"], COMMAND_LINE, r"unknown counter"),
            (["info", "--format", "xml", "-d", "sim:"], COMMAND_LINE, r"--format 'xml'"),
            (["scan", "--format", "xml"], COMMAND_LINE, r"--format 'xml'"),
            (["counter", "50", "--format", "prometheus", "-d", "sim:"], COMMAND_LINE,
             r"only info, counters, all and get give metrics"),
            (["info", "-d", "ftp://printer"], OPEN_FAILED, r"unknown scheme \"ftp\""),
            (["info", "-d", "tcp://127.0.0.1:99999"], OPEN_FAILED, r"port"),
            (["info", "-d", "sim:no-such-profile"], OPEN_FAILED, r"no-such-profile"),
            (["info", "-d", "tcp://127.0.0.1:%d" % closed_port()], OPEN_FAILED,
             r"Connection refused\)\. Something at 127\.0\.0\.1 answered, but not on port "
             r"\d+: is \d+ the printer's raw port \(9100 on most\)\? Is another program "
             r"connected to it"),
            # The nearest name, wherever a counter is named.
            (["get", "auto-cut", "-d", "sim:"], COMMAND_LINE,
             r"unknown counter 'auto-cut'; did you mean 'auto-cuts'\?"),
            (["reset", "line-feed", "-d", "sim:"], COMMAND_LINE, r"did you mean 'line-feeds'\?"),
            (["counters", "--warn", "autocuts=5", "-d", "sim:"], COMMAND_LINE,
             r"did you mean 'auto-cuts'\?"),
            # A network printer without its scheme.
            (["info", "-d", "192.168.1.40:9100"], OPEN_FAILED,
             r"did you mean tcp://192\.168\.1\.40:9100\?"),
            (["info", "-d", "[::1]:9100"], OPEN_FAILED, r"did you mean tcp://\[::1\]:9100\?"),
            (["info", "-d", "till-1"], OPEN_FAILED, r"no scheme .*; did you mean tcp://till-1\?"),
            (["info", "-d", "COM3"], OPEN_FAILED, r"no scheme .*; did you mean serial:COM3\?"),
            (["info", "-d", "serial:/dev/prninfo-no-such-port"], OPEN_FAILED,
             r"no such device\. Is it plugged in and switched on\? prninfo scan lists"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.status, status, result.stderr)
                self.assertRegex(result.stderr, message)
                self.assertEqual(result.stdout, "")  # said once, on stderr
                self.assertNotIn("\x1b", result.stdout + result.stderr)

    def test_no_suggestion_where_none_is_near(self):
        for args in (["get", "wheels", "-d", "sim:"], ["info", "-d", "till-1:x"],
                     ["info", "-d", "/dev/ttyS0"]):
            with self.subTest(args=args):
                self.assertNotIn("did you mean", run(*args).stderr)

    def test_json_reports_a_command_line_error_as_a_document(self):
        result = run("counters", "--json", "--warn", "cuts=5", "-d", "sim:")
        self.assertEqual(result.status, COMMAND_LINE)
        document = result.json()
        self.assertEqual(document["exit_status"], COMMAND_LINE)
        self.assertEqual(document["messages"][0]["severity"], "error")

    def test_without_a_device_the_message_lists_what_there_is(self):
        result = run("info")
        self.assertEqual(result.status, COMMAND_LINE)
        self.assertIn("no device given", result.stderr)
        for name in ("receipt80", "receipt58", "slip-micr", "check-scanner"):
            self.assertIn("  sim:" + name + "\n", result.stderr)
        self.assertEqual(result.stdout, "")

    def test_silent_device(self):
        with Simulator("receipt80?silent=all") as silent:
            # Each costs the library's waits: both at once.
            with ThreadPoolExecutor(2) as pool:
                as_json = pool.submit(run, "info", "--json", "-d", silent.uri)
                table = pool.submit(run, "info", "-d", silent.uri).result()
                result = as_json.result()
        self.assertEqual(table.status, DEVICE_FAILED, table.stderr)
        self.assertRegex(table.stdout,
                         r"\nMaker +failed: the device did not answer \(-64 RC_ERR_NO_RESPONSE\)")
        # What the visit skipped, on one line.
        skipped = [line for line in table.stdout.splitlines() if "not read" in line.lower()]
        self.assertEqual(len(skipped), 1, table.stdout)
        self.assertRegex(skipped[0], r"^Not read +Firmware, .*, Paper width, Resolution; the "
                         r"device answered nothing \(-64 RC_ERR_NO_RESPONSE\)$")
        # One message: what happened, what to check, the code last.
        self.assertEqual(len(table.stderr.splitlines()), 1, table.stderr)
        self.assertRegex(table.stderr, r"answered nothing \(asked: maker, serial\); not read: "
                         r"firmware, .*paper.*\. Is it on and connected\? "
                         r"\(-64 RC_ERR_NO_RESPONSE\)\n$")
        self.assertEqual(result.status, DEVICE_FAILED, result.stderr)
        document = result.json()
        self.assertFalse(document["device"]["answered"])
        failures = {f["part"]: f for f in document["failures"]}
        self.assertEqual(failures["maker"]["name"], "RC_ERR_NO_RESPONSE")
        self.assertEqual(failures["maker"]["code"], -64)
        # Taken as absent after two silent exchanges, not asked for the rest.
        self.assertTrue(failures["paper"]["not_tried"])
        self.assertLess(document["device"]["duration_seconds"], 15)
        self.assertIn("the device answered nothing", result.stderr)

    def test_direct_commands_the_device_lacks_fail_soon_as_no_answer(self):
        # Left to the library, a counter read waits 30 s and an information request 5 s.
        cases = [(["counter", "99"], "counter 99"), (["raw-info", "0x99"], "raw-info 153"),
                 (["reset", "auto-cuts", "front-slip-chars", "--dry-run"], "front-slip-chars"),
                 (["reset-counter", "99", "--yes"], "counter 99")]
        for args, part in cases:
            with self.subTest(args=args):
                started = time.monotonic()
                result = run(*args, "--json", "-d", "sim:receipt80")
                self.assertLess(time.monotonic() - started, 10)
                self.assertEqual(result.status, DEVICE_FAILED, result.stderr)
                failure = result.json()["failures"][-1]
                self.assertIn(part, failure["part"])
                self.assertEqual(failure["name"], "RC_ERR_NO_RESPONSE")

    def test_get_a_counter_the_device_lacks(self):
        line_feeds = profile("receipt58")["counters"]["line_feed"]  # and no cutter
        table = run("get", "line-feeds", "auto-cuts", "-d", "sim:receipt58")
        self.assertEqual(table.status, DEVICE_FAILED, table.stderr)
        self.assertRegex(table.stdout, r"\nline feeds +%d +%d\n" % (
            line_feeds["current"], line_feeds["cumulative"]))
        self.assertRegex(table.stdout, r"\nauto-cuts +\(the device does not have it\)\n")
        self.assertIn("auto-cuts: the device does not have this counter", table.stderr)
        document = run("get", "auto-cuts", "--json", "-d", "sim:receipt58").json()
        self.assertEqual([(f["part"], f.get("missing")) for f in document["failures"]],
                         [("auto-cuts", True)])
        self.assertEqual(document["counters"], [])

    def test_deadline_bounds_a_silent_device(self):
        for command, table in ((["counters"], r"Not read: its --timeout ran out \(-50 RC_ERR_PORT_IO"),
                               (["counter", "50"],
                                r"counter 50 \(current\): failed: .*\(-50 RC_ERR_PORT_IO\)")):
            with self.subTest(command=command):
                result = run(*command, "--timeout", "1.5", "-d", "sim:receipt80?silent=all")
                self.assertEqual(result.status, DEVICE_FAILED, result.stderr)
                self.assertIn("RC_ERR_PORT_IO", result.stderr)
                self.assertIn("its --timeout of 1.5 s ran out", result.stderr)
                self.assertRegex(result.stdout, table)

    def test_garbage_before_every_reply_keeps_the_output_whole(self):
        result = run("info", "--json", "-d", "sim:receipt80?garbage=40&seed=7")
        document = result.json()
        self.assertIn(result.status, (0, DEVICE_FAILED))
        self.assertEqual(document["exit_status"], result.status)
        for failure in document["failures"]:
            self.assertRegex(failure["name"], r"^RC_ERR_")


class WhatToCheck(unittest.TestCase):
    """Each failure says what happened and what to try, with the result code last."""

    def test_a_link_that_closes(self):
        for drop, skipped in ((1, 11), (4, 8)):
            with self.subTest(drop=drop), \
                    Simulator("receipt80", extra=["--drop", str(drop)]) as simulator:
                result = run("info", "-d", simulator.uri + "?name=till")
                self.assertEqual(result.status, DEVICE_FAILED, result.stderr)
                lines = [line for line in result.stdout.splitlines() if "not read" in line.lower()]
                self.assertEqual(len(lines), 1, result.stdout)
                self.assertEqual(len(lines[0].split(";")[0].split(", ")), skipped, lines[0])
                self.assertTrue(lines[0].endswith("; the link closed (-60 RC_ERR_PORT_OFFLINE)"))
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertRegex(result.stderr, r": the link closed at \w+; not read: .*\. Is "
                                 r"another program connected to the printer .*\? "
                                 r"\(-60 RC_ERR_PORT_OFFLINE\)\n$")

    def test_a_silent_serial_device_and_its_baud_rate(self):
        with Simulator("receipt80?silent=all", pty=True) as silent:
            result = run("raw-info", "0x41", "-d", silent.uri)
        self.assertEqual(result.status, DEVICE_FAILED, result.stderr)
        self.assertRegex(result.stderr, r"raw-info 65: the device answered nothing\. "
                         r"Is it on and connected\? Is the baud rate its own "
                         r"\(serial:PATH\?baud=N; .*\)\? \(-64 RC_ERR_NO_RESPONSE\)\n$")

    def test_a_command_left_unanswered_points_to_answer_wait(self):
        result = run("raw-info", "0x99", "-d", "sim:receipt80")
        self.assertEqual(result.status, DEVICE_FAILED, result.stderr)
        self.assertRegex(result.stderr, r"raw-info 153: the device did not answer\. The device "
                         r"does not seem to have it, or took longer than --answer-wait \(300 ms\)"
                         r": try --answer-wait 2000\. \(-64 RC_ERR_NO_RESPONSE\)\n$")

    def test_get_and_reset_word_a_missing_counter_alike(self):
        said = {}
        for command in (["get", "auto-cuts"], ["reset", "auto-cuts", "--dry-run"],
                        ["reset", "auto-cuts", "--yes"]):
            with self.subTest(command=command):
                result = run(*command, "-d", "sim:receipt58")
                self.assertEqual(result.status, DEVICE_FAILED, result.stderr)
                said[command[-1]] = result.stderr
                failures = run(*command, "--json", "-d", "sim:receipt58").json()["failures"]
                self.assertEqual([(f["part"], f.get("missing")) for f in failures],
                                 [("auto-cuts", True)])
        self.assertEqual(set(said.values()), {
            "prninfo: error: sim:receipt58: auto-cuts: the device does not have this counter "
            "(-64 RC_ERR_NO_RESPONSE)\n"})

    def test_socket_uris_as_cups_writes_them(self):
        with Simulator("receipt58") as simulator:
            port = simulator.uri.rsplit(":", 1)[1]
            for uri in ("socket://127.0.0.1:" + port, "socket://127.0.0.1:%s/" % port):
                with self.subTest(uri=uri):
                    result = run("get", "line-feeds", "--json", "-d", uri)
                    self.assertEqual(result.status, 0, result.stderr)
                    document = result.json()
                    self.assertEqual((document["device"]["uri"], document["device"]["transport"]),
                                     (uri, "tcp"))
                    self.assertEqual(document["counters"][0]["current"],
                                     profile("receipt58")["counters"]["line_feed"]["current"])
        refused = run("info", "-d", "socket://127.0.0.1:%d" % closed_port())
        self.assertEqual(refused.status, OPEN_FAILED)
        self.assertIn("raw port", refused.stderr)


class HostileTexts(unittest.TestCase):
    TEXT = "A\x1b[2J\"q\\b\nC\x07\u00e9\u202eR\u2028\x7f\u009b1m"

    @classmethod
    def setUpClass(cls):
        hostile = profile("receipt80")
        hostile["texts"]["maker"] = cls.TEXT
        cls.directory = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.directory.name, "hostile.json")
        with open(cls.path, "w") as file:
            json.dump(hostile, file)
        cls.simulator = Simulator(cls.path)
        # The name arrives through the URI: bytes that are no UTF-8 at all.
        cls.uri = cls.simulator.uri + "?name=N%FF%C3%28%1B%5B31m"

    @classmethod
    def tearDownClass(cls):
        cls.simulator.stop()
        cls.directory.cleanup()

    def test_json_escapes_and_replaces(self):
        result = run("info", "--json", "-d", self.uri)
        self.assertEqual(result.status, 0, result.stderr)
        identity = result.json()["identity"]
        self.assertEqual(identity["maker"], self.TEXT)
        self.assertEqual(identity["name"], "N\ufffd\ufffd(\x1b[31m")

    def test_table_shows_control_bytes_as_hex(self):
        result = run("info", "-d", self.uri)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertIn("Maker             A\\x1B[2J\"q\\\\b\\x0AC\\x07\u00e9\\u202ER\\u2028"
                      "\\x7F\\xC2\\x9B1m\n", result.stdout)
        self.assertIn("Printer name      N\\xFF\\xC3(\\x1B[31m\n", result.stdout)
        self.assertNotIn("\x1b", result.stdout)

    def test_no_format_lets_a_text_act_on_a_terminal(self):
        for args in (["info"], ["info", "--json"], ["info", "--json", "-d", self.uri],
                     ["info", "--format", "prometheus"]):
            with self.subTest(args=args):
                result = run(*args, "-d", self.uri)
                self.assertEqual(result.status, 0, result.stderr)
                # Line feeds are the format's own; every other one is escaped.
                self.assertIsNone(re.search("[\x00-\x09\x0b-\x1f\x7f-\x9f\u202a-\u202e"
                                            "\u2066-\u2069\u2028\u2029]", result.stdout))
        metrics = run("info", "--format", "prometheus", "-d", self.uri).stdout
        self.assertIn(',maker="A\\\\x1B[2J\\"q\\\\b\\nC\\\\x07\u00e9\\\\u202ER\\\\u2028'
                      '\\\\x7F\\\\xC2\\\\x9B1m"', metrics)
        self.assertIn('"maker": "A\\u001b[2J\\"q\\\\b\\nC\\u0007\u00e9\\u202eR\\u2028\\u007f'
                      '\\u009b1m"', run("info", "--json", "-d", self.uri).stdout)

    def test_ndjson_and_metrics_keep_their_lines(self):
        result = run("info", "--json", "-d", self.uri, "-d", self.uri)
        self.assertEqual(len(result.stdout.splitlines()), 2)
        metrics = run("info", "--format", "prometheus", "-d", self.uri)
        self.assertEqual(metrics.status, 0, metrics.stderr)
        for line in metrics.stdout.splitlines():
            self.assertRegex(line, r"^(# (HELP|TYPE) )?prninfo_")
        check = subprocess.run(["promtool", "check", "metrics"], input=metrics.stdout,
                               capture_output=True, text=True, timeout=30)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)


if __name__ == "__main__":
    unittest.main()
