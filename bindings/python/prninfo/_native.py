# SPDX-License-Identifier: Apache-2.0
"""The two shared libraries, loaded once, with the prototypes of every function used."""

import ctypes
import os
import sys

from . import records
from .errors import LibraryNotFoundError

_WINDOWS = sys.platform == "win32"
_MAJOR = 1

# __stdcall on 32-bit Windows for the exports and every callback, the C convention elsewhere.
Library = ctypes.WinDLL if _WINDOWS else ctypes.CDLL
CALLBACK = ctypes.WINFUNCTYPE if _WINDOWS else ctypes.CFUNCTYPE

u32 = ctypes.c_uint32
i32 = ctypes.c_int32
Handle = ctypes.c_void_p
Port = ctypes.c_void_p
P_u32 = ctypes.POINTER(u32)

ProgressCallback = CALLBACK(None, i32, ctypes.c_void_p)
ReadCallback = CALLBACK(u32, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint8), u32, P_u32, u32)
WriteCallback = CALLBACK(u32, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint8), u32, P_u32, u32)
StatusCallback = CALLBACK(u32, ctypes.c_void_p)
NameCallback = CALLBACK(u32, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint16))


class PortCallbacks(ctypes.Structure):
    _fields_ = [
        ("Read", ReadCallback),
        ("Write", WriteCallback),
        ("CheckStatus", StatusCallback),
        ("BeginExchange", StatusCallback),
        ("EndExchange", StatusCallback),
        ("PurgeInput", StatusCallback),
        ("GetPrinterName", NameCallback),
    ]


def _file_names(stem):
    if _WINDOWS:
        return [stem + ".dll"]
    if sys.platform == "darwin":
        return ["lib%s.%d.dylib" % (stem, _MAJOR), "lib%s.dylib" % stem]
    return ["lib%s.so.%d" % (stem, _MAJOR), "lib%s.so" % stem]


# What each library is, and where it comes from, for the message when it cannot be found.
_WHAT = {
    "prninfo": "the prninfo library",
    "prninfo_host": "the C host library",
}
if _WINDOWS:
    _HOW_TO_GET = ("set PRNINFO_LIBRARY_PATH to the folder that holds prninfo.dll and "
                   "prninfo_host.dll (bin in the zip or in a build), or put both beside the "
                   "package's files")
else:
    _HOW_TO_GET = ("build them (cmake --build BUILD --target prninfo prninfo_host) and set "
                   "PRNINFO_LIBRARY_PATH=BUILD, or install the Debian package libprninfo1")


def _from_directory(directory, names):
    for name in names:
        path = os.path.join(directory, name)
        if os.path.exists(path):
            try:
                return Library(os.path.abspath(path))
            except OSError as error:
                # A file of another machine (a 32-bit DLL under a 64-bit Python) or no library.
                raise LibraryNotFoundError("cannot load %s: %s: it must be a library built for "
                                           "this Python (%d-bit)"
                                           % (path, error, ctypes.sizeof(ctypes.c_void_p) * 8))
    return None


def _load(stem):
    """From the directory PRNINFO_LIBRARY_PATH names if it is set; else from this package's own
    folder, where an application may put the libraries beside it; else through the system's
    loader."""
    names = _file_names(stem)
    wanted = "%s (%s)" % (names[0], _WHAT[stem])
    directory = os.environ.get("PRNINFO_LIBRARY_PATH")
    if directory:
        library = _from_directory(directory, names)
        if library is None:
            raise LibraryNotFoundError("PRNINFO_LIBRARY_PATH=%s holds no %s: %s"
                                       % (directory, wanted, _HOW_TO_GET))
        return library
    library = _from_directory(os.path.dirname(os.path.abspath(__file__)), names)
    if library is not None:
        return library
    failures = []
    for name in names:
        try:
            return Library(name)
        except OSError as error:
            failures.append(str(error))
    raise LibraryNotFoundError("cannot load %s from PRNINFO_LIBRARY_PATH (not set), the "
                               "package's folder or the system's libraries (%s): %s"
                               % (wanted, "; ".join(failures), _HOW_TO_GET))


class _Functions:
    """Every function of both libraries, by its C name."""

    def __init__(self, core, host):
        P_info = ctypes.POINTER(records.PrinterInformationRecord)
        P_counters = ctypes.POINTER(records.MaintenanceCounterRecord)
        self._library = core
        self._declare("Initialize", Handle, Port)
        self._declare("Finalize", None, ctypes.POINTER(Handle))
        self._declare("RegisterCallback", i32, Handle, ProgressCallback, ctypes.c_void_p)
        self._declare("UnregisterCallback", i32, Handle)
        self._declare("GetPrinterInformation", i32, Handle, P_info, i32)
        self._declare("GetMaintenanceCounterValue", i32, Handle, P_counters)
        self._declare("GetPrinterName", i32, Handle, ctypes.c_char_p, i32)
        self._declare("GetFirmVer", i32, Handle, ctypes.c_char_p, i32)
        self._declare("GetDipSwitchValue", i32, Handle, ctypes.POINTER(ctypes.c_uint16),
                      ctypes.POINTER(ctypes.c_uint16), i32)
        self._declare("GetDeviceID", i32, Handle, ctypes.POINTER(i32))
        self._declare("GetPrinterInfo", i32, Handle, u32, ctypes.POINTER(ctypes.c_uint8), u32,
                      P_u32)
        self._declare("GetMaintenanceCounter", i32, Handle, u32, u32, P_u32)
        self._declare("ResetMaintenanceCounter", i32, Handle, u32)
        for name in ("GetLineFeedCounter", "GetAutoCutCounter", "GetHeadEnergizationCounter",
                     "GetProductActiveTimeCounter", "GetMachineLineFeedCounter"):
            self._declare(name, i32, Handle, P_u32)
        for name in ("ResetLineFeedCounter", "ResetAutoCutCounter", "ResetHeadEnergizationCounter",
                     "ResetProductActiveTimeCounter", "ResetMachineLineFeedCounter",
                     "ResetFrontSlipCharCounter", "ResetBackSlipCharCounter",
                     "ResetReadMicrCounter", "ResetReadMicrCounterOrvik", "ResetASFCounter",
                     "ResetCheckScanCounter", "ResetCardScanCounter"):
            self._declare(name, i32, Handle)

        self._library = host
        self._declare("PrnInfoOpenPort", Port, ctypes.c_char_p, ctypes.c_char_p, u32)
        self._declare("PrnInfoCreatePort", Port, ctypes.POINTER(PortCallbacks), ctypes.c_void_p,
                      ctypes.c_char_p, u32)
        self._declare("PrnInfoDestroyPort", None, Port)
        self._declare("PrnInfoSetAnswerWait", i32, Port, u32)
        self._declare("PrnInfoPortOutcome", i32, Port, i32)
        self._declare("PrnInfoResultName", ctypes.c_char_p, i32)
        self._declare("PrnInfoResultMeaning", ctypes.c_char_p, i32)
        self._declare("PrnInfoHostVersion", ctypes.c_char_p)
        del self._library

    def _declare(self, name, result, *arguments):
        function = getattr(self._library, name)
        function.restype = result
        function.argtypes = list(arguments)
        setattr(self, name, function)


_functions = None


def functions():
    """Loads both libraries on first use, so that importing the package never fails."""
    global _functions
    if _functions is None:
        _functions = _Functions(_load("prninfo"), _load("prninfo_host"))
    return _functions
