#!/usr/bin/env bash
# Under a soft address-space limit (ulimit -v, in this shell only): a script
# whose live data fits, a few hundred MB of it, while it churns through many
# times that in strings, array items and maps, must finish with its output;
# one whose live data does not fit must end with the run-time error report
# and status 1: no signal, no leak report, nothing printed after it.
# Sizes fit the 32-bit build. Exit 77 (skipped) under AddressSanitizer,
# whose shadow memory needs terabytes of address space, so no limit that
# leaves the script room can be set.
# usage: memory_limit.sh TORVIN
set -u
T=$1
case "$T" in /*) ;; *) T=$PWD/$T ;; esac
if [ -n "${TORVIN_SANITIZED:-}" ]; then
    echo "skipped: address-space limits do not work under AddressSanitizer"
    exit 77
fi
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
unset TORVIN_STRESS TORVIN_DEBUG_GC TORVIN_NO_GC
failed=0

# Most of the limit: live data peaks at about 400 MB below.
LIMIT_KB=600000

items=$(printf 'x, %.0s' $(seq 99))x
# nodes LIVE ROUNDS: keeps a chain of LIVE nodes (a distinct 64 KiB string,
# an array literal of 100 items and a map filled by a store each: 68 KiB) while ROUNDS more chains of
# as many are made, summed and dropped, then prints both sums.
nodes() {
    cat <<TRV
import s "স্ট্রিং"
func widen(t, times)
  let i = 0
  while i < times do
    t = t + t
    i = i + 1
  end
  return t
end
let big = widen("0123456789abcdef", 12)
func block(x)
  return [$items]
end
func tagged(i)
  let m = {}
  m["i"] = i
  return m
end
func chain(n, tag)
  let head = nil
  let i = 0
  while i < n do
    head = [big + s.স্ট্রিং(tag + i), block(i), tagged(i), head]
    i = i + 1
  end
  return head
end
func total(h)
  let n = 0
  while h != nil do
    n = n + len(h[0]) + h[1][99] + h[2]["i"]
    h = h[3]
  end
  return n
end
let keep = chain($1, 0)
let r = 0
let sum = 0
while r < $2 do
  sum = sum + total(chain($1, (r + 1) * 1000000))
  r = r + 1
end
show(total(keep), " ", sum, "\n")
TRV
}

# limited NAME: runs $tmp/NAME.trv under the limit; status in $rc.
limited() {
    (ulimit -S -v "$LIMIT_KB" && cd "$tmp" && exec "$T" "$1.trv" >"$1.out" 2>"$1.err" </dev/null)
    rc=$?
}
fail() {
    echo "FAIL: $*"
    failed=1
}

# 3,000 nodes live (200 MB), twice that at the peak of each round, and
# 1.6 GB made in all.
nodes 3000 8 >"$tmp/fits.trv"
limited fits
[ "$rc" = 0 ] || fail "fits.trv: exit status $rc, expected 0"
[ "$(cat "$tmp/fits.out")" = "205615890 1645008000" ] ||
    fail "fits.trv: output differs: $(head -c 2000 "$tmp/fits.out")"
[ -s "$tmp/fits.err" ] && fail "fits.trv: standard error: $(head -c 2000 "$tmp/fits.err")"

# 20,000 nodes (1.3 GB) never fit. The join of the next string fails as a
# rule; which of the node's allocations meets the limit first depends on
# how the C library extends its heap, so any of them may be the one
# reported, in the report's layout, with the script's frame last.
{ nodes 20000 0; echo 'show("after the failure\n")'; } >"$tmp/over.trv"
limited over
[ "$rc" = 1 ] || fail "over.trv: exit status $rc, expected 1"
o=$tmp/over.out
head -n 1 "$o" | grep -qxE '(12|15|16|23) নং লাইনে প্রোগ্রাম চলাকালীন গোলযোগ : ' &&
    sed -n 2p "$o" | grep -qxF -e 'Failed to do binary add' -e 'Failed to add item to array' \
        -e 'Failed to create array' -e 'Failed to create a new map object' \
        -e 'Failed to set hmap values' &&
    [ "$(tail -n 1 "$o")" = '[36নং লাইনে] <script>' ] && [ "$(wc -l <"$o")" -le 5 ] ||
    fail "over.trv: not one out-of-memory report: $(head -c 2000 "$o")"
[ -s "$tmp/over.err" ] && fail "over.trv: standard error: $(head -c 2000 "$tmp/over.err")"

[ "$failed" = 0 ] && echo "all memory-limit cases passed"
exit $failed
