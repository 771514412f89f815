#!/usr/bin/env bash
# Installs what is missing, builds KOVRAL 26 and starts it on the built-in defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
exec build/dev/bin/kovral "$@"
