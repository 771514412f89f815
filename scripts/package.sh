#!/usr/bin/env bash
# Makes what users download, in build/packages/:
#   kovral_<version>_amd64.deb    the Debian package (Release build, stripped)
#   KOVRAL-26-Setup.exe           the Windows setup program (NSIS)
#   KOVRAL-26-windows-x64.zip     the same Windows program folder, unpacked by hand
# The version is the CMake project version. The generation service address
# built into the programs is --service-url (the store page is URL/store unless
# --store-url says otherwise); without it the packages carry the development
# addresses, which only work on the machine that runs kovral-devserver, and
# the script says so.
#
#   scripts/package.sh [--service-url URL [--store-url URL]] [--no-deb] [--no-windows] [--windows-dir DIR]
#
#   --windows-dir DIR  package this Windows program folder as it is instead of
#                      building one with scripts/windows/build.sh --release
# JOBS (default 4) is the number of parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
export CCACHE_BASEDIR="$ROOT"
# Objects are shared between checkouts in different folders (CI's clone
# included); their debug information may then name the other checkout.
export CCACHE_NOHASHDIR=1
JOBS=${JOBS:-4}

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
    exit "${1:-0}"
}

service_url=""
store_url=""
make_deb=1
make_windows=1
windows_dir=""
while [ $# -gt 0 ]; do
    case "$1" in
    --service-url)
        [ $# -ge 2 ] || usage 2
        service_url=$2
        shift 2
        ;;
    --service-url=*)
        service_url=${1#*=}
        shift
        ;;
    --store-url)
        [ $# -ge 2 ] || usage 2
        store_url=$2
        shift 2
        ;;
    --store-url=*)
        store_url=${1#*=}
        shift
        ;;
    --no-deb) make_deb=0; shift ;;
    --no-windows) make_windows=0; shift ;;
    --windows-dir)
        [ $# -ge 2 ] || usage 2
        windows_dir=$(realpath "$2")
        shift 2
        ;;
    -h | --help) usage 0 ;;
    *)
        echo "package.sh: unknown argument '$1'" >&2
        usage 2
        ;;
    esac
done

# An address ends up inside a C++ string literal and a CMake cache entry:
# only a plain http(s) address is taken.
for option in service-url store-url; do
    value=$service_url
    [ "$option" = service-url ] || value=$store_url
    if [ -n "$value" ] && ! [[ "$value" =~ ^https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?(/[A-Za-z0-9._~%/-]*)?$ ]]; then
        echo "package.sh: --$option must be a plain http:// or https:// address, not '$value'" >&2
        exit 2
    fi
done
if [ -n "$store_url" ] && [ -z "$service_url" ]; then
    echo "package.sh: --store-url goes with --service-url" >&2
    exit 2
fi
[ -z "$service_url" ] || [ -n "$store_url" ] || store_url="${service_url%/}/store"

VERSION=$(sed -n 's/^project(kovral26 VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[[ "$VERSION" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || {
    echo "package.sh: no x.y.z project version in CMakeLists.txt" >&2
    exit 1
}
OUT=$ROOT/build/packages
mkdir -p "$OUT"

warn_development_address() {
    [ -z "$service_url" ] || return 0
    cat >&2 <<EOF

************************************************************************
  WARNING: no --service-url given.
  These packages carry the DEVELOPMENT service address
      $1
  which answers only where kovral-devserver runs.
  Do not hand them to users: scripts/package.sh --service-url URL
************************************************************************

EOF
}

