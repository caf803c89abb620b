#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Slow devices through the tools: for prninfo-sim answering in 250 ms, 400 ms and 1 s, with up
to 1 s of jitter and busy 300 ms after each command, over TCP and over its pty, whether info,
counters and the exporter report the device's own values, and their time against the device's
own (its answer times over the commands sent; no wire time: no baud is simulated). The profile
answers every command (tests/exporter/data/every-counter.json), so nothing waits on silence.

Usage: python3 scripts/slow_devices.py BUILD_DIR     prints a Markdown table; about 40 s."""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
SIM = os.path.join(BUILD, "simulator", "prninfo-sim")
PRNINFO = os.path.join(BUILD, "cli", "prninfo")
PROFILE = os.path.join(ROOT, "tests", "exporter", "data", "every-counter.json")
SEED = 11
# name, faults, fixed answer (s) or None, jitter (s) or None
MODES = [("250 ms", ["--answer", "250"], 0.25, None),
         ("400 ms", ["--answer", "400"], 0.4, None),
         ("1 s", ["--answer", "1000"], 1.0, None),
         ("jitter 0-1 s", ["--answer", "0", "--jitter", "1000", "--seed", str(SEED)], 0.0, 1.0),
         ("busy 300 ms", ["--answer", "0", "--busy", "300"], None, None)]
EXPORTER_COMMANDS = 36  # identity (12) and every counter, current and cumulative (24)


def mt19937(seed):
    """The simulator's generator (std::mt19937), 32-bit outputs."""
    state = [seed & 0xFFFFFFFF]
    for i in range(1, 624):
        state.append((1812433253 * (state[-1] ^ (state[-1] >> 30)) + i) & 0xFFFFFFFF)
    index = 624
    while True:
        if index >= 624:
            for i in range(624):
                y = (state[i] & 0x80000000) | (state[(i + 1) % 624] & 0x7FFFFFFF)
                state[i] = state[(i + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            index = 0
        y = state[index]
        index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        yield y ^ (y >> 18)


def jitter_seconds(count, jitter):
    """What the simulator draws for its first `count` replies: up to `jitter` more each."""
    generator = mt19937(SEED)
    span = int(jitter * 1e6) + 1
    return sum(next(generator) % span for _ in range(count)) / 1e6


def start(faults, pty):
    where = ["--pty"] if pty else ["--listen", "127.0.0.1:0"]
    sim = subprocess.Popen([SIM, "--profile", PROFILE, *where, *faults], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    line = sim.stdout.readline().decode().split()
    return sim, "serial:" + line[1] if pty else "tcp://" + line[-1]


def stop(process):
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=10)


def answers(trace):
    """Each command's time from its write to the first byte the port handed over."""
    events = [json.loads(line) for line in open(trace, encoding="utf-8")]
    times, written = [], None
    for event in events:
        end = event["t"] + event.get("ms", 0) / 1000
        if event["call"] == "Write":
            written = end
        elif event["call"] == "Read" and event.get("count") and written is not None:
            times.append(end - written)
            written = None
    return sum(1 for e in events if e["call"] == "Write"), times


def own_time(mode, replies, measured):
    _, _, fixed, jitter = mode
    if fixed is None:
        return sum(measured)  # busy: as long as each command waited
    return replies * fixed + (jitter_seconds(replies, jitter) if jitter else 0)


def plain(document):
    return {k: v for k, v in document.items()
            if k not in ("argv", "device", "messages", "exit_status")}


def metrics(text):
    values = {}
    for line in text.splitlines():
        match = re.match(r'^(prninfo_\w+)\{device="[^"]*"(.*)\} (\S+)$', line)
        if match and not re.search(r"timestamp|duration|_up$", match.group(1)):
            values[match.group(1) + re.sub(r',transport="[^"]*"', "", match.group(2))] = \
                match.group(3)
    return values


def exporter(faults, pty):
    """Every scrape up to the first after a complete poll, and that poll's time."""
    sim, uri = start(faults, pty)
    server = subprocess.Popen([PRNINFO, "exporter", "--listen", "127.0.0.1:0", "--timeout", "200",
                               "--scrape-timeout", "200", "-d", uri], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    address = re.search(r"127\.0\.0\.1:\d+", server.stdout.readline().decode()).group(0)
    texts = []
    for _ in range(400):
        with urllib.request.urlopen("http://%s/metrics" % address, timeout=250) as reply:
            texts.append(reply.read().decode())
        if "prninfo_last_success_timestamp_seconds{" in texts[-1]:
            break
        time.sleep(0.5)
    stop(server)
    stop(sim)
    took = float(re.search(r"^prninfo_scrape_duration_seconds\{[^}]*\} (\S+)$", texts[-1],
                           re.M).group(1))
    return texts, took


def case(reference, mode, link, command):
    pty = link == "pty"
    if command == "exporter":
        texts, took = exporter(mode[1], pty)
        right = metrics(texts[-1]) == reference["exporter"] and all(
            reference["exporter"].get(k) == v for t in texts for k, v in metrics(t).items())
        own = own_time(mode, EXPORTER_COMMANDS, []) if mode[2] is not None else None
        return right, took, own, EXPORTER_COMMANDS
    sim, uri = start(mode[1], pty)
    with tempfile.TemporaryDirectory() as folder:
        trace = os.path.join(folder, "trace.jsonl")
        result = subprocess.run([PRNINFO, "--json", "--trace", trace, "-d", uri, command],
                                capture_output=True, timeout=300)
        stop(sim)
        sent, measured = answers(trace)
    document = json.loads(result.stdout)
    right = plain(document) == reference[command]
    return right, document["device"]["duration_seconds"], own_time(mode, len(measured),
                                                                    measured), sent


def main():
    sim, uri = start([], False)
    reference = {c: plain(json.loads(subprocess.run([PRNINFO, "--json", "-d", uri, c],
                                                    capture_output=True).stdout))
                 for c in ("info", "counters")}
    stop(sim)
    reference["exporter"] = metrics(exporter([], False)[0][-1])
    cases = [(m, l, c) for m in MODES for l in ("tcp", "pty") for c in
             ("info", "counters", "exporter")]
    with ThreadPoolExecutor(len(cases)) as pool:
        rows = list(pool.map(lambda c: case(reference, *c), cases))
    print("| device | link | command | values | time | device's own | ratio | commands |")
    print("|---|---|---|---|---|---|---|---|")
    for (mode, link, command), (right, took, own, sent) in zip(cases, rows):
        print("| %s | %s | %s | %s | %.2f s | %s | %s | %d |" % (
            mode[0], link, command, "right" if right else "WRONG", took,
            "%.2f s" % own if own else "—", "%.3f" % (took / own) if own else "—", sent))
    return 0 if all(row[0] for row in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
