#!/usr/bin/env bash
# Runs the fuzz targets of the fuzz build for a given time each and reports,
# per target, the executions, the coverage libFuzzer reached (cov: edges, ft:
# features) and what it found (crashes, leaks, time-outs, sanitizer reports).
#
#   scripts/fuzz.sh [--time SECONDS] [--runs N] [--jobs N] [--build DIR] [TARGET...]
#
# --time is the most each target runs (default 60), --runs stops a target
# after N executions, --jobs runs that many targets at once. Without targets
# every fuzz_* program of the build runs. New inputs go to
# DIR/fuzz-runs/<target>/corpus (the seeds in fuzz/corpus/<target> are only
# read), findings to DIR/fuzz-runs/<target>/artifacts, the full output to
# DIR/fuzz-runs/<target>/log. Exit status 1 when any target found something.
# A finding is replayed with: DIR/bin/fuzz_<target> <artifact file>
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
time_s=60
jobs=1
runs=""
build="$root/build/fuzz"
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --time) time_s="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        --build) build="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "unknown option: $1" >&2; exit 2 ;;
        *) targets+=("$1"); shift ;;
    esac
done
if [ ${#targets[@]} -eq 0 ]; then
    for bin in "$build"/bin/fuzz_*; do
        [ -x "$bin" ] && targets+=("$(basename "$bin" | sed 's/^fuzz_//')")
    done
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets in $build/bin; build them with: cmake --preset fuzz && cmake --build --preset fuzz" >&2
    exit 2
fi

# One run; prints "name execs cov ft findings status" as its last line.
run_one() {
    local name="$1" bin="$build/bin/fuzz_$1" work="$build/fuzz-runs/$1"
    mkdir -p "$work/corpus" "$work/artifacts"
    touch "$work/started"  # findings of earlier runs stay, but count only once
    local args=(-max_total_time="$time_s" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
                -artifact_prefix="$work/artifacts/")
    [ -n "$runs" ] && args+=(-runs="$runs")
    [ -f "$root/fuzz/dict/$name.dict" ] && args+=(-dict="$root/fuzz/dict/$name.dict")
    local seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
    local status=0
    LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$bin" "${args[@]}" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1 || status=$?
    local execs cov ft findings
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n1)
    cov=$(grep -a -o 'cov: [0-9]*' "$work/log" | tail -n1 | cut -d' ' -f2)
    ft=$(grep -a -o 'ft: [0-9]*' "$work/log" | tail -n1 | cut -d' ' -f2)
    findings=$(find "$work/artifacts" -type f -newer "$work/started" | wc -l)
    echo "$name ${execs:-0} ${cov:-0} ${ft:-0} $findings $status"
}
export -f run_one
export root build time_s runs

results=$(printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {})

failed=0
printf '%-20s %12s %8s %8s %9s\n' target executions cov ft findings
while read -r name execs cov ft findings status; do
    mark=""
    if [ "$findings" -ne 0 ] || [ "$status" -ne 0 ]; then
        mark="  FAILED (exit $status): see $build/fuzz-runs/$name/log"
        failed=1
    fi
    printf '%-20s %12s %8s %8s %9s%s\n' "$name" "$execs" "$cov" "$ft" "$findings" "$mark"
done <<<"$results"
if [ "$failed" -ne 0 ]; then
    for name in "${targets[@]}"; do
        if grep -a -q -e '==ERROR' -e 'broken promise' -e 'runtime error' "$build/fuzz-runs/$name/log" 2>/dev/null; then
            echo "---- $name"
            grep -a -m1 -A30 -e '==ERROR' -e 'broken promise' -e 'runtime error' "$build/fuzz-runs/$name/log" | head -40
        fi
    done
fi
exit "$failed"
