# SPDX-License-Identifier: Apache-2.0
"""The front page and the pages of docs/ as a reader follows them: the two commands first, every
link to a page and a heading that is there, every script named one that exists, and every
prninfo command they show on a simulated device one the tool still takes."""
import pathlib
import re
import shlex
import unittest

from harness import run

ROOT = next(folder for folder in pathlib.Path(__file__).resolve().parents
            if (folder / "README.md").is_file() and (folder / "docs").is_dir())
PAGES = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]


def anchors(path):
    """The anchors of a page's headings, as a Markdown renderer makes them."""
    found, fence = set(), False
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            fence = not fence
        if not fence and line.startswith("#"):
            title = line.lstrip("#").strip().lower()
            found.add(re.sub(r"[^\w\- ]", "", title).replace(" ", "-"))
    return found


def shell_lines(path):
    """The lines of a page's sh code blocks."""
    lines, inside = [], False
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            inside = line.strip() == "```sh"
            continue
        if inside:
            lines.append(line)
    return lines


class Docs(unittest.TestCase):
    def test_the_front_page_starts_with_the_two_commands(self):
        lines = (ROOT / "README.md").read_text(encoding="utf-8").splitlines()
        self.assertTrue(lines[0].endswith(": `bash scripts/setup.sh && bash scripts/demo.sh`"))
        self.assertTrue(lines[2].endswith(": `bash scripts/setup.sh && bash scripts/test.sh`"))

    def test_every_link_reaches_its_page_and_heading(self):
        for page in PAGES:
            text = page.read_text(encoding="utf-8")
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"^[a-z]+://", target):
                    continue
                with self.subTest(page=page.name, target=target):
                    file, _, anchor = target.partition("#")
                    linked = (page.parent / file).resolve() if file else page
                    self.assertTrue(linked.exists(), target)
                    if anchor:
                        self.assertIn(anchor, anchors(linked))

    def test_every_script_named_exists(self):
        for page in PAGES:
            for script in set(re.findall(r"\bscripts/[\w.-]+\.(?:sh|py)\b",
                                         page.read_text(encoding="utf-8"))):
                with self.subTest(page=page.name, script=script):
                    self.assertTrue((ROOT / script).is_file())

    def test_the_commands_shown_on_simulated_devices_run(self):
        shown = 0
        for page in PAGES:
            for line in shell_lines(page):
                command = line.split(" #")[0].strip()
                if not command.startswith("prninfo ") or "sim:" not in command:
                    continue
                words = shlex.split(command)[1:]
                if any(w.startswith(("tcp:", "serial:", "usblp:", "usb:", "-o", "--output", ">"))
                       for w in words) or "exporter" in words or "reset" in words:
                    continue
                shown += 1
                with self.subTest(page=page.name, command=command):
                    result = run(*words, timeout=120)
                    # Understood (bit 0 clear) and never the tool's own failure (bit 5).
                    self.assertEqual(result.status & (1 | 32), 0, result.stderr)
        self.assertGreater(shown, 0)


if __name__ == "__main__":
    unittest.main()
