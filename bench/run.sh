#!/usr/bin/env bash
# Times each program in Torvin, Lua 5.4 and Python 3 with hyperfine and
# prints the median seconds and the ratios torvin/lua5.4 and torvin/python3.
# Every program prints a checksum; the three must agree before any timing,
# so a fast wrong answer never shows up as a win.
#
# usage: bench/run.sh [path/to/torvin] [program ...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
torvin=${1:-$here/../build-release/torvin}
shift || true

need() { command -v "$1" >/dev/null 2>&1; }
if ! need hyperfine || ! need lua5.4 || ! need python3; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq && apt-get install -y -qq hyperfine lua5.4 python3 >/dev/null
    else
        echo "bench: needs hyperfine, lua5.4 and python3" >&2
        exit 1
    fi
fi
if [ ! -x "$torvin" ]; then
    echo "bench: no torvin at $torvin (build a release first)" >&2
    exit 1
fi

if [ $# -gt 0 ]; then
    progs=("$@")
else
    progs=()
    for f in "$here"/*.trv; do progs+=("$(basename "$f" .trv)"); done
fi

runs=${BENCH_RUNS:-5}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf '%-16s %10s %10s %10s %9s %9s\n' program torvin lua5.4 python3 t/lua t/py
status=0
for p in "${progs[@]}"; do
    t=$("$torvin" "$here/$p.trv" 2>&1) || true
    l=$(lua5.4 "$here/$p.lua" 2>&1) || true
    y=$(python3 "$here/$p.py" 2>&1) || true
    if [ "$t" != "$l" ] || [ "$t" != "$y" ]; then
        echo "$p: checksums differ: torvin '$t' lua '$l' python '$y'" >&2
        status=1
        continue
    fi
    hyperfine -N --warmup 1 --runs "$runs" --export-json "$tmp/$p.json" \
        "$torvin $here/$p.trv" "lua5.4 $here/$p.lua" "python3 $here/$p.py" >/dev/null 2>&1
    python3 - "$tmp/$p.json" "$p" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
t, l, y = (x["median"] for x in r)
print(f"{sys.argv[2]:<16} {t:10.3f} {l:10.3f} {y:10.3f} {t / l:9.2f} {t / y:9.2f}")
PY
done
exit $status
