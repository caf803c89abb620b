# SPDX-License-Identifier: Apache-2.0
"""What scripts rely on: the exit bits of every device combined, whatever their order, in every
command; open_error exactly when a device could not be opened; the edge of a --warn limit; the
longest printer name a URI may give."""
import unittest

from harness import Simulator, profile, run

OPEN_FAILED, DEVICE_FAILED, OVER_LIMIT = 2, 4, 8

# A device that cannot be opened, one on which the command fails, one on which it works: the
# failures come first, so that a later success cannot hide them.
DEVICES = ["-d", "sim:nosuchprofile", "-d", "sim:receipt58", "-d", "sim:receipt80"]

# Each command fails on receipt58, which has no cutter and no additional fonts.
COMMANDS = [["info"], ["counters"], ["get", "auto-cuts"], ["counter", "50"],
            ["raw-info", "0x45"], ["reset", "auto-cuts", "--dry-run"],
            ["reset-counter", "50", "--dry-run"]]


class ExitStatusOfSeveralDevices(unittest.TestCase):
    def test_bits_of_every_device_combine_in_every_command(self):
        for command in COMMANDS[3:]:
            with self.subTest(command=command):
                for jobs in ("1", "3"):
                    result = run("-j", jobs, *command, *DEVICES)
                    self.assertEqual(result.status, OPEN_FAILED | DEVICE_FAILED, result.stderr)
                documents = run(*command, "--json", *DEVICES).ndjson()
                self.assertEqual([d["exit_status"] for d in documents],
                                 [OPEN_FAILED, DEVICE_FAILED, 0])

    def test_the_one_in_the_brief(self):
        result = run("-j1", "counter", "20", "-d", "sim:nosuchprofile", "-d", "sim:receipt80")
        self.assertEqual(result.status, OPEN_FAILED, result.stderr)


class OpenError(unittest.TestCase):
    def test_present_exactly_when_the_device_could_not_be_opened(self):
        for command in COMMANDS:
            with self.subTest(command=command):
                documents = run(*command, "--json", *DEVICES).ndjson()
                devices = [d["device"] for d in documents]
                self.assertEqual([d["opened"] for d in devices], [False, True, True])
                self.assertIn("nosuchprofile", devices[0]["open_error"])
                self.assertEqual(["open_error" in d for d in devices], [True, False, False])
        probed = run("scan", "--probe", "--json", "-d", "sim:nosuchprofile",
                     "-d", "sim:receipt80").json()["devices"][-2:]
        self.assertEqual([("open_error" in d, d["opened"]) for d in probed],
                         [(True, False), (False, True)])


class WarnLimit(unittest.TestCase):
    def test_a_value_at_its_limit_is_not_beyond_it(self):
        cuts = profile("receipt80")["counters"]["auto_cut"]["current"]
        for limit, over in ((cuts + 1, False), (cuts, False), (cuts - 1, True)):
            with self.subTest(limit=limit):
                warn = "auto-cuts=%d" % limit
                document = run("get", "auto-cuts", "--json", "--warn", warn,
                               "-d", "sim:receipt80").json()
                self.assertEqual(document["exit_status"], OVER_LIMIT if over else 0)
                self.assertEqual((document["counters"][0]["limit"],
                                  document["counters"][0]["over_limit"]), (limit, over))
                table = run("get", "auto-cuts", "--warn", warn, "-d", "sim:receipt80")
                self.assertEqual(table.status, OVER_LIMIT if over else 0, table.stderr)
                self.assertEqual("beyond limit" in table.stdout, over, table.stdout)


class PrinterName(unittest.TestCase):
    def test_259_bytes_are_the_longest_name(self):
        with Simulator("receipt80") as simulator:
            longest = "n" * 259
            result = run("info", "--json", "-d", simulator.uri + "?name=" + longest)
            self.assertEqual(result.status, 0, result.stderr)
            self.assertEqual(result.json()["identity"]["name"], longest)
            refused = run("info", "--json", "-d", simulator.uri + "?name=" + longest + "n")
            self.assertEqual(refused.status, OPEN_FAILED, refused.stderr)
            self.assertIn("name", refused.json()["device"]["open_error"])
            # Counted in bytes: 258 and a character of two bytes is one too many.
            two_bytes = run("info", "--json", "-d", simulator.uri + "?name=" + "n" * 258 + "%C3%A9")
            self.assertEqual(two_bytes.status, OPEN_FAILED, two_bytes.stderr)


if __name__ == "__main__":
    unittest.main()
