#!/usr/bin/env bash
# Checks what users download, end to end:
#  - the Windows setup program installs silently into a fresh Wine prefix
#    over an older version (program folder, Start-menu shortcut, Add/Remove
#    Programs entry, the older version's files gone), the installed
#    kovral-diag.exe answers, and a silent uninstall removes the program files
#    while config.json with its wallet id, the face library and a file of the
#    user's in the program folder stay;
#  - the Debian package unpacks with kovral and kovral-diag, its desktop entry
#    and icon, and its kovral-diag reads the package's own /usr/share/kovral data.
# The packages are made first by scripts/package.sh (which reuses earlier
# builds); arguments go to it, e.g. --windows-dir DIR. The test makes nothing
# outside a temporary folder, and ends only the Wine server of its own prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

scripts/package.sh "$@"

PKG=$ROOT/build/packages
VERSION=$(sed -n 's/^project(kovral26 VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
TMP=$(mktemp -d)
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
checked=0
# "ok" only when the checks since the last report all held.
pass() {
    [ "$failures" -eq "$checked" ] && echo "ok: $*"
    checked=$failures
}

export WINEPREFIX=$TMP/wine
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
export LEPT_MSG_SEVERITY=6
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
[ -x "$WINESERVER" ] || WINESERVER=/usr/lib/wine/wineserver
cleanup() {
    [ -d "$WINEPREFIX" ] && "$WINESERVER" -k 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT

# -------------------------------------------------------------- Windows
setup=$PKG/KOVRAL-26-Setup.exe
zip=$PKG/KOVRAL-26-windows-x64.zip
if [ -f "$setup" ]; then
    echo "== Windows setup program in a fresh Wine prefix"
    "$WINE" wineboot -i >/dev/null 2>&1
    "$WINESERVER" -w
    drive=$WINEPREFIX/drive_c
    program="$drive/Program Files/KOVRAL 26"
    roaming=$(find "$drive/users" -maxdepth 3 -type d -path '*/AppData/Roaming' ! -path '*/Public/*' | head -n1)
    documents=$(dirname "$(dirname "$roaming")")/Documents
    [ -n "$roaming" ] || fail "the prefix has no AppData/Roaming folder"
    uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KOVRAL 26'

    # An older version to upgrade from: the same setup script over a folder
    # with a file the current version no longer has.
    older=$TMP/older
    mkdir -p "$older/program/plugins"
    unzip -q -j "$zip" 'KOVRAL 26/kovral.exe' -d "$older/program"
    printf 'old' >"$older/program/plugins/retired.dll"
    printf '    Delete "$INSTDIR\\kovral.exe"\n    Delete "$INSTDIR\\plugins\\retired.dll"\n    RMDir "$INSTDIR\\plugins"\n' \
        >"$older/files.nsh"
    python3 packaging/windows/make_icon.py assets/kovral_logo.png "$older/kovral.ico"
    makensis -V1 -NOCD -DVERSION=0.9.0 -DPROGRAM_DIR="$older/program" -DFILE_LIST="$older/files.nsh" \
        -DICON="$older/kovral.ico" -DOUTFILE="$older/setup.exe" packaging/windows/kovral.nsi
    # The setup program returns once it has written everything.
    "$WINE" "$older/setup.exe" /S
    "$WINESERVER" -w
    [ -f "$program/plugins/retired.dll" ] || fail "the older version did not install"

    # The user's things: a wallet, a saved face, and a file the user left in
    # the program folder. The upgrade and the uninstall leave all three.
    wallet='{"user_id": "u_0123456789abcdef", "lang": "de"}'
    mkdir -p "$roaming/FM26Visarro" "$documents/VO26 DA Direv"
    printf '%s\n' "$wallet" >"$roaming/FM26Visarro/config.json"
    printf 'png' >"$documents/VO26 DA Direv/2002066606.png"
    printf 'mine' >"$program/notes.txt"

    "$WINE" "$setup" /S
    "$WINESERVER" -w
    for f in kovral.exe kovral-diag.exe uninstall.exe; do
        [ -f "$program/$f" ] || fail "no $f in the program folder after the upgrade"
    done
    [ ! -e "$program/plugins" ] || fail "the upgrade left the older version's files"
    cmp -s <(cd "$program" && find . -type f ! -name uninstall.exe ! -name kovral.ico ! -name notes.txt | sort) \
        <(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^KOVRAL 26/|./|' | sort) ||
        fail "the setup program and the zip hold different program files"
    find "$drive/ProgramData/Microsoft/Windows/Start Menu" -name 'KOVRAL 26.lnk' | grep -q . ||
        fail "no Start-menu shortcut"
    [ -f "$drive/users/Public/Desktop/KOVRAL 26.lnk" ] || fail "no desktop shortcut"
    registration=$("$WINE" reg query "$uninstall_key" 2>/dev/null | tr -d '\r')
    for value in "DisplayVersion.*REG_SZ *$VERSION\$" "Publisher" "DisplayIcon" "UninstallString" "QuietUninstallString.*/S"; do
        grep -q "$value" <<<"$registration" || fail "the Add/Remove Programs entry lacks $value"
    done
    languages=$("$WINE" "$program/kovral-diag.exe" languages | tr -d '\r')
    grep -q '^\[\["en","English"\]' <<<"$languages" || fail "the installed kovral-diag.exe answered: $languages"
    [ "$(cat "$roaming/FM26Visarro/config.json")" = "$wallet" ] || fail "the upgrade changed config.json"
    [ "$(cat "$program/notes.txt" 2>/dev/null)" = mine ] || fail "the upgrade removed a file it had not installed"
    pass "upgrade from 0.9.0: program folder, shortcut, registration, kovral-diag.exe languages, the user's files kept"

    # The uninstaller copies itself away and returns at once: wait for the server.
    "$WINE" "$program/uninstall.exe" /S
    "$WINESERVER" -w
    [ ! -e "$program/kovral.exe" ] || fail "kovral.exe is still there after the uninstall"
    [ ! -e "$program/uninstall.exe" ] || fail "uninstall.exe is still there after the uninstall"
    [ "$(cat "$program/notes.txt" 2>/dev/null)" = mine ] || fail "the uninstall removed a file it had not installed"
    [ "$(cat "$roaming/FM26Visarro/config.json" 2>/dev/null)" = "$wallet" ] ||
        fail "config.json with the wallet id did not survive the uninstall"
    [ -f "$documents/VO26 DA Direv/2002066606.png" ] || fail "the face library did not survive the uninstall"
    ! find "$drive/ProgramData/Microsoft/Windows/Start Menu" -name 'KOVRAL 26.lnk' | grep -q . ||
        fail "the Start-menu shortcut is still there"
    [ ! -e "$drive/users/Public/Desktop/KOVRAL 26.lnk" ] || fail "the desktop shortcut is still there"
    ! "$WINE" reg query "$uninstall_key" >/dev/null 2>&1 || fail "the Add/Remove Programs entry is still there"
    pass "upgrade and uninstall: program files gone, wallet, faces and the user's file kept"
else
    echo "== no Windows setup program in $PKG: its checks are skipped"
fi

# -------------------------------------------------------------- Debian
deb=$PKG/kovral_${VERSION}_amd64.deb
if [ -f "$deb" ]; then
    echo "== Debian package"
    root=$TMP/deb
    dpkg-deb -x "$deb" "$root"
    for f in usr/bin/kovral usr/bin/kovral-diag usr/share/kovral/translations.json \
        usr/share/applications/kovral.desktop usr/share/icons/hicolor/256x256/apps/kovral.png; do
        [ -f "$root/$f" ] || fail "the package has no /$f"
    done
    grep -q '^Exec=kovral$' "$root/usr/share/applications/kovral.desktop" || fail "the desktop entry does not start kovral"
    depends=$(dpkg-deb -f "$deb" Depends)
    for d in libqt6widgets6 libtesseract5 tesseract-ocr-eng fonts-dejavu-core; do
        grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
    done
    ! file "$root/usr/bin/kovral" | grep -q 'not stripped' || fail "kovral is not stripped"
    # A clean environment: the data can only come from the package's own
    # share/kovral (the translation table gives the German text, the colour
    # table the club).
    home=$TMP/home
    mkdir -p "$home"
    diag=(env -i PATH=/usr/bin:/bin HOME="$home" "$root/usr/bin/kovral-diag")
    text=$("${diag[@]}" tr already_running --lang de)
    [ "$text" = '{"text":"KOVRAL 26 läuft bereits."}' ] || fail "kovral-diag tr from the package: $text"
    colours=$("${diag[@]}" club-colours Arsenal)
    grep -q '"matched":"Arsenal"' <<<"$colours" || fail "kovral-diag club-colours from the package: $colours"
    pass "Debian package: files, Depends, stripped, kovral-diag with its own data"
else
    echo "== no Debian package in $PKG: its checks are skipped"
fi

if [ "$failures" -ne 0 ]; then
    echo "package test: $failures failure(s)" >&2
    exit 1
fi
echo "package test: passed"
