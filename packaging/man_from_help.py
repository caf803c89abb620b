#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Manual pages from a program's --help, at build time, so that they say what the program says.

    man_from_help.py --program PATH --name NAME --version VERSION --out DIR
                     [--subcommands] [--see-also PAGE(S)]... [--see-also SUBCOMMAND=PAGE(S)]...

Writes DIR/NAME.1.gz and, with --subcommands, DIR/NAME-SUBCOMMAND.1.gz for every subcommand the
program's --help lists, each from `NAME SUBCOMMAND --help`. Pages left from an earlier run are
removed. The help is read as the tool writes it: a description, a Usage line, CLI11's sections
(Positionals, Options, Subcommands, option groups) and a footer of paragraphs, titled lists and
examples. A footer titled "Examples" becomes EXAMPLES, "Exit status..." EXIT STATUS, another
short title a section of its name; the rest goes to NOTES. A subcommand's page also has the
program's own options and exit status."""

import argparse
import datetime
import gzip
import os
import re
import subprocess
import sys

# A list entry: a term, then at least two spaces, then its description.
_GAP = re.compile(r"\S(\s{2,})\S")
# CLI11 starts a description in this column, after one space at least, or on the next line when
# the term reaches it.
_CLI11_COLUMN = 30


def split_entry(line, column):
    """(term, description) of a list line, or None when it has no description."""
    if column == _CLI11_COLUMN and len(line) > column and line[column - 1] == " " and \
            line[column] != " " and line[:column].strip():
        return line[:column].strip(), line[column:].strip()
    gap = _GAP.search(line)
    if gap:
        return line[:gap.start(1) + 1].strip(), line[gap.end(1) - 1:].strip()
    return None


class Block:
    """A titled part of the help: its title (None for plain text) and its lines."""

    def __init__(self, title, lines):
        self.title = title
        self.lines = lines


def run_help(program, arguments):
    environment = dict(os.environ, COLUMNS="80", NO_COLOR="1")
    result = subprocess.run([program] + arguments + ["--help"], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment,
                            timeout=60, check=False)
    if result.returncode != 0:
        raise SystemExit("%s %s --help failed (%d)" % (program, " ".join(arguments),
                                                         result.returncode))
    return result.stdout.decode("utf-8", "replace").expandtabs()


def is_indented(line):
    return line.startswith(" ")


def split_help(text):
    """(description lines, usage, blocks) of a help text."""
    lines = [line.rstrip() for line in text.splitlines()]
    usage_at = next((i for i, line in enumerate(lines) if line.startswith("Usage:")), None)
    if usage_at is None:
        raise SystemExit("the help has no Usage line")
    description = [line for line in lines[:usage_at] if line]
    usage = lines[usage_at][len("Usage:"):].strip()
    blocks = []
    i = usage_at + 1
    while i < len(lines):
        line = lines[i]
        if not line:
            i += 1
            continue
        if is_indented(line):
            start = i
            while i < len(lines) and lines[i] and is_indented(lines[i]):
                i += 1
            blocks.append(Block(None, lines[start:i]))
            continue
        # A line at the margin: the title of the indented lines below it if it ends with a
        # colon, else text (with the indented lines that continue it, if any).
        start = i
        i += 1
        while i < len(lines) and lines[i] and is_indented(lines[i]):
            i += 1
        if line.endswith(":") and i > start + 1:
            blocks.append(Block(line[:-1], lines[start + 1:i]))
        elif i > start + 1:
            blocks.append(Block(None, lines[start:i]))
        else:
            # Consecutive lines at the margin are one paragraph.
            # A margin line with indented lines below it opens a block of its own.
            while i < len(lines) and lines[i] and not is_indented(lines[i]) and \
                    not lines[i].endswith(":") and \
                    not (i + 1 < len(lines) and is_indented(lines[i + 1])):
                i += 1
            blocks.append(Block("", lines[start:i]))
    return description, usage, blocks


