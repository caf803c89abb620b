"""What the binding raises."""

# What each result code means, in a line: the words the prninfo tool uses.
MEANINGS = {
    "RC_SUCCESS": "completed",
    "RC_ERR_UNKNOWN":
        "unknown failure (also: a flag query got no usable answer, or the port offers no name)",
    "RC_ERR_PARAMETER": "invalid parameter, or a text too long for its buffer",
    "RC_ERR_COMMAND": "the command could not be built or parsed",
    "RC_ERR_NOT_SUPPORTED": "command not supported by the library",
    "RC_ERR_INTERNAL_8": "internal status 8",
    "RC_ERR_RESPONSE": "the device's answer was not of the expected form",
    "RC_ERR_PORT_DEVICE": "the port reported a device error",
    "RC_ERR_PORT_BUSY": "the port stayed busy through every retry",
    "RC_ERR_NO_RESPONSE": "the device did not answer",
    "RC_ERR_PORT_OFFLINE": "the link is down or the device is offline",
    "RC_ERR_PORT_IO": "input/output error on the link",
    "RC_ERR_MEMORY": "out of memory",
    "RC_ERR_INTERNAL_7": "internal status 7",
    "RC_ERR_BUFFER_SIZE": "the buffer is too small for the answer",
    "RC_ERR_INTERNAL_5": "internal status 5",
}
UNKNOWN_MEANING = "a code the library does not define"


def meaning(name):
    """The one-line meaning of a result code by its name (None: a code the library lacks)."""
    return MEANINGS.get(name, UNKNOWN_MEANING) if name else UNKNOWN_MEANING


class Error(Exception):
    """Anything prninfo raises."""


class LibraryNotFoundError(Error, OSError):
    """One of the two libraries could not be loaded; the message says where it was looked for
    and how to get it."""


class PrnInfoError(Error):
    """A library call that returned a result code other than RC_SUCCESS: .call, .code, .name
    ("RC_ERR_NO_RESPONSE") and .meaning ("the device did not answer")."""

    def __init__(self, call, code, name):
        self.call = call
        self.code = code
        self.name = name or "unknown result code"
        self.meaning = meaning(name)
        super().__init__("%s: %s (%d): %s" % (call, self.name, code, self.meaning))


class PortOpenError(Error):
    """A port that could not be made: a bad URI, a device that cannot be opened, bad callbacks."""

    def __init__(self, what, reason):
        self.what = what
        self.reason = reason
        super().__init__(reason)
