#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the benchmarks need and that
# are missing. Installs nothing when all are present; uses sudo when not run as root.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
    # make tidy: clang-tidy and its parallel driver run-clang-tidy
    clang-tidy
    # the format check of make test (the root .clang-format is for version 14)
    clang-format-14 clang-format
    # tests
    libgtest-dev libgmock-dev
    # the operator console and its tests under a virtual display
    libwxgtk3.2-dev xvfb xauth xdotool fonts-wqy-microhei x11-utils
    # the locale test: localedef and its sources, GTK's own translations
    locales libgtk-3-common
    # Debian packages (dpkg-shlibdeps, file) and the tests of them and of the tools
    dpkg-dev file desktop-file-utils python3
    # the Windows build (mingw-w64, posix threads), its googletest, its tests under wine and
    # its installer; wine's own fonts (Marlett for the caption buttons)
    g++-mingw-w64-x86-64-posix googletest wine wine64 fonts-wine nsis zip unzip
    # screenshots of the dialogs under the virtual display
    imagemagick
    # the Python package: its tests, its type check and its wheel (built offline)
    python3-pytest mypy python3-setuptools python3-wheel python3-pip
    # the PC/SC reader driver: pcsc-lite's daemon and driver API, and the clients its
    # end-to-end test and the README use
    pcscd libpcsclite-dev python3-pyscard pcsc-tools opensc
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
