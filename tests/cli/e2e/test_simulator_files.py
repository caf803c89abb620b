# SPDX-License-Identifier: Apache-2.0
"""Files a user names to the simulator through the tool: a trace to replay, a profile. What once
made the tool grow without end (sim:replay?file=/dev/zero) or hang (a FIFO) is refused at once."""
import os
import tempfile
import unittest

from harness import run

OPEN_FAILED = 2


class FilesThatAreNoFiles(unittest.TestCase):
    def test_devices_fifos_and_huge_traces_are_refused_at_once(self):
        with tempfile.TemporaryDirectory() as directory:
            fifo = os.path.join(directory, "trace.jsonl")
            os.mkfifo(fifo)
            profile_fifo = os.path.join(directory, "profile.json")
            os.mkfifo(profile_fifo)
            huge = os.path.join(directory, "huge.jsonl")
            with open(huge, "wb") as file:
                file.truncate((64 << 20) + 1)  # sparse
            cases = [
                ("sim:replay?file=/dev/zero", "/dev/zero: not a regular file but a device"),
                ("sim:replay?file=" + fifo, fifo + ": not a regular file but a FIFO"),
                ("sim:replay?file=" + huge, huge + ": larger than 67108864 bytes"),
                ("sim:" + profile_fifo, profile_fifo + ": not a regular file but a FIFO"),
            ]
            for uri, message in cases:
                with self.subTest(uri=uri):
                    # A hang or a tool that reads without end fails here, by the bound.
                    result = run("info", "--json", "-d", uri, timeout=20)
                    self.assertEqual(result.status, OPEN_FAILED, result.stderr)
                    self.assertIn(message, result.json()["device"]["open_error"])


if __name__ == "__main__":
    unittest.main()
