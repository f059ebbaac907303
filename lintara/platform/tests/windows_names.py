#!/usr/bin/env python3
"""The core and the server build for Windows as they stand: no identifier of theirs is a macro
of <windows.h> (a macro renames a name in the files that include it and not in the others),
and each source compiles with that header in force and a 16-bit wchar_t.

    windows_names.py CXX ROOT SOURCE...
"""
import concurrent.futures
import re
import subprocess
import sys

cxx, root, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
header = "#include <winsock2.h>\n#include <windows.h>\n"

defines = subprocess.run([cxx, "-std=c++20", "-dM", "-E", "-x", "c++", "-"], input=header, text=True,
                         capture_output=True, check=True).stdout
# The standard library's own macros (errno, SIZE_MAX) are everyone's.
standard = "".join(f"#include <{h}>\n" for h in (
    "cassert", "cerrno", "climits", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring",
    "ctime", "cwchar", "algorithm", "atomic", "chrono", "condition_variable", "deque",
    "filesystem", "fstream", "functional", "list", "memory", "mutex", "optional", "random",
    "string", "string_view", "system_error", "thread", "utility", "vector"))
standard_defines = subprocess.run([cxx, "-std=c++20", "-dM", "-E", "-x", "c++", "-"],
                                  input=standard, text=True, capture_output=True,
                                  check=True).stdout


def macro_names(text):
    return {m.group(1) for m in re.finditer(r"^#define ([A-Za-z][A-Za-z0-9_]*)", text, re.M)}


macros = macro_names(defines) - macro_names(standard_defines)

comment_or_text = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                             re.S)
failures = []
for source in sources:
    with open(source, encoding="utf-8") as f:
        code = comment_or_text.sub(" ", f.read())
    code = re.sub(r"^\s*#\s*include[^\n]*", " ", code, flags=re.M)
    clashes = sorted({w for w in re.findall(r"[A-Za-z_][A-Za-z0-9_]*", code) if w in macros})
    if clashes:
        failures.append(f"{source}: macros of <windows.h>: {', '.join(clashes)}")


def compile_one(source):
    if not source.endswith(".cpp"):
        return None
    result = subprocess.run([cxx, "-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Wpedantic",
                             "-Wshadow", "-Werror", "-include", "winsock2.h", "-include",
                             "windows.h", f"-I{root}", f"-I{root}/lintara/console/core",
                             f"-I{root}/lintara/server", source], capture_output=True, text=True)
    return None if result.returncode == 0 else f"{source}:\n{result.stderr}"


with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
    failures += [r for r in pool.map(compile_one, sources) if r]
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
