#!/usr/bin/env bash
# Installs what is missing, checks formatting, builds the suite under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test on a
# virtual display, then builds the fuzz targets with clang and runs each for
# a few seconds (scripts/fuzz.sh runs them for longer), then builds the
# Windows edition (scripts/windows/build.sh; its toolchain is built once and
# cached outside the checkout) and runs its suite under Wine, and last makes
# and checks the packages users download (scripts/package-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD"
# Objects are shared between checkouts in different folders (CI's clone
# included); their debug information may then name the other checkout.
export CCACHE_NOHASHDIR=1
scripts/install-deps.sh

echo "== formatting"
git ls-files -co --exclude-standard -- '*.h' '*.cpp' | while read -r f; do [ -f "$f" ] && echo "$f"; done |
    xargs -r clang-format --dry-run --Werror

echo "== build"
cmake --preset asan >/dev/null
cmake --build --preset asan

echo "== tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Several tests find "the running game" by its process name, so where the
# machine allows it they run in a process namespace of their own: a game
# running beside them (a developer's fm-sim, another checkout's tests) is not
# seen. Elsewhere they run as they are.
isolate=()
if unshare -pf --mount-proc true 2>/dev/null; then
    isolate=(unshare -pf --mount-proc)
fi
xvfb-run -a -s "-screen 0 1920x1080x24" "${isolate[@]}" ctest --preset asan -j "$(nproc)" "$@"

echo "== fuzz targets"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz -j "$(nproc)" "$@"

echo "== Windows edition"
scripts/windows/build.sh
# Windows programs under Wine see only the processes of their own prefix
# (build/windows/wineprefix), so no other checkout's game is found.
# Wine on a fully loaded machine is slower and less even than Windows: a test
# that fails there runs once more before it counts, and the log shows both.
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset windows -j "$(nproc)" --repeat until-pass:2 "$@"

# Last, what users download (a full run only; a run narrowed by ctest
# arguments skips it): the packages are made and tried in a fresh Wine
# prefix and from the unpacked Debian package.
if [ $# -eq 0 ]; then
    echo "== packages"
    scripts/package-test.sh
fi
