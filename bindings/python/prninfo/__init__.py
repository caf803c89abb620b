# SPDX-License-Identifier: Apache-2.0
"""prninfo from Python: identity, configuration and wear counters of receipt printers, slip
printers and check scanners, through the prninfo library and its C host library (ctypes, no
compiled extension).

    import prninfo
    with prninfo.Printer("sim:") as printer:
        print(printer.info().firmware, printer.get("line-feeds"))

The libraries (libprninfo.so.1 and libprninfo_host.so.1, or prninfo.dll and prninfo_host.dll)
are loaded from the directory PRNINFO_LIBRARY_PATH names if it is set, else from this package's
own folder if they lie there, else through the system's loader.
"""

from . import counters
from .counters import COUNTERS
from .errors import Error, LibraryNotFoundError, PortOpenError, PrnInfoError
from .ports import (PORT_ERR_DEVICE, PORT_ERR_IO_5, PORT_ERR_NO_DATA, PORT_ERR_OFFLINE,
                    PORT_ERR_READ_PENDING, PORT_ERR_WRITE_BUSY, PORT_ERR_WRITE_RETRY, PORT_OK,
                    CallbackPort, Port, open_port)
from .printer import Counter, Information, Printer, result_meaning, result_name



def library_version():
    """The version of the C host library loaded: the project's one version number."""
    from . import _native
    return _native.functions().PrnInfoHostVersion().decode("ascii")


def __getattr__(name):
    # The version is the libraries' own, read when asked for, so it cannot drift from them.
    if name == "__version__":
        return library_version()
    raise AttributeError("module 'prninfo' has no attribute %r" % name)
