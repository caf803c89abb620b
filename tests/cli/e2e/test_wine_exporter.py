# SPDX-License-Identifier: Apache-2.0
"""prninfo.exe exporter under Wine against the Linux simulator over 127.0.0.1: in the
foreground, and as a Windows service that Wine's service manager starts and stops."""
import gzip
import os
import re
import signal
import socket
import subprocess
import time
import unittest
import urllib.error
import urllib.request

from harness import Simulator, read_line

WINE = os.environ["PRNINFO_WINE"]
EXE = os.environ["PRNINFO_EXE"]


def get(url, method="GET", timeout=10):
    """(status, body) of one request."""
    request = urllib.request.Request(url, method=method)
    try:
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            return answer.status, answer.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()


def get_gzip(url, timeout=10):
    """(Content-Encoding, body as it came) of a GET that accepts gzip."""
    request = urllib.request.Request(url, headers={"Accept-Encoding": "gzip"})
    with urllib.request.urlopen(request, timeout=timeout) as answer:
        return answer.headers.get("Content-Encoding"), answer.read()


def until(check, seconds, what):
    """Polls check() until it returns something true, at most `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            result = check()
            if result:
                return result
        except OSError:
            pass
        time.sleep(0.2)
    raise AssertionError("not within %s s: %s" % (seconds, what))


def metric(text, name, device):
    match = re.search(r'^%s\{device="%s"[^}]*\} (\S+)$' % (name, re.escape(device)), text, re.M)
    return match and float(match.group(1))


def sc(*args):
    return subprocess.run([WINE, "sc", *args], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=60)


def free_port():
    # The service's readiness line goes nowhere a test can read: it gets a port found free.
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class ForegroundExporter(unittest.TestCase):
    def test_serves_what_it_polls_and_refuses_what_it_should(self):
        with Simulator("receipt80") as tcp:
            exporter = subprocess.Popen(
                [WINE, EXE, "exporter", "--listen", "127.0.0.1:0", "-d", tcp.uri,
                 "--poll-interval", "1"],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                line = read_line(exporter.stdout, 60)
                base = "http://127.0.0.1:%s" % re.fullmatch(
                    r"listening on 127\.0\.0\.1:(\d+)", line).group(1)
                metrics = until(lambda: (lambda t: metric(t, "prninfo_up", tcp.uri) == 1 and t)(
                    get(base + "/metrics")[1]), 30, "the device polled and up")
                self.assertEqual(metric(metrics, "prninfo_line_feeds_total", tcp.uri), 15320)
                self.assertIn('openssl="none"', metrics)
                check = subprocess.run(["promtool", "check", "metrics"], input=metrics,
                                       capture_output=True, text=True, timeout=30)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
                # Compressed for a client that accepts it, to the same exposition: the two
                # fetches match once no poll came between them.
                for _ in range(5):
                    encoding, packed = get_gzip(base + "/metrics")
                    self.assertEqual(encoding, "gzip")
                    unpacked = gzip.decompress(packed).decode()
                    if unpacked == get(base + "/metrics")[1]:
                        break
                else:
                    self.fail("the gzip answer never matched the plain one")
                self.assertLess(len(packed), len(unpacked) / 3)
                status, probe = get(base + "/probe?target=" + tcp.uri)
                self.assertEqual((status, re.search(r"^prninfo_up (\S+)$", probe, re.M)[1]),
                                 (200, "1"))
                for path, method, expected in (("/nowhere", "GET", 404),
                                               ("/metrics", "POST", 405),
                                               ("/probe?target=usb:RP-80", "GET", 403),
                                               ("/probe?target=serial:COM1", "GET", 403),
                                               ("/-/reload", "POST", 200),
                                               ("/", "GET", 200)):
                    with self.subTest(path=path, method=method):
                        self.assertEqual(get(base + path, method)[0], expected)
                # A head past its bound is refused by the gate before the server sees it.
                with socket.create_connection(("127.0.0.1", int(base.rsplit(":", 1)[1])),
                                              timeout=10) as client:
                    client.sendall(b"GET / HTTP/1.1\r\nX: " + b"a" * 20000 + b"\r\n\r\n")
                    self.assertIn(b" 431 ", client.recv(4096))
            finally:
                os.kill(exporter.pid, signal.SIGTERM)
                exporter.communicate(timeout=30)

    def test_what_the_windows_build_lacks_and_a_service_line_run_by_hand_are_refused(self):
        for args, says in ((["--web.config.file", EXE], "TLS and basic authentication are not"),
                           (["--service"], "--service is the command line of a Windows service")):
            with self.subTest(args=args):
                completed = subprocess.run([WINE, EXE, "exporter", "-d", "sim:", *args],
                                           stdin=subprocess.DEVNULL, capture_output=True,
                                           text=True, timeout=60)
                self.assertEqual(completed.returncode, 1, completed.stderr)
                self.assertIn(says, completed.stderr)


class ServiceExporter(unittest.TestCase):
    def test_the_service_manager_starts_it_and_its_stop_request_stops_it(self):
        name = "prninfo-test-%d" % os.getpid()
        port = free_port()
        with Simulator("slip-micr") as tcp:
            exe = subprocess.run(["winepath", "-w", EXE], capture_output=True, text=True,
                                 timeout=60).stdout.strip()
            created = sc("create", name, "binpath=", "%s exporter --service --listen "
                         "127.0.0.1:%d -d %s --poll-interval 1" % (exe, port, tcp.uri))
            self.assertEqual(created.returncode, 0, created.stdout + created.stderr)
            try:
                started = sc("start", name)
                self.assertEqual(started.returncode, 0, started.stdout + started.stderr)
                base = "http://127.0.0.1:%d" % port
                until(lambda: get(base + "/-/ready", timeout=2)[0] == 200, 60, "ready")
                self.assertIn("RUNNING", sc("query", name).stdout)
                until(lambda: metric(get(base + "/metrics")[1], "prninfo_up", tcp.uri) == 1, 30,
                      "the device polled and up")
                stopped = sc("stop", name)
                self.assertEqual(stopped.returncode, 0, stopped.stdout + stopped.stderr)
                state = until(lambda: (lambda q: "STOPPED" in q and q)(sc("query", name).stdout),
                              60, "stopped")
                self.assertRegex(state, r"WIN32_EXIT_CODE\s*:\s*0\b")
                with self.assertRaises(OSError):
                    socket.create_connection(("127.0.0.1", port), timeout=2).close()
            finally:
                sc("stop", name)
                sc("delete", name)


if __name__ == "__main__":
    unittest.main()
