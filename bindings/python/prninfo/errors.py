# SPDX-License-Identifier: Apache-2.0
"""What the binding raises."""

UNKNOWN_MEANING = "a code the library does not define"


class Error(Exception):
    """Anything prninfo raises."""


class LibraryNotFoundError(Error, OSError):
    """One of the two libraries could not be loaded; the message says where it was looked for
    and how to get it."""


class PrnInfoError(Error):
    """A library call that returned a result code other than RC_SUCCESS: .call, .code, .name
    ("RC_ERR_NO_RESPONSE") and .meaning ("the device did not answer")."""

    def __init__(self, call, code, name, meaning):
        self.call = call
        self.code = code
        self.name = name or "unknown result code"
        self.meaning = meaning or UNKNOWN_MEANING
        super().__init__("%s: %s (%d): %s" % (call, self.name, code, self.meaning))


class PortOpenError(Error):
    """A port that could not be made: a bad URI, a device that cannot be opened, bad callbacks."""

    def __init__(self, what, reason):
        self.what = what
        self.reason = reason
        super().__init__(reason)