def parse_list(lines):
    """Entries (term, description) of a two-column list, and None entries for sentences in it:
    [(term, description) or (None, sentence)]. A description may go on below its term, indented
    to the description's column; a term may go on below itself when it has no description yet."""
    column = None
    for line in lines:
        gap = _GAP.search(line)
        if gap:
            column = gap.end(1)
            break
    column = column or 1 << 30
    entries = []
    term_indent = 0
    for i, line in enumerate(lines):
        indent = len(line) - len(line.lstrip())
        text = line.strip()
        split = split_entry(line, column)
        following = lines[i + 1] if i + 1 < len(lines) else ""
        deeper_below = indent < len(following) - len(following.lstrip()) < column
        last = entries[-1] if entries else (None, None)
        # A term cut where the help wrapped it (a URI at an &) goes on without a space.
        goes_on = last[0] is not None and not last[1] and indent > term_indent
        if indent >= column and last[0] is not None:
            entries[-1] = (last[0], (last[1] + " " + text).strip())
        elif split:
            term, description = split
            if goes_on:
                entries[-1] = (last[0] + term, description)
            else:
                entries.append((term, description))
                term_indent = indent
        elif goes_on:
            entries[-1] = (last[0] + text, "")
        elif deeper_below or indent > 3 or text.startswith("-") or not entries:
            entries.append((text, ""))
            term_indent = indent
        else:
            entries.append((None, text))
    return entries


def escape(text):
    """Text as roff shows it: backslashes and minus signs escaped, other characters by name, and
    a word too long for a line (a URI) given places to break after its & | , and ?."""
    words = []
    for word in text.split(" "):
        out = []
        for char in word:
            if char == "\\":
                out.append("\\e")
            elif char == "-":
                out.append("\\-")
            elif ord(char) > 126 or ord(char) < 32:
                out.append("\\[u%04X]" % ord(char))
            else:
                out.append(char)
            if len(word) > 40 and char in "&|,?":
                out.append("\\:")
        words.append("".join(out))
    text = " ".join(words)
    return "\\&" + text if text[:1] in (".", "'") else text


def bold(text):
    return "\\fB" + escape(text) + "\\fR"


def italic(text):
    return "\\fI" + escape(text) + "\\fR"


def option_term(term):
    """-d,--device URI ... as roff, and the default it shows (HOST:PORT=127.0.0.1:9877)."""
    names, _, argument = term.partition(" ")
    if not names.startswith("-"):
        return italic(term), None
    default = None
    # CLI11 shows a default after the type: HOST:PORT=127.0.0.1:9877; COUNTER=N is a type.
    if "=" in argument:
        shown_type, value = argument.split("=", 1)
        if value and " " not in value and not re.fullmatch(r"[A-Z]+", value):
            argument, default = shown_type, value
    # CLI11 shows a type and a check of the same name twice: FILE:FILE.
    parts = argument.split(":")
    if len(parts) == 2 and parts[0] == parts[1]:
        argument = parts[0]
    shown = ", ".join(bold(name) for name in names.split(","))
    if argument:
        shown += " " + italic(argument)
    return shown, default


def sentence(text):
    return text if not text or text[-1] in ".!?:" else text + "."


