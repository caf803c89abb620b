# SPDX-License-Identifier: Apache-2.0
"""Progress bars go to stderr only when it is a terminal; stdout carries nothing but data."""
import json
import os
import subprocess
import tempfile
import unittest

from harness import PRNINFO, run
from terminal import run_on_terminal

DEVICES = ["-d", "sim:receipt80", "-d", "sim:slip-micr?answer=20"]


class Progress(unittest.TestCase):
    def test_shown_on_a_terminal_with_data_apart(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "stdout")
            status, screen = run_on_terminal(["counters", "--json", *DEVICES], stdout_path=path)
            with open(path) as file:
                data = file.read()
        self.assertEqual(status, 0, screen)
        self.assertRegex(screen, r"sim:receipt80 +\[#*-*\] +\d+%")
        self.assertRegex(screen, r"sim:slip-micr\?answer=20 +\[#+-*\] +\d+%")
        self.assertIn("\x1b[", screen)  # redrawn in place
        self.assertEqual(len([json.loads(line) for line in data.splitlines()]), 2)
        self.assertNotIn("\x1b", data)

    def test_direct_commands_draw_them_too(self):
        status, screen = run_on_terminal(["counter", "50", *DEVICES])
        self.assertEqual(status, 0, screen)
        self.assertRegex(screen, r"sim:slip-micr\?answer=20 +\[#+-*\] +\d+%")
        self.assertIn("=== sim:slip-micr?answer=20\r\ncounter 50 (current): ", screen)

    def test_absent_when_stderr_is_a_pipe_or_asked_away(self):
        result = run("counters", "--json", *DEVICES)
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stderr, "")
        for flag in ("--no-progress", "-q"):
            with self.subTest(flag=flag):
                status, screen = run_on_terminal(["info", flag, "-d", "sim:receipt58"])
                self.assertEqual(status, 0, screen)
                self.assertNotIn("[#", screen)
                self.assertNotIn("\x1b[", screen)


if __name__ == "__main__":
    unittest.main()
