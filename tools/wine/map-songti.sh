#!/usr/bin/env bash
# Draws the face "宋体" with an installed CJK font in a wine prefix. NSIS's Simplified Chinese
# pages ask for that face by its Chinese name; a prefix without a font of that name shows
# their texts as boxes (the "SimSun" substitute does not cover the Chinese name).
#   map-songti.sh [PREFIX] [FONT]   PREFIX defaults to $WINEPREFIX or ~/.wine, FONT to
#                                   "WenQuanYi Micro Hei" (Debian's fonts-wqy-microhei)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export WINEPREFIX="${1:-${WINEPREFIX:-$HOME/.wine}}" WINEDEBUG="${WINEDEBUG:--all}"
font="${2:-WenQuanYi Micro Hei}"
reg="$(mktemp --suffix=.reg)"
trap 'rm -f "$reg"' EXIT
# regedit reads a name outside the ANSI code page only from a UTF-16 file.
key='HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements'
printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n"宋体"="%s"\r\n' "$key" "$font" |
    iconv -f UTF-8 -t UTF-16 >"$reg"
env -u DISPLAY "$here/wine64" regedit /S "Z:${reg//\//\\}"
/usr/lib/wine/wineserver -w || true
