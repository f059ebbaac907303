#!/bin/sh
# Starts a console test (and so the programs it starts) with what GTK's libraries need under
# the sanitizers: the suppression files beside this script, and no D-Bus session for GIO's
# settings or the accessibility bridge, neither of which a test uses.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}suppressions=$here/tsan.supp"
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1
exec "$@"
