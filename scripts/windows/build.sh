#!/usr/bin/env bash
# Builds the Windows edition on Debian: installs what is missing, builds the
# Windows toolchain once (scripts/windows/toolchain.sh, cached outside the
# checkout), then configures and builds the `windows` preset into
# build/windows. The programs run in place under Wine:
#   scripts/windows/wine-run.sh build/windows/bin/kovral.exe
#
#   --release           the `windows-release` preset (build/windows-release):
#                       optimised, stripped, no tests or benchmarks
#   --service-url URL   the generation service built in (KOVRAL_DEFAULT_PROXY_URL);
#                       its store page becomes URL/store unless --store-url is given
#   --store-url URL     the store page built in (KOVRAL_STORE_URL)
#   -- ARGS             passed on to the build (targets: -- --target kovral)
set -euo pipefail
cd "$(dirname "$0")/../.."

preset=windows
settings=()
service_url=""
store_url=""
while [ $# -gt 0 ]; do
    case "$1" in
    --release) preset=windows-release ;;
    --service-url) service_url="${2:?--service-url needs an address}"; shift ;;
    --store-url) store_url="${2:?--store-url needs an address}"; shift ;;
    --) shift; break ;;
    *) echo "build.sh: unknown argument $1 (see the comment at the top of this script)" >&2; exit 2 ;;
    esac
    shift
done
# An address not given goes back to the build's default, never to the one
# an earlier run left in the cache.
if [ -n "$service_url" ]; then
    settings+=("-DKOVRAL_DEFAULT_PROXY_URL=$service_url")
    [ -n "$store_url" ] || store_url="${service_url%/}/store"
else
    settings+=(-UKOVRAL_DEFAULT_PROXY_URL)
fi
if [ -n "$store_url" ]; then
    settings+=("-DKOVRAL_STORE_URL=$store_url")
else
    settings+=(-UKOVRAL_STORE_URL)
fi

export CCACHE_BASEDIR="$PWD"
# Objects are shared between checkouts in different folders (CI's clone
# included); their debug information may then name the other checkout.
export CCACHE_NOHASHDIR=1
scripts/install-deps.sh --windows
KOVRAL_WINDOWS_PREFIX=$(scripts/windows/toolchain.sh | tail -n1)
export KOVRAL_WINDOWS_PREFIX
echo "== Windows toolchain: $KOVRAL_WINDOWS_PREFIX"

echo "== Windows build ($preset)"
cmake --preset "$preset" "${settings[@]}" >/dev/null
cmake --build --preset "$preset" "$@"
