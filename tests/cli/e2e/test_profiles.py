# SPDX-License-Identifier: Apache-2.0
"""Every profile over the in-process simulator, TCP and a pty at once: info, counters, get,
counter, raw-info and the metrics, checked against the profile itself."""
import os
import subprocess
import sys
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import Simulator, counters_of, expected_counters, profile, run

PROFILE = os.environ.get("PRNINFO_E2E_PROFILE", "receipt80")


class ProfileOverEveryTransport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.profile = profile(PROFILE)
        # Stopped even when a later one fails to start.
        cls.tcp = Simulator(PROFILE)
        cls.addClassCleanup(cls.tcp.stop)
        cls.pty = Simulator(PROFILE, pty=True)
        cls.addClassCleanup(cls.pty.stop)
        cls.uris = ["sim:" + PROFILE, cls.tcp.uri, cls.pty.uri]
        cls.devices = [arg for uri in cls.uris for arg in ("-d", uri)]
        # Reading every counter waits out those the device lacks: the three readings the tests
        # look at are taken side by side, once. A terminal takes one user at a time: the metrics
        # have a pty of their own.
        cls.metrics_pty = Simulator(PROFILE, pty=True)
        cls.addClassCleanup(cls.metrics_pty.stop)
        cls.metrics_uris = cls.uris[:2] + [cls.metrics_pty.uri]
        with ThreadPoolExecutor(3) as pool:
            as_json = pool.submit(run, "counters", "--json", *cls.devices)
            as_metrics = pool.submit(run, "counters", "--format", "prometheus",
                                     *[arg for uri in cls.metrics_uris for arg in ("-d", uri)])
            as_table = pool.submit(run, "counters", "-d", cls.uris[1])
            cls.counters_json = as_json.result()
            cls.counters_metrics = as_metrics.result()
            cls.counters_table = as_table.result()

    def test_info_json_matches_the_profile(self):
        result = run("info", "--json", *self.devices)
        self.assertEqual(result.status, 0, result.stderr)
        documents = result.ndjson()
        self.assertEqual([d["device"]["uri"] for d in documents], self.uris)
        p = self.profile
        for document, transport in zip(documents, ["sim", "tcp", "serial"]):
            with self.subTest(transport=transport):
                self.assertEqual(document["json_format_version"], [1, 0])
                self.assertEqual(document["exit_status"], 0)
                self.assertEqual(document["device"]["transport"], transport)
                identity = document["identity"]
                # Only the in-process simulator offers a name; links need name= for one.
                if transport == "sim":
                    self.assertEqual(identity["name"], p["printer_name"])
                else:
                    self.assertNotIn("name", identity)
                for key in ("serial", "maker", "firmware", "fonts"):
                    if key in p["texts"]:
                        self.assertEqual(identity[key], p["texts"][key], key)
                    else:
                        self.assertNotIn(key, identity)
                        self.assertIn(key, document["unanswered"])
                device_id = p.get("device_id")
                if isinstance(device_id, dict):
                    device_id = device_id["number"]
                self.assertEqual(identity.get("device_id"), device_id)
                config = document["configuration"]
                if "dip_switches" in p:
                    self.assertEqual(config["dip_switches"], p["dip_switches"][0])
                flags = p.get("status_flags")
                if flags:
                    self.assertEqual(config["status_flags"], [int(f) for f in flags[:3]])
                    self.assertEqual(config["status_flag_4"], int(flags[3]))
                if "single_flag" in p:
                    self.assertEqual(config["single_flag"], int(p["single_flag"]))
                if "number" in p:
                    self.assertEqual(config["numeric_info"], p["number"])
                if "paper" in p:
                    self.assertEqual(config["paper_width_mm"], p["paper"]["width_mm"])
                    self.assertEqual(config["resolution_dpi"], p["paper"]["resolution_dpi"])
                else:
                    self.assertIn("paper", document["unanswered"])
                self.assertEqual(document["failures"], [])

    def test_dip_selector_asks_the_other_command(self):
        if "dip_switches" not in self.profile:
            self.skipTest("the profile has no DIP switches")
        result = run("info", "--json", "--dip-selector", "1", "-d", self.tcp.uri)
        self.assertEqual(result.status, 0, result.stderr)
        config = result.json()["configuration"]
        self.assertEqual(config["dip_selector"], 1)
        self.assertEqual(config["dip_switches"], self.profile["dip_switches"][1])

    def test_counters_json_are_exactly_those_the_profile_has(self):
        result = self.counters_json
        self.assertEqual(result.status, 0, result.stderr)
        expected = expected_counters(self.profile)
        for document in result.ndjson():
            with self.subTest(device=document["device"]["uri"]):
                self.assertEqual(counters_of(document), expected)
                self.assertNotIn("identity", document)

    def test_tables_show_names_in_words_and_values_side_by_side(self):
        info = run("info", "-d", self.uris[0])
        self.assertEqual(info.status, 0, info.stderr)
        self.assertRegex(info.stdout, r"Firmware +%s\n" % self.profile["texts"]["firmware"])
        counters = self.counters_table
        self.assertEqual(counters.status, 0, counters.stderr)
        for name, (current, cumulative) in expected_counters(self.profile).items():
            self.assertRegex(counters.stdout, r"\n%s +%d +%d\n" % (
                {"active-time": "active time"}.get(name, r"[A-Za-z() 0-9-]+"), current,
                cumulative))
        self.assertEqual(counters.stderr, "")

    def test_get_counter_and_raw_info(self):
        expected = expected_counters(self.profile)
        name = sorted(expected)[0]
        get = run("get", name, "--json", "-d", self.pty.uri)
        self.assertEqual(get.status, 0, get.stderr)
        self.assertEqual(counters_of(get.json()), {name: expected[name]})
        counter = run("counter", "70", "--cumulative", "--json", "-d", self.tcp.uri)
        self.assertEqual(counter.status, 0, counter.stderr)
        self.assertEqual(counter.json()["counter"]["value"],
                         self.profile["counters"]["product_active_time"]["cumulative"])
        raw = run("raw-info", "0x41", "-d", self.pty.uri)
        self.assertEqual(raw.status, 0, raw.stderr)
        firmware = self.profile["texts"]["firmware"]
        self.assertIn('text: "%s"' % firmware, raw.stdout)
        self.assertIn("%d bytes" % len(firmware), raw.stdout)

    def test_prometheus_format_passes_promtool(self):
        result = self.counters_metrics
        self.assertEqual(result.status, 0, result.stderr)
        for uri in self.metrics_uris:
            self.assertIn('prninfo_up{device="%s"} 1\n' % uri, result.stdout)
        for name, (current, cumulative) in expected_counters(self.profile).items():
            metric = "prninfo_" + name.replace("-", "_")
            self.assertIn('%s_total{device="%s"} %d\n' % (metric, self.tcp.uri, current),
                          result.stdout)
            self.assertIn('%s_lifetime_total{device="%s"} %d\n' % (
                metric, self.tcp.uri, cumulative), result.stdout)
        with tempfile.NamedTemporaryFile("w", suffix=".prom") as file:
            file.write(result.stdout)
            file.flush()
            with open(file.name) as exposition:
                check = subprocess.run(["promtool", "check", "metrics"], stdin=exposition,
                                       capture_output=True, text=True, timeout=30)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)


if __name__ == "__main__":
    unittest.main()
