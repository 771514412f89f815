#!/usr/bin/env bash
# Runs a program of the Windows build under Wine: ctest's emulator for the
# cross-built tests, and the way to start the programs by hand, e.g.
#   scripts/windows/wine-run.sh build/windows/bin/kovral-diag.exe find-pid
# The Wine prefix is WINEPREFIX when set, else build/windows/wineprefix,
# created on first use. The DLLs and plugins lie beside the programs.
set -euo pipefail
checkout=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$checkout/build/windows/wineprefix}"
# No Mono or Gecko installer prompts; Wine's own diagnostics off.
# winemenubuilder would write menu entries into the real home folder.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
export WINEDEBUG="${WINEDEBUG:--all}"
# Without libtiff leptonica notes every image it does not read as TIFF.
export LEPT_MSG_SEVERITY="${LEPT_MSG_SEVERITY:-6}"
# Wine hands a Windows program no QT_* variable of Linux's (they would name
# Linux plugins and paths), only WINEQT_* ones, renamed. Without a console,
# Qt (QtTest's reports included) writes to the debugger instead of standard
# error unless told. Qt's Windows font engine crashes under Wine when it
# looks for a fall-back font for the emoji of the overlay's buttons; Qt's
# own FreeType engine draws the same fonts.
export WINEQT_FORCE_STDERR_LOGGING=1
# Wine's PrintWindow draws nothing into a bitmap, and its window device
# context holds only what the X server shows: a covered window cannot be
# captured whole here, as it can on Windows. The screen tests skip that case.
export KOVRAL_NO_COVERED_CAPTURE=1
export WINEQT_QPA_PLATFORM="${WINEQT_QPA_PLATFORM:-windows:fontengine=freetype}"
wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ]; then
    echo "wine-run: $wine is missing (Debian: apt-get install wine64)" >&2
    exit 127
fi

# Tests start in parallel: the first makes the prefix, the others wait.
if [ ! -f "$WINEPREFIX/.kovral-ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.kovral-ready" ]; then
            "$wine" wineboot -i >/dev/null 2>&1
            # Wine links the user's Documents, Desktop and the like to the
            # real home folder's; the tests' faces and settings stay in the
            # prefix instead.
            for link in "$WINEPREFIX"/drive_c/users/*/*; do
                if [ -L "$link" ]; then
                    rm -f "$link" && mkdir -p "$link"
                fi
            done
            touch "$WINEPREFIX/.kovral-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec "$wine" "$@"