class Page:
    def __init__(self, name, version, date):
        self.name = name
        self.roff = ['.TH %s 1 "%s" "%s" "User Commands"' % (escape(name.upper()), date,
                                                             escape(version)),
                     # Option names and URIs read badly split or stretched: lines may end short.
                     ".nh", ".ad l"]

    def section(self, title):
        self.roff.append('.SH "%s"' % title)

    def subsection(self, title):
        self.roff.append('.SS "%s"' % escape(title))

    def paragraph(self, text):
        self.roff += [".PP", escape(text)]

    def display(self, lines):
        indent = min(len(line) - len(line.lstrip()) for line in lines)
        self.roff += [".PP", ".RS 2", ".nf"]
        self.roff += [escape(line[indent:]) for line in lines]
        self.roff += [".fi", ".RE"]

    def entry(self, term, description, more=""):
        """A term (roff) with its description (text) and what follows that (roff)."""
        self.roff += [".TP", term]
        if description or more:
            self.roff.append(escape(description) + more)

    def options(self, lines):
        for term, description in parse_list(lines):
            if term is None:
                self.paragraph(description)
                continue
            shown, default = option_term(term)
            if default is not None:
                description = sentence(description) + " Default: " + default + "."
            self.roff += [".TP", shown]
            if description:
                self.roff.append(escape(description))

    def definitions(self, lines, show_term=bold):
        for term, description in parse_list(lines):
            if term is None:
                self.paragraph(description)
            else:
                self.entry(show_term(term), description)

    def examples(self, lines):
        """Commands at the block's left, each with what deeper lines or a trailing (...) say of
        it; a command ending in a backslash goes on in the next line."""
        left = min(len(line) - len(line.lstrip()) for line in lines)
        examples = []
        continued = False
        for line in lines:
            text = line.strip()
            indent = len(line) - len(line.lstrip())
            # A deeper line right below a command that is one word or an option goes on with
            # the command where the help wrapped it (--warn, then auto-cuts=N).
            wrapped = examples and not examples[-1][1] and indent > left and \
                (" " not in text or text.startswith("-"))
            if continued or wrapped:
                examples[-1][0].append("    " + text)
            elif indent == left or not examples:
                examples.append(([text], []))
            else:
                examples[-1][1].append(text)
            continued = text.endswith("\\")
            if not continued:
                # A note after the command, two spaces on: (asks y/N on a terminal).
                command = examples[-1][0]
                note = re.search(r"\S\s{2,}(\S.*)$", command[-1])
                if note:
                    command[-1] = command[-1][:note.start() + 1]
                    text = note.group(1)
                    if text.startswith("(") and text.endswith(")"):
                        text = text[1:-1]
                    examples[-1][1].insert(0, text)
        for command, notes in examples:
            self.roff += [".TP" if notes else ".PP"]
            if len(command) > 1:
                self.roff.append(".nf")
            self.roff += [bold(part) for part in command]
            if len(command) > 1:
                self.roff.append(".fi")
            if notes:
                self.roff.append(escape(sentence(" ".join(notes))))

    def text(self, blocks):
        for block in blocks:
            if block.title:
                self.paragraph(block.title + ":")
                self.display(block.lines)
            elif block.title == "":
                self.paragraph(" ".join(line.strip() for line in block.lines))
            else:
                self.display(block.lines)

    def write(self, directory):
        path = os.path.join(directory, self.name + ".1.gz")
        data = ("\n".join(self.roff) + "\n").encode("ascii")
        # Without a name or time inside, as Debian ships manual pages.
        with open(path, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw,
                                                      compresslevel=9, mtime=0) as packed:
            packed.write(data)


def own_section(title):
    """The section a footer title names (Examples, Exit status, Devices), or None."""
    head = re.split(r" \(|,", title, maxsplit=1)[0].strip()
    if head.lower().startswith("example"):
        return "EXAMPLES", ""
    if head.lower() == "exit status":
        return "EXIT STATUS", title[len(head):].lstrip(", ")
    if head and len(head.split()) <= 2:
        return head.upper(), title[len(head):].strip()
    return None, None


def is_option_list(block):
    return block.title and all(line.strip().startswith("-") or
                               len(line) - len(line.lstrip()) > 4 for line in block.lines)


class Help:
    """A help text taken apart."""

    def __init__(self, text):
        description, self.usage, blocks = split_help(text)
        self.description = " ".join(description)
        self.sections = {}  # CLI11's: Positionals, Options, Subcommands, option groups
        self.groups = []
        self.footer = []
        for block in blocks:
            if block.title in ("Positionals", "Options", "Subcommands"):
                self.sections[block.title] = block.lines
            elif is_option_list(block) and not self.footer:
                self.groups.append(block)
            else:
                self.footer.append(block)

    def subcommands(self):
        return [term for term, _ in parse_list(self.sections.get("Subcommands", []))
                if term is not None]

    def exit_status(self):
        return next((block for block in self.footer
                     if block.title and own_section(block.title)[0] == "EXIT STATUS"), None)


def summary(description, name):
    text = description
    if text.lower().startswith(name.lower() + ":"):
        text = text[len(name) + 1:].strip()
    if len(text) > 1 and text[0].isupper() and text[1].islower():
        text = text[0].lower() + text[1:]
    return text.rstrip(".")


