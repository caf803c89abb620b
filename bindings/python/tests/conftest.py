# SPDX-License-Identifier: Apache-2.0
"""Fixtures: the simulator's built-in profiles as data, and prninfo-sim on a TCP port of its own.

PRNINFO_LIBRARY_PATH names the directory of the two libraries under test; PRNINFO_SIM the
prninfo-sim executable (the TCP tests are skipped without it)."""

import json
import os
import pathlib
import select
import subprocess
import time

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[3]
PROFILES = ROOT / "simulator" / "profiles"

# The profile's counter keys by the names the tool and the binding use.
COUNTER_NAMES = json.loads((ROOT / "tests" / "support" / "counter_names.json").read_text(
    encoding="utf-8"))


def profile(name):
    with open(PROFILES / (name + ".json"), encoding="utf-8") as file:
        return json.load(file)


def profile_counters(name):
    """{binding name: (current, cumulative)} of a profile."""
    return {COUNTER_NAMES[key]: (value["current"], value["cumulative"])
            for key, value in profile(name)["counters"].items()}


def _read_line(stream, seconds):
    """One line from a pipe, waiting at most `seconds`; None if none came."""
    deadline = time.monotonic() + seconds
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return None
        byte = os.read(stream.fileno(), 1)
        if not byte:
            return None
        line += byte
    return line.decode("utf-8", "replace").strip()


@pytest.fixture
def simulator_tcp():
    """A prninfo-sim of profile receipt80 listening on 127.0.0.1; yields (host, port)."""
    executable = os.environ.get("PRNINFO_SIM")
    if not executable or not os.path.exists(executable):
        pytest.skip("PRNINFO_SIM does not name a prninfo-sim executable")
    process = subprocess.Popen([executable, "--profile", "receipt80", "--listen", "127.0.0.1:0"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    try:
        line = _read_line(process.stdout, 10)
        assert line is not None and line.startswith("listening on 127.0.0.1:"), line
        yield "127.0.0.1", int(line.rsplit(":", 1)[1])
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=10)
        process.stdout.close()
