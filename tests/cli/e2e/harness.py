# SPDX-License-Identifier: Apache-2.0
"""Runs the real prninfo executable against real prninfo-sim processes on 127.0.0.1 and ptys."""
import json
import os
import pathlib
import re
import select
import signal
import subprocess
import time

PRNINFO = os.environ["PRNINFO"]
SIM = os.environ["PRNINFO_SIM"]
PROFILES = os.environ["PRNINFO_PROFILES"]


def support_file(name):
    """A file of tests/support, found from wherever this harness lies in the tree."""
    for folder in pathlib.Path(__file__).resolve().parents:
        path = folder / "tests" / "support" / name
        if path.is_file():
            return path
    raise FileNotFoundError("tests/support/" + name)


# What each profile calls a counter, as the tool names it.
COUNTER_NAMES = json.loads(support_file("counter_names.json").read_text(encoding="utf-8"))
# Both names read counter 60: a device with either answers both.
SAME_COUNTER = {"micr-reads": "asf", "asf": "micr-reads"}


def read_line(stream, timeout):
    """One line from a pipe, waiting at most `timeout` seconds."""
    fd = stream.fileno()
    os.set_blocking(fd, False)
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError("no readiness line within %s s (got %r)" % (timeout, line))
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 1)
            if not chunk:
                raise RuntimeError("the process ended before its readiness line: %r" % line)
            line += chunk
    return line.decode().strip()


class Simulator:
    """prninfo-sim on 127.0.0.1:0 (tcp) or on a pseudo-terminal, stopped by its pid."""

    def __init__(self, profile="receipt80", pty=False, extra=()):
        where = ["--pty"] if pty else ["--listen", "127.0.0.1:0"]
        self.process = subprocess.Popen(
            [SIM, "--profile", profile, *where, *extra],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            line = read_line(self.process.stdout, 10)
            if pty:
                match = re.fullmatch(r"pty (/dev/\S+)", line)
                self.uri = "serial:" + match.group(1)
            else:
                match = re.fullmatch(r"listening on 127\.0\.0\.1:(\d+)", line)
                self.uri = "tcp://127.0.0.1:" + match.group(1)
        except Exception:
            self.stop()
            raise

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout=10)
        self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class Result:
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout.decode("utf-8")  # must always be valid UTF-8
        self.stderr = completed.stderr.decode("utf-8", "replace")

    def json(self):
        return json.loads(self.stdout)

    def ndjson(self):
        return [json.loads(line) for line in self.stdout.splitlines()]


def run(*args, stdin=None, timeout=60, env=None):
    environment = {k: v for k, v in os.environ.items() if k != "PRNINFO_DEVICE"}
    environment.update(env or {})
    completed = subprocess.run(
        [PRNINFO, *args], input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        stdin=None if stdin is not None else subprocess.DEVNULL, timeout=timeout, env=environment)
    return Result(completed)


def profile(name):
    with open(os.path.join(PROFILES, name + ".json")) as file:
        return json.load(file)


def expected_counters(prof):
    """{cli name: (current, cumulative)} of what a device of this profile has."""
    counters = {}
    for name, value in prof.get("counters", {}).items():
        pair = (value["current"], value["cumulative"])
        counters[COUNTER_NAMES[name]] = pair
        if COUNTER_NAMES[name] in SAME_COUNTER:
            counters[SAME_COUNTER[COUNTER_NAMES[name]]] = pair
    return counters


def counters_of(document):
    return {c["name"]: (c["current"], c["cumulative"]) for c in document["counters"]}
