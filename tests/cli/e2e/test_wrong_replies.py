# SPDX-License-Identifier: Apache-2.0
"""Devices that answer wrongly on purpose, in-process (sim:) and over TCP against prninfo-sim:
every value info, counters and get report is the device's own, or the part is reported failed
with the code the library gives for that reply. Never a wrong value with success."""
import json
import os
import re
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import Simulator, profile, run
from test_slow_devices import scrapes_until_read

DEVICE_FAILED = 4
RESPONSE, NO_RESPONSE, PORT_OFFLINE, PORT_IO, PORT_BUSY = -9991, -64, -60, -50, -71

PROFILE = profile("receipt80")


def flag_pair(words):
    """Bit 0 of the first byte and bit 1 of the second of the other DIP-switch reply."""
    first = words[0] & 0xFF
    second = words[0] >> 8
    return [first & 1, (second >> 1) & 1]


# What the device has, part by part, as info --json shows it: (section, keys) and the values.
PARTS = {
    "name": ("identity", ["name"], [PROFILE["printer_name"]]),
    "maker": ("identity", ["maker"], [PROFILE["texts"]["maker"]]),
    "serial": ("identity", ["serial"], [PROFILE["texts"]["serial"]]),
    "firmware": ("identity", ["firmware"], [PROFILE["texts"]["firmware"]]),
    "fonts": ("identity", ["fonts"], [PROFILE["texts"]["fonts"]]),
    "device_id": ("identity", ["device_id"], [PROFILE["device_id"]]),
    "dip_switches": ("configuration", ["dip_switches"], [PROFILE["dip_switches"][0]]),
    "status_flags": ("configuration", ["status_flags"],
                     [[int(f) for f in PROFILE["status_flags"][:3]]]),
    "numeric_info": ("configuration", ["numeric_info"], [PROFILE["number"]]),
    "flag_pair": ("configuration", ["flag_pair"], [flag_pair(PROFILE["dip_switches"][1])]),
    "single_flag": ("configuration", ["single_flag"], [int(PROFILE["single_flag"])]),
    "status_flag_4": ("configuration", ["status_flag_4"], [int(PROFILE["status_flags"][3])]),
    "paper": ("configuration", ["paper_width_mm", "resolution_dpi"],
              [PROFILE["paper"]["width_mm"], PROFILE["paper"]["resolution_dpi"]]),
}
COUNTERS = {"line-feeds": "line_feed", "auto-cuts": "auto_cut",
            "machine-line-feeds": "machine_line_feed", "head-energization": "head_energization",
            "active-time": "product_active_time"}
TEXTS = ["maker", "serial", "firmware", "fonts"]
# Every part but the name, which comes from the port: in info's order.
ASKED = ["maker", "serial", "firmware", "fonts", "dip_switches", "status_flags", "numeric_info",
         "flag_pair", "single_flag", "status_flag_4", "paper", "device_id"]


# Where the junk's timing decides whether it comes with the reply: the device's value, or failed
# with the library's code for a reply not of its form.
EITHER = "value or failed"


def every(parts, code):
    return {part: code for part in parts}


