#!/usr/bin/env bash
# Brings every Debian package KOVRAL 26 needs to build, run and test onto a
# Debian 12 machine. Quick when everything is there already.
#   --windows   also what the Windows edition needs (scripts/windows/build.sh)
set -euo pipefail

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build pkg-config git clang-format ccache
    # libraries
    qt6-base-dev qt6-base-dev-tools libgl-dev libx11-dev nlohmann-json3-dev
    # window capture and text recognition
    libxcomposite-dev libtesseract-dev libleptonica-dev tesseract-ocr-eng
    # what users download (scripts/package.sh): the Debian package, the Windows
    # setup program and zip, and Wine to try the setup program in a fresh prefix
    dpkg-dev nsis zip unzip binutils-mingw-w64-x86-64 python3 wine64
    # a display for window tests, and the fonts the windows draw with
    xvfb xauth xdotool fonts-dejavu-core fonts-noto-color-emoji
    qt6-httpserver-dev qt6-websockets-dev  # kovral-devserver, the local generation service (HttpServer needs WebSockets)
    clang libclang-rt-14-dev  # the fuzz targets: clang with libFuzzer and the sanitizers' runtimes
    # the game stand-in built as a Windows program and run under Wine, as a Proton user runs the game;
    # Wine prefixes of the tests' own, with their registry and wineserver
    wine64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
)
if [ "${1:-}" = --windows ]; then
    PACKAGES+=(
        # the Windows edition: the cross compilers, Wine to run it, the installer
        # builder, and dpkg-source to unpack the libraries' source packages
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 nsis dpkg-dev
    )
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
