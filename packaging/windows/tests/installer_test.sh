#!/usr/bin/env bash
# Installs with the installer silently in a wine prefix of its own, checks what the user gets
# (the program, its Start-menu entry, its entry among the installed programs, nothing outside
# the user's folders), runs the installed program, uninstalls silently and checks that
# everything is gone but the settings the program remembered.
#   installer_test.sh SETUP.exe WORKDIR VERSION
set -euo pipefail
setup="$1" work="$2" version="$3"
here="$(cd "$(dirname "$0")" && pwd)"
wine_tools="$here/../../../tools/wine"

fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
template="${WINEPREFIX_TEMPLATE:-$wine_tools/../../build/wineprefix}"
"$wine_tools/copy-prefix.sh" "$template" "$work/prefix"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No desktop entries on the host for the shortcut the installer makes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine="$wine_tools/wine64"
cp "$setup" "$WINEPREFIX/drive_c/setup.exe"

user="${USER:-$(id -un)}"
home="$WINEPREFIX/drive_c/users/$user"
inst="$home/AppData/Local/Programs/Lintara"
lnk="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Lintara.lnk"
key='[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lintara]'

env -u DISPLAY "$wine" 'C:\setup.exe' /S || fail "the installer exited with $?"
/usr/lib/wine/wineserver -w

[ -f "$inst/lintara.exe" ] || fail "no $inst/lintara.exe"
[ -f "$inst/uninstall.exe" ] || fail "no uninstaller"
[ -f "$lnk" ] || fail "no Start-menu entry"
grep -qF "$key" "$WINEPREFIX/user.reg" || fail "not among the user's installed programs"
sed -n "/^$(printf '%s' "$key" | sed 's/[][\\]/\\&/g')/,/^\$/p" "$WINEPREFIX/user.reg" \
    | grep -qF "\"DisplayVersion\"=\"$version\"" || fail "the entry does not name $version"
grep -qF 'Lintara' "$WINEPREFIX/system.reg" && fail "wrote to the machine's registry"
[ -e "$WINEPREFIX/drive_c/Program Files/Lintara" ] && fail "installed for all users"

out="$(env -u DISPLAY "$wine" "$inst/lintara.exe")"
[[ "$out" == "stand-in for lintara.exe"* ]] || fail "the installed program printed: $out"

# What the program remembered; the uninstaller leaves it, so that a reinstall starts as the
# operator left it.
env -u DISPLAY "$wine" reg add 'HKCU\Software\Lintara' /v port /d 8001 /f >/dev/null \
    || fail "could not store a setting"

# The uninstaller runs from a copy of itself; wineserver -w waits for that copy too.
env -u DISPLAY "$wine" "$inst/uninstall.exe" /S || fail "the uninstaller exited with $?"
/usr/lib/wine/wineserver -w
sed -n '/^\[Software\\\\Lintara\]/,/^$/p' "$WINEPREFIX/user.reg" | grep -qF '"port"="8001"' \
    || fail "the uninstaller removed the remembered settings"

[ -e "$inst" ] && fail "$inst is still there: $(ls "$inst")"
[ -e "$lnk" ] && fail "the Start-menu entry is still there"
grep -qF "$key" "$WINEPREFIX/user.reg" && fail "still among the installed programs"
rm -rf "$work"
echo "installed, ran and uninstalled"
