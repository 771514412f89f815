#!/usr/bin/env bash
# Installs what is missing, builds KOVRAL 26 and starts it with everything it
# talks to on this machine: the local generation service kovral-devserver on
# 127.0.0.1:8765 (the development build's service and store address; wallets
# kept in build/dev/devserver-state) and fm-sim, the game stand-in, with a
# small career whose profile screen shows a player. The application runs in a
# sandbox of per-user folders under build/dev/sandbox (settings, bridge file,
# logs, saved faces and a game data folder with its face packs), so nothing in
# the real home folder is read or written. Both helpers end with the
# application.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD"
# Objects are shared between checkouts in different folders (CI's clone
# included); their debug information may then name the other checkout.
export CCACHE_NOHASHDIR=1
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev

root=$PWD
sandbox=$root/build/dev/sandbox
player=2002066606

# The display stays reachable once HOME points into the sandbox.
if [ -z "${XAUTHORITY:-}" ] && [ -f "$HOME/.Xauthority" ]; then
    export XAUTHORITY=$HOME/.Xauthority
fi
# The game link reads X11 windows: both programs show theirs through X11.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb}
mkdir -p "$sandbox"/{home,appdata,localappdata,profile,config,tmp}
export HOME=$sandbox/home
export APPDATA=$sandbox/appdata
export LOCALAPPDATA=$sandbox/localappdata
export USERPROFILE=$sandbox/profile
export XDG_CONFIG_HOME=$sandbox/config
export XDG_CACHE_HOME=$sandbox/home/.cache
export XDG_DATA_HOME=$sandbox/home/.local/share
export TMPDIR=$sandbox/tmp
unset WINEPREFIX

# The game's user data folder, found the way the game's own Documents folder
# is; the application's own face pack is made in it at the first install.
mkdir -p "$USERPROFILE/Documents/Sports Interactive/Football Manager 26/graphics"
# First start of the sandbox: straight to the main window (Setup runs the
# wizard); the wallet id is made by the application itself.
if [ ! -f "$APPDATA/FM26Visarro/config.json" ]; then
    mkdir -p "$APPDATA/FM26Visarro"
    echo '{"onboarded": true}' >"$APPDATA/FM26Visarro/config.json"
fi

server=""
sim=""
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    return 0
}
trap cleanup EXIT

if ! (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null; then
    build/dev/bin/kovral-devserver --port 8765 --state-dir build/dev/devserver-state >build/dev/devserver.log 2>&1 &
    server=$!
fi

# fm-sim shows the player's profile and, through its bridge command, names
# him in the sandbox's bridge file every 2 s, as the game-side plug-in does.
fifo=$sandbox/fm-sim.in
rm -f "$fifo"
mkfifo "$fifo"
build/dev/bin/fm.exe --career tests/data/live/career.json --show "$player" --exit-with-parent \
    <"$fifo" >build/dev/fm-sim.log 2>&1 &
sim=$!
exec 4>"$fifo"
echo "bridge $player" >&4
# The application reads the player at its first show: the career is laid out
# and the bridge file written first (fm-sim answers the command then).
for _ in $(seq 1 100); do
    grep -q '"bridge"' build/dev/fm-sim.log 2>/dev/null && break
    kill -0 "$sim" 2>/dev/null || { echo "fm-sim ended; see build/dev/fm-sim.log" >&2; exit 1; }
    sleep 0.2
done

build/dev/bin/kovral "$@"
