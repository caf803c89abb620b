"""What the binding raises."""


class Error(Exception):
    """Anything prninfo raises."""


class PrnInfoError(Error):
    """A library call that returned a result code other than RC_SUCCESS."""

    def __init__(self, call, code, name):
        self.call = call
        self.code = code
        self.name = name or "unknown result code"
        super().__init__("%s: %s (%d)" % (call, self.name, code))


class PortOpenError(Error):
    """A port that could not be made: a bad URI, a device that cannot be opened, bad callbacks."""

    def __init__(self, what, reason):
        self.what = what
        self.reason = reason
        super().__init__(reason)
