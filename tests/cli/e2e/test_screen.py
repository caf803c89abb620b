# SPDX-License-Identifier: Apache-2.0
"""What a person sees on terminals of different widths: progress bars that fit on one line and
leave nothing behind, one device or several, and help wrapped between words."""
import os
import re
import unittest

from harness import run
from terminal import Screen, run_on_terminal

TWO = ["-d", "sim:receipt80", "-d", "sim:slip-micr?answer=20"]


def bar_lines(seen):
    """Every progress bar line the tool drew, as it drew it."""
    pieces = re.split(r"\x1b\[\d*[AJK]|\r|\n", seen)
    return [piece for piece in pieces if re.search(r"\] +\d+%$", piece)]


def shown(text, columns):
    """What a terminal of that width shows of the data alone."""
    return Screen(columns).feed(text.replace("\n", "\r\n")).text()


class ProgressBars(unittest.TestCase):
    def test_bars_take_one_line_each_and_leave_only_the_data(self):
        cases = [(60, ["counters", *TWO]), (100, ["counters", *TWO]),
                 (60, ["counters", "-d", "sim:receipt80"]), (60, ["counter", "50", *TWO]),
                 (36, ["counter", "50", *TWO])]
        for columns, args in cases:
            with self.subTest(columns=columns, args=args):
                status, seen = run_on_terminal(args, columns=columns)
                self.assertEqual(status, 0, seen)
                bars = bar_lines(seen)
                self.assertTrue(bars, seen)
                self.assertLessEqual(max(len(line) for line in bars), columns - 1, bars)
                screen = Screen(columns).feed(seen)
                self.assertEqual(screen.wraps, 0, seen)
                # At the end the terminal shows the data and nothing else: what a pipe gets.
                self.assertEqual(screen.text(), shown(run(*args).stdout, columns))

    def test_a_probe_shows_its_progress_and_each_answer_as_it_comes(self):
        master, slave = os.openpty()  # a serial port where nothing answers
        try:
            args = ["scan", "--probe", "--timeout", "8", "-d", "serial:" + os.ttyname(slave),
                    "-d", "sim:receipt80"]
            status, seen = run_on_terminal(args, columns=60)
            piped = run(*args)
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual(status, 0, seen)
        self.assertTrue(bar_lines(seen), seen)
        screen = Screen(60).feed(seen)
        self.assertEqual(screen.text(), shown(piped.stdout, 60))

    def test_bars_use_the_width_there_is(self):
        _, wide = run_on_terminal(["counters", *TWO], columns=100)
        self.assertIn("sim:receipt80           [", "\n".join(bar_lines(wide)))
        self.assertTrue(all(re.search(r"\[[#-]{30}\]", line) for line in bar_lines(wide)))
        # Too narrow for the whole label beside a bar: the label is cut, the bar stays.
        _, narrow = run_on_terminal(["counters", *TWO], columns=40)
        labels = {line.split(" [")[0].rstrip() for line in bar_lines(narrow)}
        self.assertEqual(labels, {"sim:receipt80", "sim:slip-micr?answ..."})


class Help(unittest.TestCase):
    def test_wrapped_between_words_at_the_terminals_width(self):
        for columns in (60, 100):
            for args in (["--help"], ["counters", "--help"], ["reset", "--help"],
                         ["exporter", "--help"]):
                with self.subTest(columns=columns, args=args):
                    status, seen = run_on_terminal(args, columns=columns)
                    self.assertEqual(status, 0, seen)
                    lines = seen.replace("\r\n", "\n").split("\n")
                    self.assertLessEqual(max(len(line) for line in lines), columns - 1, seen)
                    # The same words as the help laid out for 80 columns off a terminal.
                    self.assertEqual(seen.split(), run(*args).stdout.split())


if __name__ == "__main__":
    unittest.main()
