#!/usr/bin/env bash
# Makes the wine prefix the Windows tests run in, once: booted headless, the crash debugger off
# (so a crash always fails), "MS Shell Dlg", Tahoma and 宋体 drawn with an installed CJK font,
# wine's own title bars (there is no window manager under Xvfb) and the Marlett glyphs of the
# caption buttons. Safe to call from many tests at once: the first makes it, the others wait.
#   prefix.sh [DIR]     DIR defaults to $LINTARA_WINEPREFIX or build/wineprefix
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dir="${1:-${WINEPREFIX_TEMPLATE:-$here/../../build/wineprefix}}"
mkdir -p "$(dirname "$dir")"
exec 9>"$dir.lock"
flock 9
[ -f "$dir/.ready" ] && exit 0

rm -rf "$dir"
export WINEPREFIX="$dir" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# Booting needs no display; without one wine says so on standard error and goes on.
env -u DISPLAY "$here/wine64" wineboot --init >"$dir.log" 2>&1 || true
/usr/lib/wine/wineserver -w || true
env -u DISPLAY "$here/wine64" regedit /S "Z:${here//\//\\}\\prefix.reg" >>"$dir.log" 2>&1 || true
/usr/lib/wine/wineserver -w || true
"$here/map-songti.sh" "$dir" >>"$dir.log" 2>&1 || true
if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$dir/drive_c/windows/Fonts/"
fi
touch "$dir/.ready"
