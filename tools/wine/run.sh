#!/usr/bin/env bash
# Runs a Windows program under wine in the test prefix (made on first use by prefix.sh) and
# returns its exit status. ctest uses it as the emulator of the cross build.
#   run.sh PROGRAM.exe [ARGS...]
# WINEPREFIX may name another prefix (a test's own copy); it is made the same way.
# LINTARA_WINE_TRACE=FILE appends a line per program to FILE: when it started and ended, its
# exit status, what it was (the soak's evidence when a program ends for no reason it printed).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ -n "${LINTARA_WINE_TRACE:-}" ]; then
    begun=$EPOCHREALTIME stage=prefix
    trap 'printf "%s %s %s rc=%s %s\n" "$begun" "$EPOCHREALTIME" "$stage" "$?" "$*" \
        >>"$LINTARA_WINE_TRACE"' EXIT
fi
export WINEPREFIX="${WINEPREFIX:-$here/../../build/wineprefix}"
"$here/prefix.sh" "$WINEPREFIX"
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# One wineserver for the prefix that outlives each program by a while: a program then starts in
# a few hundredths of a second instead of nearly three. Started under the prefix's lock; one
# already running makes the new one leave (status 2). The server must not inherit the lock, or
# it would hold it for its whole life.
# The first program of a new server starts wine's services (services.exe, winedevice.exe,
# rpcss.exe...), and they keep that program's standard error open until the server ends: a
# test whose program came first had its output pipe held for the server's whole life, and
# ctest waited for it past its time-out. So a new server's first program is one of ours, with
# nothing to hold.
stage=wineserver
(
    flock 9
    started=0
    /usr/lib/wine/wineserver -p"${LINTARA_WINESERVER_LINGER:-20}" 9>&- 2>/dev/null || started=$?
    if [ "$started" -eq 0 ]; then
        "$here/wine64" cmd /c exit 9>&- </dev/null >/dev/null 2>&1 || true
    fi
) 9>"$WINEPREFIX.lock"
if [ -z "${LINTARA_WINE_TRACE:-}" ]; then
    exec "$here/wine64" "$@"
fi
stage=wine64
"$here/wine64" "$@"
