# SPDX-License-Identifier: Apache-2.0
"""prninfo.exe exporter under Wine against the Linux simulator over 127.0.0.1: in the
foreground, over TLS with client certificates and passwords, and as a Windows service that
Wine's service manager starts and stops."""
import ctypes
import ctypes.util
import gzip
import os
import re
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from harness import Simulator, read_line, support_file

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
                self.assertRegex(metrics, r'openssl="OpenSSL 3\.')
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

    def test_a_service_line_run_by_hand_is_refused(self):
        completed = subprocess.run([WINE, EXE, "exporter", "-d", "sim:", "--service"],
                                   stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                   timeout=60)
        self.assertEqual(completed.returncode, 1, completed.stderr)
        self.assertIn("--service is the command line of a Windows service", completed.stderr)




def bcrypt_hash(password):
    """A $2y$ hash of the password, made by this machine's libcrypt as the Linux tests do."""
    libcrypt = ctypes.CDLL(ctypes.util.find_library("crypt") or "libcrypt.so.1")
    libcrypt.crypt_gensalt.restype = libcrypt.crypt.restype = ctypes.c_char_p
    libcrypt.crypt_gensalt.argtypes = [ctypes.c_char_p, ctypes.c_ulong, ctypes.c_char_p,
                                       ctypes.c_int]
    libcrypt.crypt.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    setting = libcrypt.crypt_gensalt(b"$2y$", 10, None, 0)
    return libcrypt.crypt(password.encode(), setting).decode()


def curl(url, *options):
    """(HTTP status or 0 when none came, curl's exit status, body) of one request."""
    completed = subprocess.run(["curl", "-sS", "--max-time", "20", "-o", "-", "-w",
                                "\\n%{http_code}", *options, url], stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, timeout=60)
    body, _, status = completed.stdout.rpartition("\n")
    return int(status or 0), completed.returncode, body


class TlsExporter(unittest.TestCase):
    """The web configuration of the Linux exporter: TLS that asks for a client certificate from
    the CA it names, and a bcrypt-hashed password; named by its Windows path, its files by names
    relative to its own folder."""

    def test_only_a_trusted_client_with_the_right_password_reads(self):
        with tempfile.TemporaryDirectory() as folder:
            made = subprocess.run(["sh", str(support_file("make_test_certificates.sh")), folder],
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
            password = "till-%d-secret" % os.getpid()
            with open(os.path.join(folder, "web.yml"), "w", encoding="utf-8") as config:
                config.write("tls_server_config:\n"
                             "  cert_file: server.crt\n"
                             "  key_file: server.key\n"
                             "  client_auth_type: RequireAndVerifyClientCert\n"
                             "  client_ca_file: ca.crt\n"
                             "basic_auth_users:\n"
                             "  prometheus: %s\n" % bcrypt_hash(password))
            windows_path = subprocess.run(["winepath", "-w", os.path.join(folder, "web.yml")],
                                          capture_output=True, text=True,
                                          timeout=60).stdout.strip()
            exporter = subprocess.Popen(
                [WINE, EXE, "exporter", "--listen", "127.0.0.1:0", "-d", "sim:receipt80",
                 "--web.config.file", windows_path],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                cwd="/")
            try:
                try:
                    line = read_line(exporter.stdout, 60)
                except (RuntimeError, TimeoutError) as error:
                    exporter.kill()
                    self.fail("%s: %s" % (error, exporter.communicate(timeout=30)[1].decode()))
                port = re.fullmatch(r"listening on 127\.0\.0\.1:(\d+)", line).group(1)
                self.check_clients(folder, "127.0.0.1:" + port, password)
            finally:
                os.kill(exporter.pid, signal.SIGTERM)
                exporter.communicate(timeout=30)

    def check_clients(self, folder, address, password):
        def file(name):
            return os.path.join(folder, name)

        trusted = ("--cacert", file("ca.crt"), "--cert", file("client.crt"), "--key",
                   file("client.key"))
        url = "https://%s/metrics" % address

        def polled():
            # The device is polled in the background: its first reading comes in a moment.
            got = curl(url, *trusted, "-u", "prometheus:" + password)
            return (got[0] != 200 or metric(got[2], "prninfo_up", "sim:receipt80") == 1) and got

        status, _, body = until(polled, 30, "an answer over TLS")
        self.assertEqual(status, 200, body)
        self.assertEqual(metric(body, "prninfo_up", "sim:receipt80"), 1)
        self.assertRegex(body, r'openssl="OpenSSL 3\.')
        # TLS 1.2 as well as 1.3, out of the OpenSSL built for the Windows build.
        self.assertEqual(curl(url, *trusted, "--tls-max", "1.2", "-u", "prometheus:" + password)[0],
                         200)
        # The files are read again by their Windows paths, the new certificate set in place.
        self.assertEqual(curl("https://%s/-/reload" % address, *trusted, "-X", "POST", "-u",
                              "prometheus:" + password)[0], 200)
        self.assertEqual(curl(url, *trusted, "-u", "prometheus:" + password)[0], 200)
        for credentials in ("prometheus:" + password + "x", "prometheus:", "grafana:" + password,
                            None):
            with self.subTest(credentials=credentials):
                login = ("-u", credentials) if credentials is not None else ()
                status, _, body = curl(url, *trusted, *login)
                self.assertEqual(status, 401, body)
                self.assertNotIn("prninfo_up", body)
        # HTTP on the HTTPS port is told so in HTTP; nothing is served.
        status, _, body = curl("http://%s/metrics" % address, "-u", "prometheus:" + password)
        self.assertEqual(status, 400, body)
        self.assertIn("speaks HTTPS", body)
        for what, options in (("no client certificate", ("--cacert", file("ca.crt"))),
                              ("a certificate of another CA",
                               ("--cacert", file("ca.crt"), "--cert", file("stranger.crt"),
                                "--key", file("stranger.key")))):
            with self.subTest(what=what):
                status, exit_status, body = curl(url, *options, "-u", "prometheus:" + password)
                self.assertEqual(status, 0, body)
                self.assertNotEqual(exit_status, 0)
        # A client that does not trust the server's CA stops before it sends the password.
        self.assertEqual(curl(url, "--cert", file("client.crt"), "--key", file("client.key"))[:2],
                         (0, 60))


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
                self.check_event_log(port)
            finally:
                sc("stop", name)
                sc("delete", name)

    def check_event_log(self, port):
        """What the service logged went to the event log, each line with its type: Wine writes
        the event log on its eventlog channel, into the service manager's output."""
        if "trace+eventlog" not in os.environ.get("WINEDEBUG", ""):
            self.skipTest("Wine's eventlog channel is off (scripts/test.sh turns it on)")
        with open(os.environ["PRNINFO_WINE_LOG"], encoding="utf-8", errors="replace") as log:
            reported = [line for line in log if ":eventlog:ReportEvent" in line]
        listening = [line for line in reported if 'L"listening on 127.0.0.1:%d"' % port in line]
        self.assertEqual(len(listening), 1, reported)
        self.assertIn("trace:eventlog", listening[0])  # an information entry
        self.assertTrue(any("service stop" in line for line in reported), reported)
        self.assertFalse([line for line in reported if "err:eventlog" in line], reported)


if __name__ == "__main__":
    unittest.main()
