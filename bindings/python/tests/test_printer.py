# SPDX-License-Identifier: Apache-2.0
"""Printer over URI ports: the in-process simulator (sim:) and prninfo-sim over TCP."""

import threading
import time

import pytest

import prninfo
from conftest import profile, profile_counters


def expected_information(name):
    data = profile(name)
    # A plain byte, or a number the device gives in a second step.
    device_id = data["device_id"]
    return {
        "name": data["printer_name"],
        "maker": data["texts"]["maker"],
        "serial": data["texts"]["serial"],
        "firmware": data["texts"]["firmware"],
        "fonts": data["texts"]["fonts"],
        "device_id": device_id["number"] if isinstance(device_id, dict) else device_id,
        "dip_switches": tuple(data["dip_switches"][0]),
        "numeric_info": data["number"],
        "paper_width_mm": data["paper"]["width_mm"],
        "resolution_dpi": data["paper"]["resolution_dpi"],
    }


def information_subset(information, keys):
    return {key: getattr(information, key) for key in keys}


@pytest.mark.parametrize("name", ["receipt80", "slip-micr"])
def test_info_is_the_profiles(name):
    expected = expected_information(name)
    with prninfo.Printer("sim:" + name) as printer:
        assert information_subset(printer.info(), expected) == expected
        assert printer.name() == expected["name"]
        assert printer.firmware() == expected["firmware"]
        assert printer.device_id() == expected["device_id"]
        assert printer.dip_switches() == expected["dip_switches"]


def test_counters_by_name_current_and_cumulative():
    expected = profile_counters("slip-micr")
    with prninfo.Printer("sim:slip-micr") as printer:
        assert printer.counters(list(expected)) == {
            name: prninfo.Counter(*values) for name, values in expected.items()}
        for name, (current, cumulative) in expected.items():
            assert (printer.get(name), printer.get(name, cumulative=True)) == (current, cumulative)


def test_counters_leave_out_what_the_device_lacks():
    with prninfo.Printer("sim:receipt80") as printer:
        assert list(printer.counters(["line-feeds", "check-scans"])) == ["line-feeds"]


@pytest.mark.parametrize("name", ["receipt80", "check-scanner"])
def test_every_counter_of_a_device_lacking_many_comes_soon(name):
    # check-scanner lacks the first counters read; each lacking one would cost the library's 5 s.
    expected = profile_counters(name)
    if "asf" in expected:
        expected.setdefault("micr-reads", expected["asf"])  # one counter number counts both
    with prninfo.Printer("sim:" + name) as printer:
        began = time.monotonic()
        assert printer.counters() == {
            counter: prninfo.Counter(*values) for counter, values in expected.items()}
        assert time.monotonic() - began < 15


def test_the_answer_wait_is_a_uri_ports_own():
    with pytest.raises(ValueError, match="out of range"):
        prninfo.Printer("sim:", answer_wait=-1)
    port = prninfo.CallbackPort(read=lambda capacity: b"", write=len)
    with port, pytest.raises(TypeError, match="URI"):
        port.set_answer_wait(0)
    with prninfo.open_port("sim:", answer_wait=0.05) as port, prninfo.Printer(port) as printer:
        assert printer.get("line-feeds") == profile_counters("receipt80")["line-feeds"][0]


def test_reset_clears_the_current_value_only():
    current, cumulative = profile_counters("receipt80")["auto-cuts"]
    with prninfo.Printer("sim:") as printer:
        assert printer.get("auto-cuts") == current
        printer.reset("auto-cuts")
        assert (printer.get("auto-cuts"), printer.get("auto-cuts", cumulative=True)) == (0,
                                                                                        cumulative)


def test_direct_commands():
    data = profile("receipt80")
    current, cumulative = profile_counters("receipt80")["line-feeds"]
    with prninfo.Printer("sim:") as printer:
        assert printer.printer_info(0x41) == data["texts"]["firmware"].encode()
        assert printer.printer_info(0x44) == data["texts"]["serial"].encode()
        assert (printer.counter(20), printer.counter(20, cumulative=True)) == (current, cumulative)
        printer.reset_counter(20)
        assert printer.get("line-feeds") == 0


def test_unknown_counter_name_lists_the_known_ones():
    with prninfo.Printer("sim:") as printer, pytest.raises(KeyError, match="line-feeds"):
        printer.get("paper-jams")


def test_a_failed_call_raises_with_the_codes_name_and_value():
    # The simulated link goes down after two commands.
    with prninfo.Printer("sim:?drop=2") as printer:
        printer.get("line-feeds")
        printer.get("auto-cuts")
        with pytest.raises(prninfo.PrnInfoError) as raised:
            printer.get("line-feeds")
    assert (raised.value.code, raised.value.name, raised.value.call) == (
        -60, "RC_ERR_PORT_OFFLINE", "GetLineFeedCounter")
    assert "RC_ERR_PORT_OFFLINE (-60)" in str(raised.value)


def test_progress_reaches_the_callable_until_it_is_taken_away():
    seen = []
    with prninfo.Printer("sim:", progress=seen.append) as printer:
        printer.firmware()
        assert seen[0] == 0 and seen[-1] == 100 and seen == sorted(seen)
        printer.progress = None
        seen.clear()
        printer.firmware()
        assert seen == []


def test_an_exception_in_the_progress_callable_comes_out_of_the_call():
    def fail(percent):
        if percent == 100:
            raise RuntimeError("seen %d" % percent)

    with prninfo.Printer("sim:", progress=fail) as printer:
        with pytest.raises(RuntimeError, match="seen 100"):
            printer.firmware()
        printer.progress = None
        assert printer.firmware() == profile("receipt80")["texts"]["firmware"]


@pytest.mark.parametrize("uri, reason", [
    ("", "empty URI"),
    ("bogus://x", 'unknown scheme "bogus"'),
    ("tcp://", "missing host"),
    ("sim:no-such-profile", "no-such-profile"),
])
def test_bad_uris_are_refused_with_their_reason(uri, reason):
    with pytest.raises(prninfo.PortOpenError) as raised:
        prninfo.Printer(uri)
    assert reason in raised.value.reason and raised.value.what == uri


def test_a_closed_printer_refuses_calls():
    printer = prninfo.Printer("sim:")
    printer.close()
    printer.close()
    with pytest.raises(ValueError):
        printer.name()


def test_calls_from_threads_on_one_printer_are_serialised():
    current = profile_counters("receipt80")["line-feeds"][0]
    results = []
    with prninfo.Printer("sim:") as printer:
        threads = [threading.Thread(target=lambda: results.append(printer.get("line-feeds")))
                   for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(timeout=30)
    assert results == [current] * 8


def test_info_over_tcp_from_prninfo_sim(simulator_tcp):
    host, port = simulator_tcp
    expected = expected_information("receipt80")
    # The name comes from the port: tcp: offers one only when the URI gives it.
    with prninfo.Printer("tcp://%s:%d?name=Front%%20Desk" % (host, port)) as printer:
        information = printer.info()
        assert information.name == "Front Desk"
        expected["name"] = "Front Desk"
        assert information_subset(information, expected) == expected
        assert printer.get("line-feeds") == profile_counters("receipt80")["line-feeds"][0]


def test_the_version_is_the_libraries():
    assert prninfo.__version__ == prninfo.library_version()
    assert prninfo.__version__.count(".") == 2
