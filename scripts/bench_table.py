#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""One table from the benchmarks' JSON output: each figure, the limit it is measured against,
and their ratio, from the medians of the repetitions. Usage: bench_table.py RESULT.json..."""
import json
import re
import sys

# Exports shown in the library rows, and the allocations each needs at least: the texts it hands
# out and keeps (the information record's four texts and name, the name, the firmware text) and
# the handle itself. Every other export needs none.
LIBRARY_ROWS = [
    "GetMaintenanceCounterValue", "GetPrinterInformation", "GetLineFeedCounter",
    "ResetLineFeedCounter", "GetDipSwitchValue/0", "GetDeviceID", "GetPrinterName",
    "GetFirmVer", "GetPrinterInfo", "GetMaintenanceCounter", "ResetMaintenanceCounter",
]
NEEDED_ALLOCATIONS = {"GetPrinterInformation": 5, "GetPrinterName": 1, "GetFirmVer": 1,
                      "InitializeFinalize": 1}
UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(paths):
    medians = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for run in data["benchmarks"]:
            if run.get("error_occurred"):
                continue
            aggregate = run.get("aggregate_name")
            if aggregate == "median" or (aggregate is None and run["run_name"] not in medians):
                medians[run["run_name"]] = run
    return medians


def seconds(run, key):
    return run[key] * UNIT_SECONDS[run["time_unit"]]


def duration(value):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if value >= scale:
            return f"{value / scale:.3g} {unit}"
    return f"{value / 1e-9:.3g} ns"


def ratio(figure, limit):
    if limit is None:
        return "—"
    if limit == 0:
        return "at limit" if figure == 0 else f"+{figure:g}"
    return f"{figure / limit:.3g}"


def library_rows(runs):
    rows = []
    for name in LIBRARY_ROWS:
        run = runs.get("Library/" + name)
        if run is None:
            continue
        cpu = seconds(run, "cpu_time")
        exchanges = int(round(run.get("exchanges", 0)))
        wire = run.get("wire_115200", 0)
        count = {0: "no exchange", 1: "1 exchange"}.get(exchanges, f"{exchanges} exchanges")
        label = f"{name}: CPU per call ({count})"
        limit = f"{duration(wire)} wire at 115200 baud" if wire > 0 else "no wire time"
        rows.append((label, duration(cpu), limit, ratio(cpu, wire) if wire > 0 else "—"))
    for name in LIBRARY_ROWS + ["InitializeFinalize"]:
        run = runs.get("Library/" + name)
        if run is None:
            continue
        allocs = run.get("allocs", 0)
        needed = NEEDED_ALLOCATIONS.get(name, 0)
        rows.append((f"{name}: heap allocations per call", f"{allocs:g}", f"{needed} needed",
                     ratio(allocs, needed)))
    run = runs.get("Library/InitializeFinalize")
    if run is not None:
        rows.append(("heap a handle holds, fresh / after both records",
                     f"{run['handle_bytes']:g} / {run['held_bytes']:g} bytes", "—", "—"))
    return rows


def thread_rows(runs):
    def throughput(family):
        found = {}
        for name, run in runs.items():
            match = re.fullmatch(rf"Threads/{family}/real_time/threads:(\d+)", name)
            if match and "items_per_second" in run:
                found[int(match.group(1))] = run["items_per_second"]
        return found

    library, ceiling = throughput("CounterRecord"), throughput("PortOnly")
    rows = []
    if 1 not in library or 1 not in ceiling:
        return rows
    for n in sorted(library):
        if n == 1 or n not in ceiling:
            continue
        scaled = library[n] / library[1]
        limit = ceiling[n] / ceiling[1]
        rows.append((f"{n} threads: counter records per second, × one thread's",
                     f"×{scaled:.2f}", f"×{limit:.2f} (the port calls alone)",
                     ratio(scaled, limit)))
    return rows


def limit_rows(runs):
    """Any benchmark that reports the least time an iteration could take, as a counter "limit" or
    "bound_s" in seconds, gets a row: its time per iteration against that limit."""
    rows = []
    for name, run in runs.items():
        limit = run.get("limit", run.get("bound_s"))
        if limit is None:
            continue
        real = seconds(run, "real_time")
        details = []
        if "exchanges" in run:
            details.append(f"{int(round(run['exchanges']))} exchanges")
        if "devices" in run:
            details.append(f"{int(round(run['devices']))} devices")
        if "jobs" in run:
            details.append(f"{int(round(run['jobs']))} at once")
        label = re.sub(r"/(iterations:\d+|real_time|manual_time)", "", name)
        label += ": time per call" + (f" ({', '.join(details)})" if details else "")
        rows.append((label, duration(real), f"{duration(limit)} bound",
                     ratio(real, limit)))
    return rows


def main(paths):
    runs = load(paths)
    rows = library_rows(runs) + thread_rows(runs) + limit_rows(runs)
    print("| figure | measured | limit | ratio |")
    print("|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main(sys.argv[1:])
