#!/usr/bin/env bash
# Runs every input of the given folders as a script through two interpreter
# binaries and fails when their standard output or exit status differ: the
# fused dispatch loop against the build with every instruction in its own
# handler (TORVIN_FUSION=OFF) on the fuzz corpus.
#
# usage: tests/fuzz/compare_builds.sh REFERENCE CANDIDATE INPUT_DIR...
# Each input runs in a scratch folder holding the script tests' module files,
# so the inputs' imports resolve as they did while fuzzing. The plain
# binaries have no tick budget, so an input that runs past the time limit
# under either binary is counted as skipped, not compared.
# Environment: COMPARE_JOBS (parallel inputs, default 6),
#   COMPARE_SECONDS (time limit per run, default 3).
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 REFERENCE CANDIDATE INPUT_DIR..." >&2
    exit 2
fi
ref=$(realpath "$1")
cand=$(realpath "$2")
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${COMPARE_JOBS:-6}
secs=${COMPARE_SECONDS:-3}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run" "$work/verdicts"
find "$root/tests/scripts" -name '*.mod' -exec cp {} "$work/run/" \;

# One input: writes "same", "skip" or "differs" to its verdict file.
compare_one() {
    local input=$1 ref=$2 cand=$3 work=$4 secs=$5
    local key
    key=$(printf '%s' "$input" | md5sum | cut -c1-16)
    local out=$work/verdicts/$key
    run() { # binary, output file; prints the exit status
        local st=0
        (cd "$work/run" && ulimit -f 16384 -v 4194304 &&
            exec env -u TORVIN_STRESS -u TORVIN_DEBUG_GC -u TORVIN_NO_GC \
                timeout -s KILL "$secs" "$1" "$input" >"$2" 2>/dev/null </dev/null) || st=$?
        echo "$st"
    }
    local a b
    a=$(run "$ref" "$out.ref")
    b=$(run "$cand" "$out.cand")
    if [ "$a" = 137 ] || [ "$b" = 137 ]; then
        echo skip >"$out"
    elif [ "$a" = "$b" ] && cmp -s "$out.ref" "$out.cand"; then
        echo same >"$out"
    else
        printf 'differs %s (exit %s vs %s)\n' "$input" "$a" "$b" >"$out"
    fi
    rm -f "$out.ref" "$out.cand"
}
export -f compare_one

# xargs puts the input last, so it arrives as $5; a lost verdict is caught
# by the count below.
find "$@" -type f -print0 |
    xargs -0 -r -n 1 -P "$jobs" bash -c 'compare_one "$5" "$1" "$2" "$3" "$4"' _ \
        "$ref" "$cand" "$work" "$secs" || true

verdicts=$(find "$work/verdicts" -type f -exec cat {} +)
same=$(grep -c '^same' <<<"$verdicts" || true)
skip=$(grep -c '^skip' <<<"$verdicts" || true)
differs=$(grep '^differs' <<<"$verdicts" || true)
total=$(find "$@" -type f | wc -l)
echo "compared $total inputs: $same the same, $skip skipped (time limit)"
if [ -n "$differs" ]; then
    echo "FAIL: the two builds disagree:"
    echo "$differs" | head -n 50
    exit 1
fi
if [ $((same + skip)) -ne "$total" ]; then
    echo "FAIL: $((total - same - skip)) inputs gave no verdict"
    exit 1
fi
