# SPDX-License-Identifier: Apache-2.0
"""A printer: one handle of the library over one port."""

import collections
import ctypes
import dataclasses
import threading
from typing import Optional, Tuple

from . import _native, counters, errors, records
from .errors import PrnInfoError
from .ports import Port, open_port

RC_SUCCESS = 1
RC_ERR_UNKNOWN = -9999
RC_ERR_RESPONSE = -9991
RC_ERR_NO_RESPONSE = -64
RC_ERR_BUFFER_SIZE = -22

Counter = collections.namedtuple("Counter", "current cumulative")


@dataclasses.dataclass
class Information:
    """What info() reads; a part the device (or the port, for the name) lacks is None."""

    name: Optional[str] = None
    maker: Optional[str] = None
    serial: Optional[str] = None
    firmware: Optional[str] = None
    fonts: Optional[str] = None
    device_id: Optional[int] = None
    dip_switches: Optional[Tuple[int, int]] = None
    status_flags: Optional[Tuple[int, int, int]] = None
    numeric_info: Optional[int] = None
    flag_pair: Optional[Tuple[int, int]] = None
    single_flag: Optional[int] = None
    status_flag_4: Optional[int] = None
    paper_width_mm: Optional[int] = None
    resolution_dpi: Optional[int] = None


def _text(raw):
    # Printer texts are outside input: never let a stray byte raise.
    return None if raw is None else raw.decode("utf-8", "replace")


# One GetPrinterInformation per group: a request for everything would fail as a whole at the
# first part the device lacks.
_INFORMATION_GROUPS = (
    (records.PIF_PRINTER_NAME, lambda r: {"name": _text(r.pszPrinterName)}),
    (records.PIF_MAKER_NAME, lambda r: {"maker": _text(r.pszMakerName)}),
    (records.PIF_SERIAL_NUMBER, lambda r: {"serial": _text(r.pszSerialNumber)}),
    (records.PIF_FIRMWARE_VERSION, lambda r: {"firmware": _text(r.pszFirmwareVersion)}),
    (records.PIF_ADDITIONAL_FONTS, lambda r: {"fonts": _text(r.pszAdditionalFonts)}),
    (records.PIF_DIP_SWITCH, lambda r: {"dip_switches": (r.nDipSwitch1, r.nDipSwitch2)}),
    (records.PIF_STATUS_FLAGS_8 | records.PIF_STATUS_FLAGS_9 | records.PIF_STATUS_FLAGS_12,
     lambda r: {"status_flags": (r.nStatusFlag1, r.nStatusFlag2, r.nStatusFlag3)}),
    (records.PIF_NUMERIC_INFO, lambda r: {"numeric_info": r.nNumericInfo}),
    (records.PIF_FLAG_PAIR, lambda r: {"flag_pair": (r.nPairFlag1, r.nPairFlag2)}),
    (records.PIF_SINGLE_FLAG, lambda r: {"single_flag": r.nSingleFlag}),
    (records.PIF_STATUS_FLAG_4, lambda r: {"status_flag_4": r.nStatusFlag4}),
    (records.PIF_PAPER_INFO,
     lambda r: {"paper_width_mm": r.nPaperWidth, "resolution_dpi": r.nResolution}),
)


def result_name(code):
    """"RC_ERR_NO_RESPONSE" for -64; None for a value that is no result code."""
    name = _native.functions().PrnInfoResultName(code)
    return None if name is None else name.decode("ascii")


def result_meaning(code):
    """"the device did not answer" for -64: what a result code means, in a line."""
    meaning = _native.functions().PrnInfoResultMeaning(code)
    return errors.UNKNOWN_MEANING if meaning is None else meaning.decode("ascii")


