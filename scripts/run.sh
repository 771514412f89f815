#!/usr/bin/env bash
# Installs what is missing, builds KOVRAL 26 and starts it on the built-in
# defaults: the local generation service kovral-devserver on 127.0.0.1:8765
# (the development build's service and store address) runs beside it and ends
# with it. Its wallets are kept in build/dev/devserver-state.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev

server=""
if ! (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null; then
    build/dev/bin/kovral-devserver --port 8765 --state-dir build/dev/devserver-state >build/dev/devserver.log 2>&1 &
    server=$!
    trap '[ -n "$server" ] && kill "$server" 2>/dev/null' EXIT
fi
build/dev/bin/kovral "$@"
