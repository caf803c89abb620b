# SPDX-License-Identifier: Apache-2.0
"""prninfo.exe under Wine against the Linux simulator over 127.0.0.1: the same documents as the
Linux tool's."""
import json
import os
import re
import subprocess
import tempfile
import unittest

from harness import PRNINFO, Simulator

WINE = os.environ["PRNINFO_WINE"]
EXE = os.environ["PRNINFO_EXE"]


def documents(command, *args):
    completed = subprocess.run([*command, *args], stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=120)
    lines = completed.stdout.decode("utf-8").splitlines()
    result = []
    for line in lines:
        document = json.loads(line)
        document.pop("argv")  # the program's own path differs
        document["device"].pop("duration_seconds")
        result.append(document)
    return completed.returncode, result


class WindowsTool(unittest.TestCase):
    def test_info_and_counters_equal_the_linux_tool(self):
        with Simulator("slip-micr") as tcp, Simulator("check-scanner") as scanner:
            # Two devices, so each tool writes one document a line.
            devices = ["-d", tcp.uri, "-d", scanner.uri]
            for subcommand in ("info", "counters"):
                with self.subTest(subcommand=subcommand):
                    linux = documents([PRNINFO], subcommand, "--json", *devices)
                    windows = documents([WINE, EXE], subcommand, "--json", *devices)
                    self.assertEqual(linux[0], 0)
                    self.assertEqual(windows, linux)

    def test_in_process_simulator_and_refusals(self):
        for args in (["info", "--json", "-d", "sim:receipt58", "-d", "sim:check-scanner"],
                     ["get", "line-feeds", "--json", "-d", "tcp://127.0.0.1:1", "-d", "sim:"]):
            with self.subTest(args=args):
                linux = documents([PRNINFO], *args)
                windows = documents([WINE, EXE], *args)
                if args[0] == "get":
                    # The reason of a refused connection is the system's own text.
                    for document in linux[1] + windows[1]:
                        document["device"].pop("open_error", None)
                        for message in document["messages"]:
                            message["string"] = message["string"].split(": cannot open")[0]
                self.assertEqual(windows, linux)

    def test_output_file_is_replaced_whole_with_what_the_linux_tool_prints(self):
        def comparable(text):
            return re.sub(r"(prninfo_scrape_duration_seconds\{[^}]*\}) \S+", r"\1 T", text)

        with Simulator("receipt80") as tcp, tempfile.TemporaryDirectory() as directory:
            target = os.path.join(directory, "prninfo.prom")
            with open(target, "w") as old:
                old.write("old\n" * 1000)
            args = ["get", "line-feeds", "auto-cuts", "--format", "prometheus", "-d", tcp.uri]
            linux = subprocess.run([PRNINFO, *args], stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True, timeout=120)
            windows = subprocess.run([WINE, EXE, *args, "-o", target, "-d", "sim:slip-micr"],
                                     stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                     timeout=120)
            self.assertEqual((windows.returncode, windows.stdout), (0, ""), windows.stderr)
            with open(target) as written:
                metrics = written.read()
            self.assertEqual(os.listdir(directory), ["prninfo.prom"])
        # The Linux tool's lines for the one device, in the file among the second's.
        for line in comparable(linux.stdout).splitlines():
            self.assertIn(line + "\n", comparable(metrics))
        self.assertIn('prninfo_up{device="sim:slip-micr"} 1\n', metrics)


if __name__ == "__main__":
    unittest.main()
