"""The package's table of exports against the library's export list and the header, and its
copy of the status names against the table the simulator and the tool are built from."""

from __future__ import annotations

import ctypes
import os
import re
from typing import Any, Dict, List, Tuple

import corvane
from conftest import SOURCE
from corvane import _library, _names

C_TYPES: Dict[str, Any] = {
    "void": None,
    "uint8_t": ctypes.c_uint8,
    "int32_t": ctypes.c_int32,
    "const uint8_t*": ctypes.c_char_p,
    "uint8_t*": ctypes.POINTER(ctypes.c_uint8),
}


def read(path: str) -> str:
    with open(os.path.join(SOURCE, path)) as f:
        return f.read()


def header_functions() -> List[Tuple[str, Any, List[Any]]]:
    """The C functions that corvane.h declares, with the ctypes of their result and arguments."""
    text = read("corvane/corvane.h")
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = text.split('extern "C" {', 1)[1].split("#ifdef __cplusplus", 1)[0]
    functions = []
    for result, name, args in re.findall(r"CORVANE_API\s+([\w ]+?\**)\s*(\w+)\(([^)]*)\);",
                                         " ".join(text.split())):
        types = []
        for arg in args.split(","):
            arg = arg.strip()
            if arg == "void":
                continue
            types.append(C_TYPES[re.sub(r"\s*\w+$", "", arg).replace(" *", "*")])
        functions.append((name, C_TYPES[result.strip()], types))
    return functions


def test_the_table_is_the_header() -> None:
    declared = header_functions()
    assert len(declared) == 63
    assert [(n, r, list(a)) for n, r, a in _library.EXPORTS] == declared


def test_every_export_is_bound_or_left_out_by_name() -> None:
    listed = [line.strip() for line in read("corvane/tests/exports.txt").splitlines()
              if line.strip() and not line.startswith("#")]
    assert sorted(listed) == sorted([n for n, _, _ in _library.EXPORTS] + _library.LEFT_OUT)


def test_the_library_has_every_export_of_the_table() -> None:
    bound = _library.bind(ctypes.CDLL(os.environ["CORVANE_LIBRARY"]))
    assert sorted(bound) == sorted(n for n, _, _ in _library.EXPORTS)
    assert bound["RF_ISO14443A_select"].argtypes[0] is ctypes.c_char_p


def names_in(table: str) -> Dict[int, str]:
    source = read("tools/corvane-status/status_names.cpp")
    body = re.search(r"const Name %s\[\] = \{(.*?)\n\};" % table, source, re.S)
    assert body is not None
    return {int(code, 16): name for code, name in re.findall(r'\{0x([0-9A-F]{2}), "([^"]+)"',
                                                             body.group(1))}


def test_status_names_are_the_tools() -> None:
    assert _names.MODULE_STATUSES == names_in("kModule")
    assert _names.TAG_ERRORS == names_in("kTag")


def test_version_is_the_librarys() -> None:
    version = re.search(r"add_library\(corvane SHARED.*?VERSION (\S+) SOVERSION 1",
                        read("corvane/CMakeLists.txt"), re.S)
    assert version is not None and corvane.__version__ == version.group(1)
