# SPDX-License-Identifier: Apache-2.0
"""Ports made by the C host library: from a URI, or from Python callables."""

import ctypes

from . import _native
from .errors import PortOpenError

PORT_OK = 0x00000000
PORT_ERR_NO_NAME = 0x80000000
PORT_ERR_OFFLINE = 0x80000001
PORT_ERR_NOT_READY = 0x80000002
PORT_ERR_NO_DATA = 0x80000003
PORT_ERR_MEMORY = 0x80000004
PORT_ERR_IO_5 = 0x80000005
PORT_ERR_WRITE_RETRY = 0x80000007
PORT_ERR_WRITE_BUSY = 0x8000000B
PORT_ERR_DEVICE = 0x8000000C
PORT_ERR_READ_PENDING = 0x8000000D

PRINTER_NAME_CHARS = 260
_ERROR_CHARS = 512
_RC_SUCCESS = 1
# The most the C side takes, in milliseconds.
_LONGEST_ANSWER_WAIT = 0xFFFFFFFF


class Port:
    """A port of the host library. close() releases it, as does leaving a with block; it must
    outlive every Printer made over it."""

    def __init__(self, address):
        self._address = address

    @property
    def address(self):
        if self._address is None:
            raise ValueError("the port is closed")
        return self._address

    def close(self):
        if self._address is not None:
            _native.functions().PrnInfoDestroyPort(self._address)
            self._address = None

    def take_failure(self):
        """An exception raised inside a callback of this port since the last call, if any."""
        return None

    def outcome(self, code):
        """The result code of the call just made over this port as it happened:
        RC_ERR_NO_RESPONSE (-64) where the port gave up waiting for an answer."""
        return _native.functions().PrnInfoPortOutcome(self.address, code)

    def set_answer_wait(self, seconds):
        """How long a URI port waits, at the least, for the answer to a command once the device
        has answered before (ten times its slowest answer if that is longer); 0 leaves every
        wait to the library, about 5 s a command."""
        milliseconds = round(seconds * 1000)
        if not 0 <= milliseconds <= _LONGEST_ANSWER_WAIT:
            raise ValueError("answer wait %r s is out of range" % (seconds,))
        if _native.functions().PrnInfoSetAnswerWait(self.address, milliseconds) != _RC_SUCCESS:
            raise TypeError("only a port opened from a URI has an answer wait")

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        if getattr(self, "_address", None) is not None and _native is not None:
            self.close()


def open_port(uri, answer_wait=None):
    """The port over the device uri names (tcp://HOST[:PORT], serial:PATH?..., usblp:PATH,
    sim:[PROFILE][?...]); PortOpenError with the reason otherwise. answer_wait in seconds, see
    Port.set_answer_wait; None keeps the default, 0.3 s as the prninfo tool."""
    error = ctypes.create_string_buffer(_ERROR_CHARS)
    address = _native.functions().PrnInfoOpenPort(uri.encode("utf-8"), error, _ERROR_CHARS)
    if not address:
        raise PortOpenError(uri, error.value.decode("utf-8", "replace"))
    port = Port(address)
    if answer_wait is not None:
        try:
            port.set_answer_wait(answer_wait)
        except BaseException:
            port.close()
            raise
    return port


def _split(answer, what):
    """A callable's answer as (status, value): a plain value means PORT_OK."""
    if isinstance(answer, tuple):
        if len(answer) != 2:
            raise TypeError("%s must give a value or (status, value)" % what)
        return int(answer[0]) & 0xFFFFFFFF, answer[1]
    return PORT_OK, answer


class CallbackPort(Port):
    """A port whose members call Python callables, on the thread that called the library:

    read(capacity) -> bytes, or (status, bytes): at most capacity bytes are taken
    write(data) -> bytes accepted, or (status, accepted)
    check_status(), begin_exchange(), end_exchange(), purge_input() -> status (None: PORT_OK)
    name: the printer's name (a str, or a callable giving one); None offers no name

    An exception inside a callable fails that port call with PORT_ERR_IO_5 and is raised again
    by the Printer method that was running."""

    def __init__(self, read, write, check_status=None, begin_exchange=None, end_exchange=None,
                 purge_input=None, name=None):
        self._failure = None
        self._name = name
        callbacks = _native.PortCallbacks()
        # Each ctypes callback object is kept on the port: the C side holds only its address.
        self._callbacks = callbacks
        # Read and Write left out stay null, for the host library to refuse.
        if read is not None:
            callbacks.Read = _native.ReadCallback(self._guard(self._reader(read)))
        if write is not None:
            callbacks.Write = _native.WriteCallback(self._guard(self._writer(write)))
        for field, function in (("CheckStatus", check_status), ("BeginExchange", begin_exchange),
                                ("EndExchange", end_exchange), ("PurgeInput", purge_input)):
            if function is not None:
                setattr(callbacks, field, _native.StatusCallback(self._guard(self._status(function))))
        if name is not None:
            callbacks.GetPrinterName = _native.NameCallback(self._guard(self._give_name))
        error = ctypes.create_string_buffer(_ERROR_CHARS)
        address = _native.functions().PrnInfoCreatePort(ctypes.byref(callbacks), None, error,
                                                        _ERROR_CHARS)
        if not address:
            raise PortOpenError("callbacks", error.value.decode("utf-8", "replace"))
        super().__init__(address)

    def take_failure(self):
        failure, self._failure = self._failure, None
        return failure

    def _guard(self, function):
        # Nothing may unwind into the library: the first exception is kept for the caller.
        def guarded(*arguments):
            try:
                return function(*arguments)
            except BaseException as failure:
                if self._failure is None:
                    self._failure = failure
                return PORT_ERR_IO_5
        return guarded

    @staticmethod
    def _reader(read):
        def call(context, buffer, capacity, count, timeout):
            status, data = _split(read(capacity), "read")
            data = bytes(data)[:capacity]
            ctypes.memmove(buffer, data, len(data))
            count[0] = len(data)
            return status
        return call

    @staticmethod
    def _writer(write):
        def call(context, data, length, count, timeout):
            status, accepted = _split(write(ctypes.string_at(data, length)), "write")
            count[0] = max(0, min(int(accepted), length))
            return status
        return call

    @staticmethod
    def _status(function):
        def call(context):
            answer = function()
            return PORT_OK if answer is None else int(answer) & 0xFFFFFFFF
        return call

    def _give_name(self, context, buffer):
        name = self._name() if callable(self._name) else self._name
        # One byte a character: the library keeps the low byte of each, so UTF-8 comes through.
        encoded = str(name).encode("utf-8")[:PRINTER_NAME_CHARS - 1]
        for index, byte in enumerate(encoded):
            buffer[index] = byte
        buffer[len(encoded)] = 0
        return PORT_OK
