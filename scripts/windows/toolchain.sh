#!/usr/bin/env bash
# Builds the Windows libraries KOVRAL 26 links against - Qt 6 qtbase,
# leptonica and tesseract for x86_64-w64-mingw32, from Debian's own source
# packages, and nlohmann-json's headers - once, into a cache folder outside
# the checkout. The folder's name carries a hash of this recipe, so a changed
# recipe builds a new cache and an unchanged one (a second run, CI's
# included) is reused. A cache counts only once its `.complete` stamp is
# written, which happens last.
#
# Prints the prefix (bin/, lib/, include/) on its last line of output.
set -euo pipefail
cd "$(dirname "$0")/../.."

recipe=(scripts/windows/toolchain.sh cmake/mingw-w64-x86_64.cmake)
hash=$(cat "${recipe[@]}" | sha256sum | cut -c1-12)
root="${KOVRAL_CACHE_DIR:-$HOME/.cache/kovral}"
prefix="$root/mingw-$hash"
toolchain_file="$PWD/cmake/mingw-w64-x86_64.cmake"

if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$root"
# Two builds starting at once (two checkouts, two helpers) would share one
# folder: the second waits for the first and then takes its result.
exec 9>"$root/mingw-$hash.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

SUDO=()
[ "$(id -u)" -eq 0 ] || SUDO=(sudo)

# Debian's source packages are the sources: an apt source list for them is
# added beside the binary one when the machine has none.
ensure_deb_src() {
    if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi
    local binary=/etc/apt/sources.list.d/debian.sources
    if [ ! -f "$binary" ]; then
        echo "toolchain: no deb-src source list, and no $binary to derive one from" >&2
        exit 1
    fi
    echo "toolchain: adding source packages to apt's sources"
    sed -E 's/^Types:.*/Types: deb-src/' "$binary" |
        "${SUDO[@]}" tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    "${SUDO[@]}" apt-get update -qq
}

sources="$root/sources"
work="$root/work-$hash"
fetch_sources() {
    mkdir -p "$sources"
    local pkg
    for pkg in qt6-base leptonlib tesseract; do
        if ! ls "$sources/${pkg}_"*.dsc >/dev/null 2>&1; then
            ensure_deb_src
            (cd "$sources" && apt-get source --download-only -qq "$pkg")
        fi
    done
}

# Unpacks a source package without Debian's own packaging changes; only its
# security fixes (the cve-* patches, in series order) are applied.
unpack() {
    local pkg="$1" dest="$2" dsc
    dsc=$(ls "$sources/${pkg}_"*.dsc | sort -V | tail -n1)
    rm -rf "$dest"
    dpkg-source --skip-patches -x "$dsc" "$dest" >/dev/null
    if [ -f "$dest/debian/patches/series" ]; then
        local p
        { grep -E '^[[:space:]]*cve' "$dest/debian/patches/series" || true; } | while read -r p _; do
            echo "toolchain: $pkg: applying $p"
            patch -d "$dest" -p1 -s <"$dest/debian/patches/$p"
        done
    fi
}

trap 'echo "toolchain: failed at line $LINENO; the logs are in $work" >&2' ERR
fetch_sources
rm -rf "$prefix" "$work"
mkdir -p "$prefix" "$work"
jobs=$(nproc)
start=$SECONDS

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix")

echo "== toolchain: Qt qtbase"
unpack qt6-base "$work/qtbase"
feature_off=(sql opengl dynamicgl dbus printsupport vulkan tabletevent openssl zstd icu glib pkg_config
    system_zlib system_png system_jpeg system_harfbuzz system_freetype system_pcre2
    system_doubleconversion system_libb2)
qt_features=()
for f in "${feature_off[@]}"; do qt_features+=("-DFEATURE_$f=OFF"); done
cmake -S "$work/qtbase" -B "$work/qtbase-build" "${cross[@]}" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    "${qt_features[@]}" \
    -DFEATURE_schannel=ON -DFEATURE_testlib=ON >"$work/qtbase-configure.log" 2>&1 ||
    { tail -n 40 "$work/qtbase-configure.log" >&2; exit 1; }
cmake --build "$work/qtbase-build" --parallel "$jobs" >"$work/qtbase-build.log" 2>&1 ||
    { grep -E 'error|FAILED' "$work/qtbase-build.log" | head -n 40 >&2; exit 1; }
cmake --install "$work/qtbase-build" >/dev/null
echo "toolchain: Qt done after $((SECONDS - start)) s"

echo "== toolchain: leptonica"
unpack leptonlib "$work/leptonica"
cmake -S "$work/leptonica" -B "$work/leptonica-build" "${cross[@]}" \
    -DBUILD_SHARED_LIBS=ON -DSW_BUILD=OFF -DBUILD_PROG=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON \
    >"$work/leptonica-configure.log" 2>&1 || { tail -n 40 "$work/leptonica-configure.log" >&2; exit 1; }
cmake --build "$work/leptonica-build" --parallel "$jobs" >"$work/leptonica-build.log" 2>&1 ||
    { grep -E 'error|FAILED' "$work/leptonica-build.log" | head -n 40 >&2; exit 1; }
cmake --install "$work/leptonica-build" >/dev/null
echo "toolchain: leptonica done after $((SECONDS - start)) s"

echo "== toolchain: tesseract"
unpack tesseract "$work/tesseract"
# The Windows socket library is ws2_32; the CMake file spells it for a
# case-insensitive file system.
sed -i 's/Ws2_32/ws2_32/g' "$work/tesseract/CMakeLists.txt"
cmake -S "$work/tesseract" -B "$work/tesseract-build" "${cross[@]}" \
    -DBUILD_SHARED_LIBS=ON -DSW_BUILD=OFF -DBUILD_TRAINING_TOOLS=OFF -DBUILD_TESTS=OFF \
    -DGRAPHICS_DISABLED=ON -DDISABLE_ARCHIVE=ON -DDISABLE_CURL=ON -DOPENMP_BUILD=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON -DCOMPILER_SUPPORTS_MARCH_NATIVE=OFF \
    >"$work/tesseract-configure.log" 2>&1 || { tail -n 40 "$work/tesseract-configure.log" >&2; exit 1; }
cmake --build "$work/tesseract-build" --parallel "$jobs" >"$work/tesseract-build.log" 2>&1 ||
    { grep -E 'error|FAILED' "$work/tesseract-build.log" | head -n 40 >&2; exit 1; }
cmake --install "$work/tesseract-build" >/dev/null
echo "toolchain: tesseract done after $((SECONDS - start)) s"

echo "== toolchain: nlohmann-json"
# Header-only and the same on every system: the build machine's package,
# copied so that nothing else of /usr/include enters the Windows build.
mkdir -p "$prefix/include" "$prefix/share/cmake"
cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

rm -rf "$work"
{
    echo "built $(date -u +%FT%TZ) in $((SECONDS - start)) s"
    for dsc in "$sources"/*.dsc; do basename "$dsc" .dsc; done
} >"$prefix/.complete"
echo "$prefix"
