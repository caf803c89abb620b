"""The command line as a user meets it: several devices at once, bad input with its message and
exit status, hostile printer texts, no device at all."""
import json
import os
import re
import socket
import subprocess
import tempfile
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


class Help(unittest.TestCase):
    SUBCOMMANDS = ["info", "counters", "get", "reset", "counter", "reset-counter", "raw-info",
                   "scan"]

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
             r"only info, counters and get give metrics"),
            (["info", "-d", "ftp://printer"], OPEN_FAILED, r"unknown scheme \"ftp\""),
            (["info", "-d", "tcp://127.0.0.1:99999"], OPEN_FAILED, r"port"),
            (["info", "-d", "sim:no-such-profile"], OPEN_FAILED, r"no-such-profile"),
            (["info", "-d", "tcp://127.0.0.1:%d" % closed_port()], OPEN_FAILED,
             r"Connection refused"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.status, status, result.stderr)
                self.assertRegex(result.stderr, message)
                self.assertEqual(result.stdout, "")  # said once, on stderr
                self.assertNotIn("\x1b", result.stdout + result.stderr)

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
        self.assertRegex(table.stdout, r"\nMaker +failed: RC_ERR_NO_RESPONSE \(-64\)")
        self.assertRegex(table.stdout,
                         r"\nPaper width +\(not read: the device had stopped answering\)\n")
        skipped = [line for line in table.stderr.splitlines() if "not read" in line]
        self.assertEqual(len(skipped), 1, table.stderr)
        self.assertRegex(skipped[0], r"stopped answering .*: firmware, .*paper")
        self.assertEqual(result.status, DEVICE_FAILED, result.stderr)
        document = result.json()
        self.assertFalse(document["device"]["answered"])
        failures = {f["part"]: f for f in document["failures"]}
        self.assertEqual(failures["maker"]["name"], "RC_ERR_NO_RESPONSE")
        self.assertEqual(failures["maker"]["code"], -64)
        # Taken as absent after two silent exchanges, not asked for the rest.
        self.assertTrue(failures["paper"]["not_tried"])
        self.assertLess(document["device"]["duration_seconds"], 15)
        self.assertIn("the device did not answer", result.stderr)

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
        for command, table in ((["counters"], r"\(not read, the device had stopped answering"),
                               (["counter", "50"], r"counter 50 \(current\): failed: RC_ERR_PORT_IO")):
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