# fault (as a sim: option) -> the parts info reports failed, with their codes; every other part
# must be the device's value. The library's codes for each reply: a block without its 00, too
# short or without its header is -9991; status flag 4 needs no 00; the device ID's lone byte
# has none to lose; the flag pair reads only the first two bytes of the DIP-switch block.
INFO_CASES = [
    ("no_end=all", every(TEXTS + ["dip_switches", "status_flags", "numeric_info", "flag_pair",
                                  "single_flag", "paper"], RESPONSE)),
    ("no_end=info:41", {"firmware": RESPONSE}),
    ("short_dip=all", {"dip_switches": RESPONSE}),
    ("dip_zero=all", {"dip_switches": RESPONSE}),
    ("no_header=all", every(TEXTS, RESPONSE)),
    ("no_header=info:44", {"serial": RESPONSE}),
    ("no_digits=all&letters=all", {}),  # counters only
    # The device ID's reply is its one byte: with junk or a copy beside it, it is no value.
    ("twice=all", {"device_id": RESPONSE}),
    ("stray=3", {"device_id": EITHER}),
    ("stray=3&stray_after=50", {}),
    ("twice=all&stray=2&jitter=3", {"device_id": RESPONSE}),
    ("garbage=3", {"device_id": RESPONSE}),
    ("split=4&split_gap=5", {}),  # pieces further apart than the first quiet gap
    # Each copy comes after the next command went out, while its reply is due: the fonts' reply
    # is one piece of five bytes and its copy comes 1 ms later; a slow device's copies come long
    # before its answers. The device ID's copy may come with it or after the tool is done.
    ("twice=info:45&split=5&split_gap=1", {}),
    ("twice=all&split=3&split_gap=2", {"device_id": EITHER}),
    ("twice=all&answer=250&split=4&split_gap=5", {"device_id": EITHER}),
]
# (profile, fault) -> the device ID info and the exporter report: the device's, or failed with
# this code. A device ID is one byte; 1 asks for a number, which slip-micr (4711) and
# check-scanner (-7) answer with a reply of its own. The library takes the first byte of
# whatever came, junk included.
DEVICE_ID_CASES = [
    ("receipt80", "", 32),
    ("receipt80", "garbage=1", RESPONSE),
    ("receipt80", "twice=info:01", RESPONSE),
    ("receipt80", "stray=1&stray_after=1", EITHER),
    ("receipt80", "garbage=2&jitter=5", RESPONSE),
    ("slip-micr", "", 4711),
    ("slip-micr", "garbage=2", RESPONSE),
    ("slip-micr", "twice=info:24", RESPONSE),
    ("check-scanner", "", -7),
    ("check-scanner", "twice=all", RESPONSE),
]
# The exporter polls through the same reading: a few of them, over both links.
EXPORTED_DEVICE_ID_CASES = [("receipt80", "garbage=3", RESPONSE),
                            ("slip-micr", "twice=info:24", RESPONSE)]

# (profile, fault) -> the number info reports: the device's, failed with this code, or
# unanswered. The library's number step gives 0 whatever it could not read; a device whose
# number is 0 answers 5F '00' 00.
UNANSWERED = "unanswered"
NUMBER_CASES = [
    ("receipt80", "short_number=all", RESPONSE),
    ("receipt80", "no_end=info:74", RESPONSE),
    ("receipt80", "silent=info:74", UNANSWERED),
    ("zero", "", 0),
    ("zero", "short_number=all", RESPONSE),
    ("zero", "no_end=info:74", RESPONSE),
]

# fault -> what counter N [--cumulative] reports: the device's value or failed with this code.
# The library's direct read takes 5F 00 as 0 and '1A5320' as 1.
COUNTER_CASES = [
    ("no_digits=counter:20", ["20"], RESPONSE),
    ("letters=counter:20", ["20", "--cumulative"], RESPONSE),
    ("letters=counter:50", ["50"], RESPONSE),
    ("no_end=counter:20", ["20"], RESPONSE),
    ("garbage=3", ["20", "--cumulative"], PROFILE["counters"]["line_feed"]["cumulative"]),
    ("letters=counter:50", ["20"], PROFILE["counters"]["line_feed"]["current"]),
]

# fault, N -> what reset-counter N --yes shows: the device's values before and after, or the
# read before the reset failed with this code and nothing was reset (149 is 21 + 128: only
# the cumulative value of head energization).
RESET_COUNTER_CASES = [
    ("no_digits=counter:20", "20", RESPONSE),
    ("letters=counter:50", "50", RESPONSE),
    ("letters=counter:149", "21", RESPONSE),
    ("no_end=counter:20", "20", RESPONSE),
    ("letters=counter:50", "20", "line_feed"),
    ("garbage=3", "50", "auto_cut"),
]

# fault -> the counters get line-feeds auto-cuts reports failed (as a counter it lacks, with
# the library's code); every other one must be the device's.
GET_CASES = [
    ("no_end=all", every(["line-feeds", "auto-cuts"], RESPONSE)),
    ("no_digits=counter:20", {"line-feeds": RESPONSE}),
    ("letters=counter:50", {"auto-cuts": RESPONSE}),
    ("letters=all", every(["line-feeds", "auto-cuts"], RESPONSE)),
    ("no_header=all&short_dip=all&short_number=all", {}),  # no counter is a text
    ("twice=all", {}),
    ("twice=all&split=3&split_gap=2", {}),
    ("stray=4", {}),
]

