"""prninfo on a real pseudo-terminal: what a person at a terminal sees and types."""
import os
import pty
import select
import signal
import time

from harness import PRNINFO


def run_on_terminal(args, answer=None, stdout_path=None, timeout=60, think=0):
    """Runs prninfo with stdin and stderr on a new pty (stdout too unless stdout_path is given).
    Types `answer` `think` seconds after the y/N question appears. Returns (exit status, what the
    terminal got)."""
    pid, master = pty.fork()
    if pid == 0:  # the child: nothing here may return into the test runner
        try:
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
