# SPDX-License-Identifier: Apache-2.0
"""The package as it is installed: where it finds the two libraries, what it says when it finds
none, and the meaning every result code carries. Each lookup runs in an interpreter of its own,
which loads the libraries once, and is read back from the files the process has mapped."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import prninfo

LIBRARIES = ("libprninfo.so.1", "libprninfo_host.so.1")
PACKAGE = pathlib.Path(prninfo.__file__).resolve().parent

# Prints where each library was mapped from, or the error loading them raised.
LOOKUP = """
import prninfo
try:
    prninfo.library_version()
except prninfo.LibraryNotFoundError as error:
    print("error:", error)
else:
    with open("/proc/self/maps") as maps:
        paths = sorted({line.split()[-1] for line in maps if "libprninfo" in line})
    print("\\n".join(paths))
"""


@pytest.fixture
def built():
    """The directory of the libraries under test."""
    directory = os.environ.get("PRNINFO_LIBRARY_PATH")
    if not directory or not sys.platform.startswith("linux"):
        pytest.skip("needs PRNINFO_LIBRARY_PATH and Linux's /proc/self/maps")
    return pathlib.Path(directory).resolve()


def package_copy(root, libraries_from=None, only=LIBRARIES):
    """A copy of the package under test in root, with the libraries beside its files if asked."""
    target = root / "prninfo"
    shutil.copytree(PACKAGE, target, ignore=shutil.ignore_patterns("__pycache__", "*.so*"))
    if libraries_from is not None:
        for name in only:
            shutil.copy(libraries_from / name, target / name)  # the file behind the link
    return target


def lookup(path, **environment):
    """What LOOKUP prints with the package of path and nothing else set that finds a library."""
    clean = {key: value for key, value in os.environ.items()
             if key not in ("PRNINFO_LIBRARY_PATH", "LD_LIBRARY_PATH", "PYTHONPATH")}
    clean.update(PYTHONPATH=str(path), PYTHONDONTWRITEBYTECODE="1", **environment)
    result = subprocess.run([sys.executable, "-c", LOOKUP], env=clean, cwd=str(path),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return result.stdout.decode("utf-8", "replace").strip()


def only_mapped_from(output, directory):
    mapped = [pathlib.Path(line).parent for line in output.splitlines()]
    return len(mapped) == 2 and all(parent == directory for parent in mapped)


def test_the_libraries_beside_the_package_are_found_without_any_setting(built, tmp_path):
    target = package_copy(tmp_path, libraries_from=built)
    output = lookup(tmp_path)
    assert only_mapped_from(output, target), output


def test_prninfo_library_path_comes_before_the_package_folder(built, tmp_path):
    package_copy(tmp_path, libraries_from=built)
    output = lookup(tmp_path, PRNINFO_LIBRARY_PATH=str(built))
    assert only_mapped_from(output, built), output


def test_the_system_loader_finds_them_without_either(built, tmp_path):
    package_copy(tmp_path)
    output = lookup(tmp_path, LD_LIBRARY_PATH=str(built))
    assert only_mapped_from(output, built), output


def test_no_library_anywhere_says_where_it_looked_and_how_to_build_them(built, tmp_path):
    package_copy(tmp_path)
    output = lookup(tmp_path)
    if not output.startswith("error:"):
        pytest.skip("this machine's loader finds installed libraries: " + output)
    for words in ("libprninfo.so.1", "PRNINFO_LIBRARY_PATH", "package's folder", "--target",
                  "prninfo_host", "libprninfo1"):
        assert words in output


def test_a_directory_without_the_host_library_names_it_and_its_target(built, tmp_path):
    lonely = tmp_path / "lib"
    lonely.mkdir()
    shutil.copy(built / LIBRARIES[0], lonely / LIBRARIES[0])
    package_copy(tmp_path / "package")
    output = lookup(tmp_path / "package", PRNINFO_LIBRARY_PATH=str(lonely))
    assert output.startswith("error:") and "libprninfo_host.so.1 (the C host library)" in output
    assert "--target prninfo prninfo_host" in output


def test_every_result_code_the_library_names_has_a_meaning():
    named = {code: prninfo.result_name(code) for code in range(-10000, 2)
             if prninfo.result_name(code) is not None}
    assert len(named) >= 16
    meanings = {code: prninfo.result_meaning(code) for code in named}
    assert all(meaning != prninfo.errors.UNKNOWN_MEANING for meaning in meanings.values())
    assert meanings[-64] == "the device did not answer"
    assert prninfo.result_meaning(-1) == prninfo.errors.UNKNOWN_MEANING


def test_a_failed_call_says_what_its_code_means():
    with prninfo.Printer("sim:?drop=1") as printer:
        printer.firmware()
        with pytest.raises(prninfo.PrnInfoError) as raised:
            printer.firmware()
    assert raised.value.meaning == "the link is down or the device is offline"
    assert str(raised.value) == (
        "GetFirmVer: RC_ERR_PORT_OFFLINE (-60): the link is down or the device is offline")


def test_a_file_that_is_no_library_for_this_python_is_named_with_why(built, tmp_path):
    wrong = tmp_path / "lib"
    wrong.mkdir()
    (wrong / LIBRARIES[0]).write_bytes(b"MZ not a library of this machine")
    package_copy(tmp_path / "package")
    output = lookup(tmp_path / "package", PRNINFO_LIBRARY_PATH=str(wrong))
    assert output.startswith("error:") and str(wrong / LIBRARIES[0]) in output, output
    assert "built for this Python" in output