# Statuses only the in-process port gives: the second command on meets them.
STATUS_CASES = [
    ("busy=3000&busy_write=busy", PORT_BUSY),
    ("busy=3000&busy_write=nothing", PORT_IO),
    ("drop=1&drop_status=not_ready", PORT_OFFLINE),
]


def as_options(faults):
    """no_end=all&stray=3 -> ['--no-end', 'all', '--stray', '3'] for prninfo-sim."""
    options = []
    for item in faults.split("&"):
        name, value = item.split("=", 1)
        options += ["--" + name.replace("_", "-"), value]
    return options


def failure_codes(document):
    return {f["part"]: f["code"] for f in document.get("failures", [])}


class WrongReplies(unittest.TestCase):
    def devices(self, faults):
        """The same misbehaving device in-process and behind prninfo-sim on TCP."""
        sim = Simulator("receipt80", extra=as_options(faults))
        self.addCleanup(sim.stop)
        return [("sim", "sim:receipt80?" + faults), ("tcp", sim.uri)]

    def check_info(self, document, failing, transport):
        codes = failure_codes(document)
        for part, (section, keys, truth) in PARTS.items():
            values = [document.get(section, {}).get(key) for key in keys]
            if part == "name" and transport != "sim":
                continue  # a link offers no name without name=
            if failing.get(part) == EITHER:
                if part in codes:
                    self.assertEqual((values, codes[part]), ([None] * len(keys), RESPONSE), part)
                else:
                    self.assertEqual(values, truth, part)
            elif part in failing:
                self.assertEqual(values, [None] * len(keys), part)
                if failing[part] is not None:
                    self.assertEqual(codes.get(part), failing[part], part)
            else:
                self.assertEqual(values, truth, part)
        self.assertEqual({p for p in codes if failing.get(p) not in (None, EITHER)},
                         {p for p, c in failing.items() if c not in (None, EITHER)}, codes)
        self.assertEqual(document["exit_status"], DEVICE_FAILED if codes else 0)

    def test_info_shows_the_devices_values_or_the_librarys_code(self):
        for faults, failing in INFO_CASES:
            for transport, uri in self.devices(faults):
                with self.subTest(faults=faults, transport=transport):
                    result = run("info", "--json", "-d", uri)
                    document = result.json()
                    self.check_info(document, failing, transport)
                    self.assertEqual(result.status, document["exit_status"])

    def test_get_shows_the_devices_counters_or_the_librarys_code(self):
        for faults, failing in GET_CASES:
            for transport, uri in self.devices(faults):
                with self.subTest(faults=faults, transport=transport):
                    result = run("get", "line-feeds", "auto-cuts", "--json", "-d", uri)
                    document = result.json()
                    for counter in document.get("counters", []):
                        self.assertNotIn(counter["name"], failing)
                        truth = PROFILE["counters"][COUNTERS[counter["name"]]]
                        self.assertEqual((counter["current"], counter["cumulative"]),
                                         (truth["current"], truth["cumulative"]))
                    self.assertEqual(failure_codes(document), failing)
                    self.assertEqual(result.status, DEVICE_FAILED if failing else 0)

    def test_info_reports_a_device_id_only_from_a_reply_that_is_one(self):
        for name, faults, expected in DEVICE_ID_CASES:
            with Simulator(name, extra=as_options(faults) if faults else []) as sim:
                for transport, uri in (("sim", "sim:%s?%s" % (name, faults)), ("tcp", sim.uri)):
                    with self.subTest(profile=name, faults=faults, transport=transport):
                        result = run("info", "--json", "-d", uri)
                        document = result.json()
                        self.check_device_id(document["identity"].get("device_id"),
                                             failure_codes(document).get("device_id"),
                                             expected, profile(name)["device_id"])
                        self.assertEqual(result.status, document["exit_status"])

    def check_device_id(self, value, code, expected, device_id):
        truth = device_id["number"] if isinstance(device_id, dict) else device_id
        if expected == EITHER:
            expected = RESPONSE if code is not None else truth
        if expected == RESPONSE:
            self.assertEqual((value, code), (None, RESPONSE))
        else:
            self.assertEqual((value, code), (truth, None))

    def test_the_exporter_reports_a_device_id_only_from_a_reply_that_is_one(self):
        cases = [(name, faults, expected, transport)
                 for name, faults, expected in EXPORTED_DEVICE_ID_CASES
                 for transport in ("sim", "tcp")]
        with ThreadPoolExecutor(len(cases)) as pool:
            outcomes = list(pool.map(lambda case: self.exported(*case), cases))
        for (name, faults, expected, transport), texts in zip(cases, outcomes):
            with self.subTest(profile=name, faults=faults, transport=transport):
                self.assertRegex(texts[-1], r"(?m)^prninfo_last_success_timestamp_seconds\{")
                for text in texts:
                    labels = re.findall(r'(?m)^prninfo_device_info\{.*device_id="([^"]*)"', text)
                    codes = re.findall(
                        r'(?m)^prninfo_result_code\{device="[^"]*",part="device_id"\} (\S+)$',
                        text)
                    value = int(labels[0]) if labels and labels[0] else None
                    code = int(codes[0]) if codes else None
                    if value is None and code is None:
                        continue  # not read yet
                    self.check_device_id(value, code, expected, profile(name)["device_id"])

    def exported(self, name, faults, expected, transport):
        with Simulator(name, extra=as_options(faults)) as sim:
            return scrapes_until_read(sim.uri if transport == "tcp" else
                                      "sim:%s?%s" % (name, faults))

    def test_info_reports_a_number_only_from_a_reply_that_holds_one(self):
        with tempfile.TemporaryDirectory() as directory:
            zero = os.path.join(directory, "zero.json")
            with open(zero, "w") as file:
                json.dump(dict(PROFILE, number=0), file)
            for name, faults, expected in NUMBER_CASES:
                path = zero if name == "zero" else name
                with Simulator(path, extra=as_options(faults) if faults else []) as sim:
                    for transport, uri in (("sim", "sim:" + path + "?" + faults),
                                           ("tcp", sim.uri)):
                        with self.subTest(profile=name, faults=faults, transport=transport):
                            self.check_number(uri, expected, metrics=transport == "sim")

    def check_number(self, uri, expected, metrics):
        result = run("info", "--json", "-d", uri)
        document = result.json()
        number = document["configuration"].get("numeric_info")
        codes = failure_codes(document)
        if expected == UNANSWERED:
            self.assertIsNone(number)
            self.assertIn("numeric_info", document["unanswered"])
            self.assertNotIn("numeric_info", codes)
        elif expected == RESPONSE:
            self.assertIsNone(number)
            self.assertEqual(codes.get("numeric_info"), RESPONSE, document)
        else:
            self.assertEqual(number, expected, document)
            self.assertNotIn("numeric_info", codes)
        self.assertEqual(result.status, DEVICE_FAILED if codes else 0)
        if metrics:
            # The metrics come from the same reading: a number that failed shows as its code.
            exposition = run("info", "--format", "prometheus", "-d", uri).stdout
            line = 'prninfo_result_code{device="%s",part="numeric_info"} %d' % (uri, RESPONSE)
            self.assertEqual(line in exposition.splitlines(), expected == RESPONSE, exposition)

    def test_counter_reports_a_value_only_from_a_reply_of_digits(self):
        for faults, args, expected in COUNTER_CASES:
            for transport, uri in self.devices(faults):
                with self.subTest(faults=faults, args=args, transport=transport):
                    result = run("counter", *args, "--json", "-d", uri)
                    document = result.json()
                    if expected == RESPONSE:
                        self.assertNotIn("counter", document)
                        self.assertEqual([f["code"] for f in document["failures"]], [RESPONSE])
                        self.assertEqual(result.status, DEVICE_FAILED)
                    else:
                        self.assertEqual(document["counter"]["value"], expected)
                        self.assertEqual(result.status, 0, result.stderr)

    def test_reset_counter_shows_only_values_the_device_sent_and_resets_nothing_unseen(self):
        names = {"20": "line_feed", "21": "head_energization", "50": "auto_cut"}
        for faults, number, expected in RESET_COUNTER_CASES:
            with tempfile.TemporaryDirectory() as directory:
                state = os.path.join(directory, "state.json")
                sim = Simulator("receipt80", extra=as_options(faults) + ["--state", state])
                self.addCleanup(sim.stop)
                for transport, uri in (("sim", "sim:receipt80?" + faults), ("tcp", sim.uri)):
                    with self.subTest(faults=faults, number=number, transport=transport):
                        result = run("reset-counter", number, "--yes", "--json", "-d", uri)
                        self.check_reset(result, expected)
                sim.stop()
                # What the device holds afterwards: reset where the tool said so, else untouched.
                with open(state) as file:
                    held = json.load(file)["counters"][names[number]]
                truth = PROFILE["counters"][names[number]]
                with self.subTest(faults=faults, number=number, held=held):
                    self.assertEqual(held, {"current": 0 if expected != RESPONSE else
                                            truth["current"], "cumulative": truth["cumulative"]})

    def check_reset(self, result, expected):
        document = result.json()
        entry = document["resets"][0]
        if expected == RESPONSE:
            self.assertNotIn("before", entry)
            self.assertFalse(entry["reset"])
            self.assertEqual([f["code"] for f in document["failures"]], [RESPONSE])
            self.assertEqual(result.status, DEVICE_FAILED)
            return
        truth = PROFILE["counters"][expected]
        self.assertEqual(entry["before"], {"current": truth["current"],
                                           "cumulative": truth["cumulative"]})
        self.assertEqual(entry["after"], {"current": 0, "cumulative": truth["cumulative"]})
        self.assertEqual(result.status, 0, result.stderr)

    def test_counters_of_a_device_that_answers_twice_and_unasked(self):
        # The counters the device lacks are silent: the bytes it sends unasked then come while
        # the tool waits; they must neither become a value nor hide the counters it has. Only
        # silence says it lacks one: where the junk came instead, the read failed.
        for transport, uri in self.devices("twice=all&stray=3&stray_after=50"):
            with self.subTest(transport=transport):
                result = run("counters", "--json", "-d", uri)
                document = result.json()
                seen = {c["name"]: (c["current"], c["cumulative"])
                        for c in document["counters"] if "current" in c}
                self.assertEqual(seen, {
                    name: (PROFILE["counters"][key]["current"],
                           PROFILE["counters"][key]["cumulative"])
                    for name, key in COUNTERS.items()})
                failed = failure_codes(document)
                self.assertEqual(set(failed.values()), {RESPONSE} if failed else set(), failed)
                self.assertFalse(set(failed) & set(COUNTERS), failed)
                self.assertEqual(result.status, DEVICE_FAILED if failed else 0, result.stderr)

    def test_counters_reports_a_counter_it_could_not_read_as_failed(self):
        # Only silence says a device lacks a counter; a reply without digits is a failure.
        document = run("counters", "--json", "-d", "sim:receipt80?letters=counter:50").json()
        self.assertEqual(failure_codes(document).get("auto-cuts"), RESPONSE, document)
        self.assertEqual(document["exit_status"], DEVICE_FAILED)

    def test_statuses_of_the_in_process_port_end_the_visit_with_their_code(self):
        # Side by side: each waits out the library's five write retries.
        with ThreadPoolExecutor(len(STATUS_CASES)) as pool:
            results = list(pool.map(
                lambda case: run("info", "--json", "-d", "sim:receipt80?answer=0&" + case[0]),
                STATUS_CASES))
        for (faults, code), result in zip(STATUS_CASES, results):
            with self.subTest(faults=faults):
                document = result.json()
                # The first command went through; the next met the status, the rest were not
                # tried once the link was taken as lost.
                self.assertEqual(document["identity"]["maker"], PROFILE["texts"]["maker"])
                failures = document["failures"]
                self.assertEqual(failures[0]["part"], "serial")
                self.assertEqual({f["code"] for f in failures}, {code})
                self.assertTrue(all(f.get("not_tried") for f in failures[1:]), failures)
                self.assertEqual(result.status, DEVICE_FAILED)

    def test_partial_writes_and_pending_reads_still_read_every_value(self):
        for faults in ("partial_write=1", "pending=1&split=4&split_gap=30"):
            with self.subTest(faults=faults):
                result = run("info", "--json", "-d", "sim:receipt80?" + faults)
                self.check_info(result.json(), {}, "sim")


if __name__ == "__main__":
    unittest.main()
