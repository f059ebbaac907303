#!/bin/bash
# clang-tidy over the sources that only the Windows build compiles (the win32/ folders), with the
# root .clang-tidy's checks, from the windows preset's compile database. clang reads mingw-w64's
# headers and the cross compiler's C++ library, never GCC's own intrinsics headers.
#   tools/tidy-windows.sh [BUILD_DIR]   (default build/windows; make tidy-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
gxx=x86_64-w64-mingw32-g++-posix
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json"; exit 1; }

args=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++)
while read -r dir; do
    args+=("--extra-arg=-isystem$dir")
done < <("$gxx" -E -x c++ - -v </dev/null 2>&1 |
    sed -n '/#include <...> search starts here/,/End of search list/p' | grep '^ ' |
    grep -Ev '/lib/gcc/x86_64-w64-mingw32/[^/]+/include(-fixed)?$')

# A database of the win32/ sources only, without the flags clang does not know.
db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
python3 - "$build/compile_commands.json" "$db/compile_commands.json" "$db/files" <<'EOF'
import json, sys
entries = [e for e in json.load(open(sys.argv[1]))
           if "/win32/" in e["file"] and e["file"].endswith(".cpp")]
for e in entries:
    e["command"] = e["command"].replace("-fno-keep-inline-dllexport", "")
json.dump(entries, open(sys.argv[2], "w"))
open(sys.argv[3], "w").write("\n".join(sorted({e["file"] for e in entries})) + "\n")
EOF
n=$(wc -l <"$db/files")
[ "$n" -gt 0 ] || { echo "no win32/ sources in $build"; exit 1; }

start=$(date +%s)
set +e
xargs -P "$(nproc)" -n 1 clang-tidy -quiet -p "$db" "${args[@]}" <"$db/files" 2>&1 |
    grep -Ev '^([0-9]+ warnings? generated\.|Suppressed [0-9]+ warnings|Use -header-filter|Use -system-headers)'
rc=${PIPESTATUS[0]}
set -e
echo "tidy-windows: $n sources, $(($(date +%s) - start)) s, exit $rc"
exit "$rc"
