#!/usr/bin/env bash
# Much output into a reader that leaves after the first byte, or into a
# closed standard output: every write after that fails, the script still
# runs to its own end, and the exit status is the script's outcome (0, or 1
# after a run-time error), never death by SIGPIPE.
# usage: pipe.sh TORVIN
set -u
T=$1
case "$T" in /*) ;; *) T=$PWD/$T ;; esac
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
unset TORVIN_STRESS TORVIN_DEBUG_GC TORVIN_NO_GC
failed=0

# Prints 100,000 lines, then leaves a mark that it got to its end.
cat >"$tmp/ok.trv" <<'TRV'
let i = 0
while i < 100000 do
  show("line ", i, "\n")
  i = i + 1
end
TRV
# The same, then fails at run time.
{ cat "$tmp/ok.trv"; echo 'show(1 < [])'; } >"$tmp/fail.trv"

check() { # title, want, got
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1: exit status $3, expected $2"
        failed=1
    fi
}
for c in ok:0 fail:1; do
    name=${c%%:*}
    want=${c##*:}
    "$T" "$tmp/$name.trv" 2>"$tmp/err" | head -c1 >/dev/null
    check "$name.trv into head -c1" "$want" "${PIPESTATUS[0]}"
    "$T" "$tmp/$name.trv" >&- 2>>"$tmp/err"
    check "$name.trv with standard output closed" "$want" $?
    "$T" "$tmp/$name.trv" >/dev/full 2>>"$tmp/err"
    check "$name.trv into a full device" "$want" $?
    if [ -s "$tmp/err" ]; then
        echo "FAIL: $name.trv: standard error not empty:"
        head -c 2000 "$tmp/err"
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "all pipe cases passed"
exit $failed
