# SPDX-License-Identifier: Apache-2.0
"""prninfo on a real pseudo-terminal: what a person at a terminal sees and types."""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import termios
import time

from harness import PRNINFO


def run_on_terminal(args, answer=None, stdout_path=None, timeout=60, think=0, columns=None):
    """Runs prninfo with stdin and stderr on a new pty (stdout too unless stdout_path is given),
    `columns` wide if given. Types `answer` `think` seconds after the y/N question appears.
    Returns (exit status, what the terminal got)."""
    pid, master = pty.fork()
    if pid == 0:  # the child: nothing here may return into the test runner
        try:
            if columns is not None:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, columns, 0, 0))
            if stdout_path is not None:
                fd = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
                os.dup2(fd, 1)
            environment = {k: v for k, v in os.environ.items() if k != "PRNINFO_DEVICE"}
            environment["TERM"] = "xterm"
            os.execve(PRNINFO, [PRNINFO, *args], environment)
        finally:
            os._exit(127)
    seen = b""
    answered = answer is None
    deadline = time.monotonic() + timeout
    try:
        while True:
            if time.monotonic() > deadline:
                os.kill(pid, signal.SIGKILL)
                break
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # every end of the terminal closed: the child is done
                    break
                if not chunk:
                    break
                seen += chunk
            if not answered and b"[y/N] " in seen:
                time.sleep(think)  # a person reading the question
                os.write(master, answer.encode() + b"\n")
                answered = True
    finally:
        _, status = os.waitpid(pid, 0)
        os.close(master)
    return os.waitstatus_to_exitcode(status), seen.decode("utf-8", "replace")


class Screen:
    """What a terminal of `columns` columns shows after the output of a program: text, line
    ends, and the cursor movements and erasures the tool uses. It wraps a line that reaches the
    last column as a terminal does, and counts each time that happened."""

    CONTROL = re.compile(r"\x1b\[(\d*)([A-Za-z])|([\r\n])|([^\x1b\r\n]+)|(\x1b)")

    def __init__(self, columns):
        self.columns = columns
        self.lines = [[]]
        self.row = 0
        self.column = 0  # == columns: the next character goes to the next line
        self.wraps = 0

    def feed(self, text):
        for match in self.CONTROL.finditer(text):
            number, command, line_end, printable, stray = match.groups()
            if command is not None:
                self._escape(int(number or 1), command)
            elif line_end == "\r":
                self.column = 0
            elif line_end == "\n":
                self._down()
            elif printable is not None:
                for character in printable:
                    self._put(character)
            else:
                raise AssertionError("an escape the tool does not use: %r" % text[match.start():][:8])
        return self

    def text(self):
        """The lines shown, without trailing spaces, and without the empty ones at the end."""
        shown = ["".join(line).rstrip() for line in self.lines]
        while shown and not shown[-1]:
            shown.pop()
        return "\n".join(shown)

    def _escape(self, number, command):
        if command == "A":
            self.row = max(0, self.row - number)
            self.column = min(self.column, self.columns - 1)
        elif command == "J":  # from the cursor to the end of the screen
            del self.lines[self.row][self.column:]
            del self.lines[self.row + 1:]
        elif command == "K":
            del self.lines[self.row][self.column:]
        else:
            raise AssertionError("an escape the tool does not use: ESC[%d%s" % (number, command))

    def _down(self):
        self.row += 1
        if self.row == len(self.lines):
            self.lines.append([])

    def _put(self, character):
        if self.column == self.columns:
            self.wraps += 1
            self._down()
            self.column = 0
        line = self.lines[self.row]
        line.extend(" " * (self.column - len(line)))
        if self.column < len(line):
            line[self.column] = character
        else:
            line.append(character)
        self.column += 1
