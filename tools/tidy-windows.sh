#!/bin/bash
# clang-tidy over the sources of ours that only the Windows build compiles (those in the windows
# preset's compile database and not in the Linux one), with the root .clang-tidy's checks. clang
# reads mingw-w64's headers and the cross compiler's C++ library, never GCC's own intrinsics.
#   tools/tidy-windows.sh [WINDOWS_BUILD [LINUX_BUILD]]
#   (default build/windows and build/debug; make tidy-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
linux=${2:-build/debug}
gxx=x86_64-w64-mingw32-g++-posix
for b in "$build" "$linux"; do
    [ -f "$b/compile_commands.json" ] || { echo "no $b/compile_commands.json"; exit 1; }
done

args=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++)
while read -r dir; do
    args+=("--extra-arg=-isystem$dir")
done < <("$gxx" -E -x c++ - -v </dev/null 2>&1 |
    sed -n '/#include <...> search starts here/,/End of search list/p' | grep '^ ' |
    grep -Ev '/lib/gcc/x86_64-w64-mingw32/[^/]+/include(-fixed)?$')

# A database of those sources only, without the flags clang does not know.
db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
python3 - "$build/compile_commands.json" "$linux/compile_commands.json" "$PWD/" \
    "$db/compile_commands.json" "$db/files" <<'EOF'
import json, sys
linux = {e["file"] for e in json.load(open(sys.argv[2]))}
entries = [e for e in json.load(open(sys.argv[1]))
           if e["file"].startswith(sys.argv[3]) and e["file"] not in linux
           and e["file"].endswith((".c", ".cpp"))]
for e in entries:
    e["command"] = e["command"].replace("-fno-keep-inline-dllexport", "")
json.dump(entries, open(sys.argv[4], "w"))
open(sys.argv[5], "w").write("\n".join(sorted({e["file"] for e in entries})) + "\n")
EOF
n=$(wc -l <"$db/files")
[ "$n" -gt 0 ] || { echo "no Windows-only sources in $build"; exit 1; }

start=$(date +%s)
set +e
xargs -P "$(nproc)" -n 1 clang-tidy -quiet -p "$db" "${args[@]}" <"$db/files" 2>&1 |
    grep -Ev '^([0-9]+ warnings? generated\.|Suppressed [0-9]+ warnings|Use -header-filter|Use -system-headers)'
rc=${PIPESTATUS[0]}
set -e
echo "tidy-windows: $n sources, $(($(date +%s) - start)) s, exit $rc"
exit "$rc"