class Printer:
    """Printer(uri_or_port, progress=None, answer_wait=None): a handle over a port, as a context
    manager.

    A URI opens a port that the Printer owns and closes, with answer_wait as open_port takes it;
    a Port (open_port, CallbackPort) stays the caller's. progress, when given, is called with a percentage during the calls that report
    it. Every failed call raises PrnInfoError with the result code's name and value. Calls on
    one Printer are serialised; separate Printers may be used from separate threads."""

    def __init__(self, port, progress=None, answer_wait=None):
        self._lib = _native.functions()
        self._handle = None
        self._owned_port = None
        if isinstance(port, Port):
            self._port = port
            if answer_wait is not None:
                port.set_answer_wait(answer_wait)
        else:
            self._port = self._owned_port = open_port(port, answer_wait)
        # Whether the device has answered a command: only then is its silence a part it lacks.
        self._answered = False
        self._lock = threading.Lock()
        self._progress = None
        self._progress_failure = None
        self._progress_trampoline = _native.ProgressCallback(self._on_progress)
        self._progress_value = ctypes.c_int(0)  # the library wants a non-null value
        handle = self._lib.Initialize(self._port.address)
        if not handle:
            self.close()
            raise MemoryError("Initialize: out of memory")
        self._handle = _native.Handle(handle)
        if progress is not None:
            self.progress = progress

    # Life cycle.

    def close(self):
        if self._handle is not None:
            self._lib.Finalize(ctypes.byref(self._handle))
            self._handle = None
        if self._owned_port is not None:
            self._owned_port.close()
            self._owned_port = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        # A Printer dropped without close(): the handle goes with it (the port only if owned).
        if getattr(self, "_handle", None) is not None and _native is not None:
            self.close()

    @property
    def progress(self):
        return self._progress

    @progress.setter
    def progress(self, callback):
        with self._lock:
            if callback is None:
                self._check("UnregisterCallback", self._lib.UnregisterCallback(self._live()))
            else:
                self._check("RegisterCallback", self._lib.RegisterCallback(
                    self._live(), self._progress_trampoline, ctypes.byref(self._progress_value)))
            self._progress = callback

    # Identity and configuration.

    def info(self):
        """Identity and configuration, part by part, and the device ID."""
        found = {}
        answered = self._answered
        for bits, store in _INFORMATION_GROUPS:
            record = records.PrinterInformationRecord(nRequestFlags=bits)
            code = self._call_code("GetPrinterInformation", ctypes.byref(record), 0)
            if code == RC_SUCCESS:
                found.update(store(record))
                answered = answered or bits != records.PIF_PRINTER_NAME
            elif bits == records.PIF_PRINTER_NAME and code == RC_ERR_UNKNOWN:
                pass  # the port offers no name
            elif not self._lacks(code, answered):
                raise self._error("GetPrinterInformation", code)
            answered = answered or code == RC_ERR_RESPONSE
        self._answered = self._answered or answered
        device_id = ctypes.c_int32()
        code = self._call_code("GetDeviceID", ctypes.byref(device_id))
        if code == RC_SUCCESS:
            found["device_id"] = device_id.value
        elif not self._lacks(code, answered):
            raise self._error("GetDeviceID", code)
        return Information(**found)

    def name(self):
        return self._text_call("GetPrinterName")

    def firmware(self):
        return self._text_call("GetFirmVer")

    def device_id(self):
        value = ctypes.c_int32()
        self._call("GetDeviceID", ctypes.byref(value))
        return value.value

    def dip_switches(self, selector=0):
        first, second = ctypes.c_uint16(), ctypes.c_uint16()
        self._call("GetDipSwitchValue", ctypes.byref(first), ctypes.byref(second), selector)
        return first.value, second.value

    # Wear counters by name (counters.COUNTERS).

    def counters(self, names=None):
        """{name: Counter(current, cumulative)} for each counter of names (all by default) that
        the device has. A device lacking a counter is silent for it: a URI port gives up on it
        after its answer wait, any other port waits as long as the library (about 5 s)."""
        wanted = counters.COUNTERS if names is None else [counters.find(name) for name in names]
        found = {}
        if not self._answered:
            self._probe()
        answered = self._answered
        for counter in wanted:
            record = records.MaintenanceCounterRecord(nRequestFlags=counter.request_bit)
            code = self._call_code("GetMaintenanceCounterValue", ctypes.byref(record))
            if code == RC_SUCCESS:
                found[counter.name] = Counter(getattr(record, counter.current_field),
                                              getattr(record, counter.cumulative_field))
            elif not self._lacks(code, answered):
                raise self._error("GetMaintenanceCounterValue", code)
            answered = answered or code in (RC_SUCCESS, RC_ERR_RESPONSE)
        self._answered = answered
        return found

    def get(self, name, cumulative=False):
        counter = counters.find(name)
        if counter.read is not None and not cumulative:
            value = ctypes.c_uint32()
            self._call(counter.read, ctypes.byref(value))
            return value.value
        record = records.MaintenanceCounterRecord(nRequestFlags=counter.request_bit)
        self._call("GetMaintenanceCounterValue", ctypes.byref(record))
        field = counter.cumulative_field if cumulative else counter.current_field
        return getattr(record, field)

    def reset(self, name):
        self._call(counters.find(name).reset)

    # The direct commands.

    def printer_info(self, selector):
        """The data of the information reply to selector, as bytes."""
        size = 256
        for _ in range(2):
            buffer = (ctypes.c_uint8 * size)()
            length = ctypes.c_uint32()
            code = self._call_code("GetPrinterInfo", selector, buffer, size, ctypes.byref(length))
            if code == RC_SUCCESS:
                return bytes(buffer[:length.value])
            if code != RC_ERR_BUFFER_SIZE or length.value <= size:
                raise self._error("GetPrinterInfo", code)
            size = length.value  # asked again: the reply is longer than the first buffer
        raise self._error("GetPrinterInfo", code)

    def counter(self, number, cumulative=False):
        value = ctypes.c_uint32()
        self._call("GetMaintenanceCounter", number, 1 if cumulative else 0, ctypes.byref(value))
        return value.value

    def reset_counter(self, number):
        self._call("ResetMaintenanceCounter", number)

    # Calls.

    def _probe(self):
        # Without one answer the counters alone cannot tell a device lacking the first of them
        # from one that is not there.
        record = records.PrinterInformationRecord(nRequestFlags=records.PIF_FIRMWARE_VERSION)
        code = self._call_code("GetPrinterInformation", ctypes.byref(record), 0)
        self._answered = code in (RC_SUCCESS, RC_ERR_RESPONSE)

    @staticmethod
    def _lacks(code, answered):
        # A device without a part answers without it, or not at all once it has shown it is there.
        return code == RC_ERR_RESPONSE or (code == RC_ERR_NO_RESPONSE and answered)

    def _live(self):
        if self._handle is None:
            raise ValueError("the printer is closed")
        return self._handle

    def _call_code(self, export, *arguments):
        """The result code of one export; an exception from a callback is raised instead."""
        with self._lock:
            code = self._port.outcome(getattr(self._lib, export)(self._live(), *arguments))
            failure = self._port.take_failure() or self._progress_failure
            self._progress_failure = None
        if failure is not None:
            raise failure
        return code

    def _call(self, export, *arguments):
        code = self._call_code(export, *arguments)
        if code != RC_SUCCESS:
            raise self._error(export, code)

    def _check(self, export, code):
        if code != RC_SUCCESS:
            raise self._error(export, code)

    def _error(self, export, code):
        return PrnInfoError(export, code, result_name(code), result_meaning(code))

    def _text_call(self, export):
        buffer = ctypes.create_string_buffer(PRINTER_TEXT_CHARS)
        self._call(export, buffer, PRINTER_TEXT_CHARS)
        return _text(buffer.value)

    def _on_progress(self, percent, value):
        try:
            if self._progress is not None:
                self._progress(percent)
        except BaseException as failure:
            if self._progress_failure is None:
                self._progress_failure = failure


# Room for a name or firmware text: the port's name has at most 259 characters.
PRINTER_TEXT_CHARS = 261
