# SPDX-License-Identifier: Apache-2.0
"""--output FILE as a textfile collector is fed: the data of every format put in place whole,
nothing left beside it, and a path that cannot be written refused before any device is asked."""
import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from harness import PRNINFO, Simulator, run

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "..", "examples")

COMMAND_LINE, OPEN_FAILED = 1, 2


def comparable(text):
    """The output without what differs from run to run: each device's time, the command line."""
    text = re.sub(r"(prninfo_scrape_duration_seconds\{[^}]*\}) \S+", r"\1 T", text)
    text = re.sub(r'"duration_seconds":\s*[0-9.e+-]+', '"duration_seconds":T', text)
    return re.sub(r'"argv":\s*\[[^\]]*\]', '"argv":A', text)


def content(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


class OutputFile(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.target = os.path.join(self.directory.name, "prninfo.prom")

    def test_every_format_puts_what_stdout_shows_in_the_file(self):
        with Simulator("receipt80") as tcp:
            devices = ["-d", tcp.uri, "-d", "sim:slip-micr"]
            # Counters the devices have: one they lack would cost its answer wait.
            for args in (["get", "line-feeds", "auto-cuts", "--format", "prometheus"],
                         ["info", "--json"], ["get", "line-feeds"], ["counter", "50"],
                         ["scan", "--json"]):
                with self.subTest(args=args):
                    with open(self.target, "w") as old:
                        old.write("old content that is longer than some of the new\n" * 100)
                    shown = run(*args, *devices)
                    written = run(*args, *devices, "--output", self.target)
                    self.assertEqual(written.status, shown.status, written.stderr)
                    self.assertEqual(written.stdout, "")
                    self.assertEqual(comparable(content(self.target)), comparable(shown.stdout))
                    self.assertEqual(os.listdir(self.directory.name), ["prninfo.prom"])
                    if "prometheus" in args:
                        check = subprocess.run(["promtool", "check", "metrics"],
                                               input=content(self.target), capture_output=True,
                                               text=True, timeout=30)
                        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def test_a_device_that_fails_is_written_as_down(self):
        result = run("get", "line-feeds", "--format", "prometheus", "-d", "sim:receipt80",
                     "-d", "serial:/dev/prninfo-no-such-port", "-o", self.target)
        self.assertEqual(result.status, OPEN_FAILED, result.stderr)
        self.assertIn('prninfo_up{device="serial:/dev/prninfo-no-such-port"} 0\n',
                      content(self.target))
        self.assertIn('prninfo_up{device="sim:receipt80"} 1\n', content(self.target))

    def test_what_cannot_be_written_is_refused_and_the_old_file_stays(self):
        with open(self.target, "w") as old:
            old.write("old\n")
        sub = os.path.join(self.directory.name, "sub")
        os.mkdir(sub)
        missing = os.path.join(self.directory.name, "missing", "x.prom")
        for path, reason in ((missing, "cannot create a file in its directory"),
                             (sub, "is a directory"), (sub + "/", "names a directory"),
                             ("/dev/null", "not a regular file")):
            with self.subTest(path=path):
                # A silent device would keep a late check waiting out --timeout.
                result = run("counters", "--json", "-d", "sim:receipt80?silent=all",
                             "-o", path, timeout=20)
                self.assertEqual(result.status, COMMAND_LINE, result.stderr)
                self.assertIn("prninfo: --output '%s': %s" % (path, reason), result.stderr)
                # The command line's error document still reaches stdout.
                self.assertEqual(json.loads(result.stdout)["exit_status"], COMMAND_LINE)
        exporter = run("exporter", "-d", "sim:", "-o", self.target, timeout=20)
        self.assertEqual(exporter.status, COMMAND_LINE, exporter.stderr)
        self.assertIn("--output: the exporter serves its readings over HTTP", exporter.stderr)
        bad = run("counters", "--format", "bogus", "-d", "sim:", "-o", self.target)
        self.assertEqual(bad.status, COMMAND_LINE)
        self.assertEqual(content(self.target), "old\n")
        self.assertEqual(sorted(os.listdir(self.directory.name)), ["prninfo.prom", "sub"])
        self.assertEqual(os.listdir(sub), [])


class Examples(unittest.TestCase):
    """The systemd service and the Windows task run a command line the tool takes."""

    def run_example(self, words):
        with tempfile.TemporaryDirectory() as directory:
            target = os.path.join(directory, "prninfo.prom")
            words = list(words)
            words[words.index("-d") + 1] = "sim:receipt80"
            words[words.index("--output") + 1] = target
            completed = subprocess.run([PRNINFO, *words[1:]], capture_output=True, text=True,
                                       stdin=subprocess.DEVNULL, timeout=60)
            self.assertEqual(completed.returncode, 0, completed.stderr)
            with open(target) as file:
                self.assertIn('prninfo_up{device="sim:receipt80"} 1\n', file.read())

    def test_the_systemd_service(self):
        with open(os.path.join(EXAMPLES, "prninfo-textfile.service")) as file:
            unit = file.read().replace("\\\n", " ")
        exec_start = re.search(r"^ExecStart=(.*)$", unit, re.M).group(1)
        self.run_example(shlex.split(exec_start))
        analyze = shutil.which("systemd-analyze")
        if analyze:
            with tempfile.TemporaryDirectory() as directory:
                for name in ("prninfo-textfile.service", "prninfo-textfile.timer"):
                    with open(os.path.join(EXAMPLES, name)) as source:
                        text = source.read().replace("/usr/bin/prninfo", PRNINFO)
                    with open(os.path.join(directory, name), "w") as copy:
                        copy.write(text)
                check = subprocess.run(
                    [analyze, "verify", "--man=no", "prninfo-textfile.service",
                     "prninfo-textfile.timer"], cwd=directory, capture_output=True, text=True,
                    timeout=60)
            self.assertEqual((check.returncode, check.stderr), (0, ""))

    def test_the_windows_task(self):
        namespace = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
        task = ElementTree.parse(os.path.join(EXAMPLES, "prninfo-textfile-task.xml"))
        command = task.find("t:Actions/t:Exec/t:Command", namespace).text
        arguments = task.find("t:Actions/t:Exec/t:Arguments", namespace).text
        self.assertTrue(command.endswith("\\prninfo.exe"))
        # Backslashes stay: the Windows runtime splits only at spaces outside quotes.
        self.run_example(["prninfo.exe", *shlex.split(arguments.replace("\\", "/"))])


if __name__ == "__main__":
    unittest.main()
