#!/usr/bin/env bash
# The soak: churn.trv makes ten million short-lived strings, arrays and maps
# while only a handful stay alive. It must print its checksum and keep its
# peak resident memory small (the live heap is a few kilobytes, so anything
# past the bound below means garbage is piling up). Takes some seconds in a
# release build, minutes under sanitizers.
# usage: tests/soak/run.sh TORVIN [MAX_RSS_KB]
set -u
T=${1:?usage: run.sh TORVIN [MAX_RSS_KB]}
max=${2:-65536}
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp) && log=$(mktemp) || exit 2
trap 'rm -f "$out" "$log"' EXIT
/usr/bin/time -v "$T" "$here/churn.trv" >"$out" 2>"$log"
rc=$?
rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
echo "churn.trv: exit $rc, $wall wall, peak RSS ${rss} KB (bound ${max} KB)"
# 10,000,000 keys "k0".."k9999999" hold 68,888,890 digits; each pass adds
# 1 + digits + 3 (array) + 2 (map).
if [ "$rc" != 0 ] || [ "$(cat "$out")" != "128888890" ]; then
    echo "FAIL: want status 0 and checksum 128888890, got $rc and '$(head -c 200 "$out")'"
    grep -v '^\s' "$log" | head -n 20
    exit 1
fi
if [ -z "$rss" ] || [ "$rss" -gt "$max" ]; then
    echo "FAIL: peak RSS ${rss:-unknown} KB over ${max} KB"
    exit 1
fi
