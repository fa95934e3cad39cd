#!/usr/bin/env bash
# Times each program in Torvin against Lua 5.4, LuaJIT's interpreter
# (luajit -joff) and Python 3, and prints the median seconds of each and the
# median of the per-pair ratios torvin/lua5.4, torvin/luajit-joff and
# torvin/python3, with their geometric means last.
#
# Every program prints a checksum; all four must agree before any timing, so
# a fast wrong answer never shows up as a win. The interpreters then run in
# turn, one run each per round (torvin, lua, luajit, python, torvin, ...),
# every run pinned to the same CPU, and each round gives one ratio: on a
# shared machine the load drifts over seconds, which sequential batches of
# runs would book to whichever interpreter ran at the time.
#
# usage: bench/run.sh [path/to/torvin] [program ...]
# Environment: BENCH_PAIRS (rounds, default 5, at least 5 for a table worth
#   quoting), BENCH_CPU (the CPU to pin to, default the last one).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
torvin=${1:-$here/../build-release/torvin}
shift || true

need() { command -v "$1" >/dev/null 2>&1; }
for tool in lua5.4 luajit python3 taskset; do
    if ! need "$tool"; then
        echo "bench: needs lua5.4, luajit, python3 and taskset (apt-get install lua5.4 luajit python3 util-linux)" >&2
        exit 1
    fi
done
if [ ! -x "$torvin" ]; then
    echo "bench: no torvin at $torvin (build a release first)" >&2
    exit 1
fi
torvin=$(realpath "$torvin")

if [ $# -gt 0 ]; then
    progs=("$@")
else
    progs=()
    for f in "$here"/*.trv; do progs+=("$(basename "$f" .trv)"); done
fi

pairs=${BENCH_PAIRS:-5}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# command line of interpreter k for program p
cmdline() {
    case $1 in
        0) echo "$torvin $here/$2.trv" ;;
        1) echo "lua5.4 $here/$2.lua" ;;
        2) echo "luajit -joff $here/$2.lua" ;;
        3) echo "python3 $here/$2.py" ;;
    esac
}

# Every run is pinned by pinning this shell once: its children inherit the
# CPU. Starting taskset for each run would time taskset's own start too
# (about 1.5 ms here, longer than a whole run of an empty script), the same
# for every interpreter, which pulls the ratios of short programs towards 1.
taskset -cp "$cpu" $$ >/dev/null

# Seconds of one run, from bash's own clock (no process of its own).
timed() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || true
    local end=$EPOCHREALTIME
    echo "${start/./} ${end/./}" | awk '{printf "%.6f\n", ($2 - $1) / 1e6}'
}

echo "torvin: $torvin; $pairs rounds, pinned to CPU $cpu"
printf '%-14s %8s %8s %8s %8s %8s %8s %8s\n' program torvin lua5.4 luajit python3 t/lua t/jit t/py
status=0
: >"$tmp/ratios"
for p in "${progs[@]}"; do
    sums=()
    for k in 0 1 2 3; do
        # shellcheck disable=SC2046
        sums+=("$(cd "$here" && $(cmdline $k "$p") 2>&1)") || true
    done
    if [ "${sums[0]}" != "${sums[1]}" ] || [ "${sums[0]}" != "${sums[2]}" ] ||
        [ "${sums[0]}" != "${sums[3]}" ]; then
        echo "$p: checksums differ: torvin '${sums[0]}' lua '${sums[1]}' luajit '${sums[2]}' python '${sums[3]}'" >&2
        status=1
        continue
    fi
    : >"$tmp/$p"
    for ((r = 0; r < pairs; r++)); do
        line=()
        for k in 0 1 2 3; do
            # shellcheck disable=SC2046
            line+=("$(cd "$here" && timed $(cmdline $k "$p"))")
        done
        echo "${line[*]}" >>"$tmp/$p"
    done
    python3 - "$tmp/$p" "$p" "$tmp/ratios" <<'PY'
import statistics, sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
med = [statistics.median(r[k] for r in rows) for k in range(4)]
ratio = [statistics.median(r[0] / r[k] for r in rows) for k in (1, 2, 3)]
print(f"{sys.argv[2]:<14} " + " ".join(f"{m:8.3f}" for m in med) + " " +
      " ".join(f"{x:8.2f}" for x in ratio))
with open(sys.argv[3], "a") as f:
    f.write(" ".join(map(str, ratio)) + "\n")
PY
done
python3 - "$tmp/ratios" <<'PY'
import math, sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
if rows:
    g = [math.exp(sum(math.log(r[k]) for r in rows) / len(rows)) for k in range(3)]
    print(f"{'geomean':<14} " + " " * 36 + " ".join(f"{x:8.2f}" for x in g))
PY
exit $status
