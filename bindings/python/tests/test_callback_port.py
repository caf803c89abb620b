# SPDX-License-Identifier: Apache-2.0
"""Printer over ports made of Python callables, through the C host library and the real library."""

import select
import socket
import time

import pytest

import prninfo
from conftest import profile, profile_counters


class CounterPrinter:
    """Answers every command with one counter reply (5F, digits, 00), and logs what it is asked."""

    def __init__(self, value=1234):
        self.reply = b"\x5f" + str(value).encode() + b"\x00"
        self.calls = []
        self.written = b""

    def read(self, capacity):
        self.calls.append("read")
        return self.reply

    def write(self, data):
        self.calls.append("write")
        self.written += data
        return len(data)

    def port(self, **options):
        return prninfo.CallbackPort(self.read, self.write,
                                    check_status=lambda: self.calls.append("check_status"),
                                    purge_input=lambda: self.calls.append("purge_input"),
                                    **options)


def test_each_member_reaches_its_callable():
    device = CounterPrinter(1234)
    with device.port(name="Counter Printer") as port, prninfo.Printer(port) as printer:
        assert printer.get("line-feeds") == 1234
        assert device.calls == ["purge_input", "check_status", "write", "read"]
        assert device.written.startswith(b"\x1d\x67")
        assert printer.name() == "Counter Printer"


def test_statuses_come_back_as_result_codes():
    cases = [
        (lambda capacity: (prninfo.PORT_ERR_OFFLINE, b""), lambda data: len(data), -60),
        (lambda capacity: b"", lambda data: (prninfo.PORT_ERR_DEVICE, 0), -5000),
    ]
    for read, write, code in cases:
        with prninfo.CallbackPort(read, write) as port, prninfo.Printer(port) as printer:
            with pytest.raises(prninfo.PrnInfoError) as raised:
                printer.get("line-feeds")
            assert raised.value.code == code


def test_an_exception_in_a_callable_comes_out_of_the_call():
    device = CounterPrinter(55)
    failures = [ConnectionResetError("the wire came loose")]

    def read(capacity):
        if failures:
            raise failures.pop()
        return device.read(capacity)

    with prninfo.CallbackPort(read, device.write) as port, prninfo.Printer(port) as printer:
        with pytest.raises(ConnectionResetError, match="came loose"):
            printer.get("line-feeds")
        # Nothing stays behind for the next call.
        assert printer.get("line-feeds") == 55


def offline(capacity):
    return prninfo.PORT_ERR_OFFLINE, b""


def test_names_given_as_text_or_callable_each_to_its_own_port():
    names = iter(["first call", "second call"])
    with prninfo.CallbackPort(offline, len, name="Fixed") as fixed, \
            prninfo.CallbackPort(offline, len, name=lambda: next(names)) as changing, \
            prninfo.CallbackPort(offline, len) as unnamed:
        with prninfo.Printer(fixed) as a, prninfo.Printer(changing) as b, \
                prninfo.Printer(unnamed) as c:
            assert (a.name(), b.name(), a.name(), b.name()) == (
                "Fixed", "first call", "Fixed", "second call")
            with pytest.raises(prninfo.PrnInfoError) as raised:
                c.name()
            assert raised.value.name == "RC_ERR_UNKNOWN"


def test_read_and_write_are_required():
    for read, write in [(None, len), (offline, None)]:
        with pytest.raises(prninfo.PortOpenError, match="Read and Write"):
            prninfo.CallbackPort(read, write)


class SocketLink:
    """A link to prninfo-sim over TCP, read the way the transports read: a bounded wait for the
    first byte after a write, then gathering until the line is quiet or a reply block ends."""

    def __init__(self, host, port, first_byte_seconds=0.2, gap_seconds=0.005):
        self.socket = socket.create_connection((host, port), timeout=5)
        self.first_byte_seconds = first_byte_seconds
        self.gap_seconds = gap_seconds
        self.awaiting_reply = False

    def write(self, data):
        self.socket.sendall(data)
        self.awaiting_reply = True
        return len(data)

    def read(self, capacity):
        wait = self.first_byte_seconds if self.awaiting_reply else 0
        self.awaiting_reply = False
        data = b""
        deadline = time.monotonic() + 5
        while len(data) < capacity and time.monotonic() < deadline:
            if not select.select([self.socket], [], [], wait)[0]:
                break
            chunk = self.socket.recv(capacity - len(data))
            if not chunk:
                return prninfo.ports.PORT_ERR_OFFLINE, data
            data += chunk
            if data.endswith(b"\x00"):
                break
            wait = self.gap_seconds
        return (prninfo.PORT_OK, data) if data else (prninfo.PORT_ERR_NO_DATA, b"")

    def purge_input(self):
        for _ in range(64):
            if not select.select([self.socket], [], [], 0)[0] or not self.socket.recv(4096):
                break

    def close(self):
        self.socket.close()


def test_a_python_port_over_tcp_to_prninfo_sim(simulator_tcp):
    link = SocketLink(*simulator_tcp)
    data = profile("receipt80")
    try:
        with prninfo.CallbackPort(link.read, link.write, purge_input=link.purge_input,
                                  name="Python Link") as port, prninfo.Printer(port) as printer:
            information = printer.info()
            assert (information.name, information.firmware, information.serial) == (
                "Python Link", data["texts"]["firmware"], data["texts"]["serial"])
            assert printer.counters(["line-feeds", "auto-cuts"]) == {
                name: prninfo.Counter(*profile_counters("receipt80")[name])
                for name in ["line-feeds", "auto-cuts"]}
            printer.reset("line-feeds")
            assert printer.get("line-feeds") == 0
    finally:
        link.close()
