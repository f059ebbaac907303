#!/usr/bin/env bash
# Makes DEST a prefix of its own for a test that needs one (a COM4 link, an installation),
# copied from TEMPLATE's pristine twin TEMPLATE.pristine: a prefix made the same way by
# prefix.sh and never run in. Copying the template itself failed now and then: the programs
# running in it meanwhile make and remove temporary files, and cp stops at one that went.
#   copy-prefix.sh TEMPLATE DEST
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -eq 2 ] || { echo "usage: copy-prefix.sh TEMPLATE DEST" >&2; exit 64; }
pristine="$1.pristine"
"$here/prefix.sh" "$pristine"
rm -rf "$2"
cp -a "$pristine" "$2"
