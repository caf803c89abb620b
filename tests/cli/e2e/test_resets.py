# SPDX-License-Identifier: Apache-2.0
"""Resets are destructive: shown first, asked on a terminal, refused elsewhere without --yes,
only shown with --dry-run, and read back afterwards."""
import os
import re
import tempfile
import unittest

from harness import Simulator, profile, run
from terminal import run_on_terminal

NOT_CONFIRMED = 16


class Resets(unittest.TestCase):
    def setUp(self):
        # A device of its own for each test: resets change it for the rest of its life.
        self.simulator = Simulator("receipt80")
        self.counters = profile("receipt80")["counters"]

    def tearDown(self):
        self.simulator.stop()

    def values(self, name):
        result = run("get", name, "--json", "-d", self.simulator.uri)
        self.assertEqual(result.status, 0, result.stderr)
        counter = result.json()["counters"][0]
        return counter["current"], counter["cumulative"]

    def original(self, key):
        return self.counters[key]["current"], self.counters[key]["cumulative"]

    def test_refused_off_a_terminal_without_yes(self):
        result = run("reset", "line-feeds", "-d", self.simulator.uri)
        self.assertEqual(result.status, NOT_CONFIRMED, result.stderr)
        self.assertIn("not on a terminal, and no --yes", result.stderr)
        self.assertEqual(self.values("line-feeds"), self.original("line_feed"))

    def test_dry_run_shows_and_changes_nothing(self):
        result = run("reset", "-d", self.simulator.uri, "line-feeds", "auto-cuts", "--dry-run",
                     "--json")
        self.assertEqual(result.status, 0, result.stderr)
        resets = result.json()["resets"]
        self.assertEqual([(r["name"], r["dry_run"], r["reset"]) for r in resets],
                         [("line-feeds", True, False), ("auto-cuts", True, False)])
        self.assertEqual(resets[0]["before"]["current"], self.original("line_feed")[0])
        self.assertEqual(self.values("line-feeds"), self.original("line_feed"))
        self.assertEqual(self.values("auto-cuts"), self.original("auto_cut"))

    def test_reset_zeroes_the_current_value_and_keeps_the_cumulative_one(self):
        current, cumulative = self.original("line_feed")
        result = run("reset", "line-feeds", "--yes", "-d", self.simulator.uri)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertIn("line-feeds: current %d -> 0, cumulative %d -> %d" % (
            current, cumulative, cumulative), result.stdout)
        self.assertEqual(self.values("line-feeds"), (0, cumulative))
        self.assertEqual(self.values("auto-cuts"), self.original("auto_cut"))

    def test_reset_counter_by_number_reads_back(self):
        current, cumulative = self.original("auto_cut")
        result = run("reset-counter", "50", "--yes", "--json", "-d", self.simulator.uri)
        self.assertEqual(result.status, 0, result.stderr)
        entry = result.json()["resets"][0]
        self.assertEqual(entry["before"], {"current": current, "cumulative": cumulative})
        self.assertEqual(entry["after"], {"current": 0, "cumulative": cumulative})

    def test_terminal_asks_after_showing_the_value(self):
        current, cumulative = self.original("head_energization")
        status, screen = run_on_terminal(["reset", "head-energization", "-d",
                                          self.simulator.uri], answer="n")
        self.assertEqual(status, NOT_CONFIRMED, screen)
        self.assertIn("Reset head-energization of %s (current %d, cumulative %d)? [y/N]" % (
            self.simulator.uri, current, cumulative), screen)
        self.assertEqual(self.values("head-energization"), (current, cumulative))

        # Longer to answer than the device's --timeout: the time is the person's, not the device's.
        status, screen = run_on_terminal(["reset", "head-energization", "--timeout", "1", "-d",
                                          self.simulator.uri], answer="y", think=1.5)
        self.assertEqual(status, 0, screen)
        self.assertIn("current %d -> 0" % current, screen)
        self.assertEqual(self.values("head-energization"), (0, cumulative))


if __name__ == "__main__":
    unittest.main()