# ---------------------------------------------------------------- Debian
build_deb() {
    echo "== Debian package: Release build (build/release)"
    # An address not given goes back to the build's default, never to the
    # one an earlier run left in the cache.
    local url_setting=(-UKOVRAL_DEFAULT_PROXY_URL -UKOVRAL_STORE_URL)
    [ -z "$service_url" ] ||
        url_setting=(-DKOVRAL_DEFAULT_PROXY_URL="$service_url" -DKOVRAL_STORE_URL="$store_url")
    cmake --preset release "${url_setting[@]}" >/dev/null
    cmake --build --preset release -j "$JOBS"
    local built_url
    built_url=$(sed -n 's/^KOVRAL_DEFAULT_PROXY_URL:STRING=//p' build/release/CMakeCache.txt)
    warn_development_address "$built_url"

    # dpkg-shlibdeps wants the source-package layout: debian/control beside
    # debian/<package>/, the tree that becomes the package.
    local work=build/release/deb
    local tree=$work/debian/kovral
    rm -rf "$work"
    mkdir -p "$tree/DEBIAN"
    cmake --install build/release --prefix "$PWD/$tree/usr" --component kovral --strip >/dev/null
    printf 'Source: kovral\n\nPackage: kovral\nArchitecture: amd64\n' >"$work/debian/control"
    local shlibs
    shlibs=$(cd "$work" && dpkg-shlibdeps -O debian/kovral/usr/bin/kovral debian/kovral/usr/bin/kovral-diag |
        sed -n 's/^shlibs:Depends=//p')
    [ -n "$shlibs" ] || {
        echo "package.sh: dpkg-shlibdeps found no dependencies" >&2
        exit 1
    }
    # Text recognition needs the English data; the windows draw with DejaVu
    # Sans and show a few pictographs from the colour emoji font.
    local depends="$shlibs, tesseract-ocr-eng, fonts-dejavu-core, fonts-noto-color-emoji"
    local size
    size=$(du -sk --exclude=DEBIAN "$tree" | cut -f1)
    cat >"$tree/DEBIAN/control" <<EOF
Package: kovral
Version: $VERSION
Architecture: amd64
Maintainer: KOVRAL 26 <packages@kovral.invalid>
Installed-Size: $size
Depends: $depends
Section: games
Priority: optional
Description: portrait faces for the people of a Football Manager 26 career
 KOVRAL 26 runs beside Football Manager 26 (under Proton or Wine), reads who
 is on screen from the game's memory and window, has a remote generation
 service make a photorealistic face against a per-install credit wallet and
 installs it into the game's face pack. The game itself is never changed
 while it runs.
EOF
    (cd "$tree" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
    local deb=$OUT/kovral_${VERSION}_amd64.deb
    dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
    echo "   $deb ($(du -h "$deb" | cut -f1))"
    echo "   Depends: $depends"
}

# ---------------------------------------------------------------- Windows
# The files of the program folder that users get: the stand-ins for the game
# and the service, tests, benchmarks and QtTest (which only the tests load)
# stay behind.
copy_windows_program() {
    local from=$1 to=$2
    rm -rf "$to"
    mkdir -p "$to"
    (cd "$from" && find . -type f \
        ! -iname 'fm.exe' ! -iname 'kovral-devserver*' ! -iname 'tst_*' ! -iname 'bench_*' ! -iname 'Qt6Test.dll' \
        ! -iname '*.a' ! -iname '*.log' -print0) |
        (cd "$from" && xargs -0 cp --parents -t "$to")
    for f in kovral.exe kovral-diag.exe; do
        [ -f "$to/$f" ] || {
            echo "package.sh: $from has no $f" >&2
            exit 1
        }
    done
    find "$to" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | xargs -0 x86_64-w64-mingw32-strip --strip-unneeded
}

# One Delete per file and one RMDir per folder, deepest first, for the
# uninstaller: it removes what was installed and nothing else.
nsis_file_list() {
    local dir=$1
    (cd "$dir" && find . -type f | sed 's|^\./||' | sort | while read -r f; do
        printf '    Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
    done
    find . -mindepth 1 -type d | sed 's|^\./||' | awk '{ print gsub("/", "/") "\t" $0 }' | sort -rn | cut -f2- |
        while read -r d; do
            printf '    RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
        done)
}

build_windows() {
    local program_dir=$windows_dir
    if [ -z "$program_dir" ]; then
        [ -x scripts/windows/build.sh ] || {
            echo "package.sh: scripts/windows/build.sh is missing; give --windows-dir or --no-windows" >&2
            exit 1
        }
        echo "== Windows edition: release build (scripts/windows/build.sh)"
        local args=(--release)
        [ -z "$service_url" ] || args+=(--service-url "$service_url" --store-url "$store_url")
        # Only what the packages hold: the two programs and the DLLs, plugins
        # and data the build puts beside them.
        scripts/windows/build.sh "${args[@]}" -- -j "$JOBS" --target kovral kovral-diag kovral_windows_runtime
        program_dir=$ROOT/build/windows-release/bin
        warn_development_address "$(sed -n 's/^KOVRAL_DEFAULT_PROXY_URL:STRING=//p' build/windows-release/CMakeCache.txt)"
    fi
    [ -d "$program_dir" ] || {
        echo "package.sh: no Windows program folder at $program_dir" >&2
        exit 1
    }

    local work=$ROOT/build/packages/.windows
    local stage="$work/KOVRAL 26"
    mkdir -p "$work"
    echo "== Windows program folder ($program_dir)"
    copy_windows_program "$program_dir" "$stage"
    python3 packaging/windows/make_icon.py assets/kovral_logo.png "$work/kovral.ico"
    nsis_file_list "$stage" >"$work/files.nsh"

    local zip=$OUT/KOVRAL-26-windows-x64.zip
    rm -f "$zip"
    (cd "$work" && zip -q -r -9 -X "$zip" "KOVRAL 26")
    echo "   $zip ($(du -h "$zip" | cut -f1))"

    local setup=$OUT/KOVRAL-26-Setup.exe
    rm -f "$setup"
    makensis -V2 -NOCD \
        -DVERSION="$VERSION" -DPROGRAM_DIR="$stage" -DFILE_LIST="$work/files.nsh" \
        -DICON="$work/kovral.ico" -DOUTFILE="$setup" packaging/windows/kovral.nsi
    echo "   $setup ($(du -h "$setup" | cut -f1))"
}

scripts/install-deps.sh
[ "$make_deb" -eq 0 ] || build_deb
[ "$make_windows" -eq 0 ] || build_windows
if [ -z "$service_url" ]; then
    echo "package.sh: WARNING: built with the development service address (no --service-url)." >&2
fi
