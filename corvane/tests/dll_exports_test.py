#!/usr/bin/env python3
"""dll_exports_test.py - corvane.dll exports exactly the names of exports.txt, the list the Linux
library is held to: the export table that objdump shows, demangled as nm -C shows the Linux
library's symbols.

    dll_exports_test.py OBJDUMP CXXFILT corvane.dll exports.txt
"""
import re
import subprocess
import sys


def listed(path):
    with open(path, encoding="utf-8") as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


def exported(objdump, dll):
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True,
                          text=True).stdout
    table = text.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) != 2:
        sys.exit(f"no export name table in {dll}")
    names = []
    for line in table[1].splitlines()[1:]:
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s*$", line)
        if not m:
            break
        names.append(m.group(1))
    return names


def main():
    objdump, cxxfilt, dll, listing = sys.argv[1:5]
    mangled = exported(objdump, dll)
    demangled = subprocess.run([cxxfilt], input="\n".join(mangled), check=True,
                               capture_output=True, text=True).stdout.split("\n")
    names = {d.strip() for d in demangled if d.strip()}
    want = listed(listing)
    missing = sorted(want - names)
    extra = sorted(names - want)
    print(f"{len(mangled)} exports, {len(names)} names after demangling, {len(want)} listed")
    if missing:
        print("listed but not exported:\n  " + "\n  ".join(missing))
    if extra:
        print("exported but not listed:\n  " + "\n  ".join(extra))
    # The two constructors of CCorvane demangle to one line; both are exported, as on Linux.
    constructors = [m for m in mangled if re.fullmatch(r"_ZN8CCorvaneC[12]Ev", m)]
    if len(constructors) != 2:
        print(f"constructors exported: {constructors}")
    return 0 if not missing and not extra and len(constructors) == 2 else 1


if __name__ == "__main__":
    sys.exit(main())