def make_page(page_name, help_text, version, date, see_also, program_help=None):
    help_ = Help(help_text)
    page = Page(page_name, version, date)
    page.section("NAME")
    page.roff.append("%s \\- %s" % (escape(page_name), escape(summary(help_.description,
                                                                       page_name))))
    page.section("SYNOPSIS")
    # The program as CLI11 names it (its path as run, here), then the subcommand's name.
    words = help_.usage.split()
    command = [os.path.basename(words[0])] + words[1:2 if program_help is not None else 1]
    rest = words[len(command):]
    page.roff.append(bold(" ".join(command)) + (" " + escape(" ".join(rest)) if rest else ""))
    page.section("DESCRIPTION")
    description = help_.description
    if description.lower().startswith(page_name.lower() + ":"):
        description = description[len(page_name) + 1:].strip()
        description = description[:1].upper() + description[1:]
    page.paragraph(sentence(description))

    page.section("OPTIONS")
    for term, description in parse_list(help_.sections.get("Positionals", [])):
        if term is not None and term.endswith(" REQUIRED"):
            term, description = term[:-len(" REQUIRED")], "Required. " + description
        page.entry(italic(term) if term is not None else "", description)
    page.options(help_.sections.get("Options", []))
    for group in help_.groups:
        page.subsection(group.title)
        page.options(group.lines)
    if program_help is not None:
        page.subsection("Options of every subcommand (%s --help)" % program_help.name)
        page.options([line for line in program_help.help.sections.get("Options", [])
                      if not re.match(r"\s*(-h,)?--(help|version)\b", line)])

    if help_.subcommands():
        page.section("COMMANDS")
        for term, description in parse_list(help_.sections["Subcommands"]):
            if term is not None:
                page.entry(bold(term), sentence(description) + " See ",
                           bold("%s-%s" % (page_name, term)) + "(1).")

    notes = []
    sections = []
    for block in help_.footer:
        section, intro = own_section(block.title) if block.title else (None, None)
        if section is None:
            notes.append(block)
        else:
            sections.append((section, intro, block))
    if program_help is not None:
        status = program_help.help.exit_status()
        if status is not None and not any(s == "EXIT STATUS" for s, _, _ in sections):
            sections.append(("EXIT STATUS",) + own_section(status.title)[1:] + (status,))

    order = ["EXIT STATUS", "EXAMPLES"]
    for section, intro, block in sorted(sections, key=lambda s: (s[0] in order,
                                                                  order.index(s[0])
                                                                  if s[0] in order else 0)):
        if section == "EXAMPLES" and notes:
            page.section("NOTES")
            page.text(notes)
            notes = []
        page.section(escape(section))
        if intro:
            if intro.startswith("(") and intro.endswith(")"):
                intro = intro[1:-1]
            page.paragraph(sentence(intro[0].upper() + intro[1:]))
        if section == "EXAMPLES":
            page.examples(block.lines)
        else:
            page.definitions(block.lines)
    if notes:
        page.section("NOTES")
        page.text(notes)

    page.section("SEE ALSO")
    page.roff.append(", ".join(bold(re.sub(r"\(.*", "", reference)) +
                               re.sub(r"^[^(]*", "", reference) for reference in see_also))
    return page, help_


class ProgramHelp:
    def __init__(self, name, help_):
        self.name = name
        self.help = help_


def build_date():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    when = (datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch
            else datetime.datetime.now(datetime.timezone.utc))
    return when.strftime("%Y-%m-%d")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--subcommands", action="store_true")
    parser.add_argument("--see-also", action="append", default=[])
    arguments = parser.parse_args(argv)

    general = [item for item in arguments.see_also if "=" not in item]
    particular = {}
    for item in arguments.see_also:
        if "=" in item:
            subcommand, page = item.split("=", 1)
            particular.setdefault(subcommand, []).append(page)

    os.makedirs(arguments.out, exist_ok=True)
    for old in os.listdir(arguments.out):
        if old.endswith(".1.gz"):
            os.remove(os.path.join(arguments.out, old))

    date = build_date()
    version = "%s %s" % (arguments.name, arguments.version)
    top_help = run_help(arguments.program, [])
    subcommands = Help(top_help).subcommands() if arguments.subcommands else []
    pages = ["%s-%s(1)" % (arguments.name, subcommand) for subcommand in subcommands]
    others = sorted({page for pages_ in particular.values() for page in pages_})
    page, help_ = make_page(arguments.name, top_help, version, date, pages + others + general)
    page.write(arguments.out)
    program = ProgramHelp(arguments.name, help_)
    for subcommand in subcommands:
        page, _ = make_page("%s-%s" % (arguments.name, subcommand),
                            run_help(arguments.program, [subcommand]), version, date,
                            ["%s(1)" % arguments.name] + particular.get(subcommand, []) +
                            general, program)
        page.write(arguments.out)


if __name__ == "__main__":
    main(sys.argv[1:])
