#!/usr/bin/env bash
# Runs the script-test runner and checks its verdict: "pass" wants success,
# anything else is a text that the runner's failure output must contain.
# usage: expect.sh WANT RUNNER ARGS...
set -u
want=$1
shift
out=$(bash "$@" 2>&1)
rc=$?
printf '%s\n' "$out"
if [ "$want" = pass ]; then
    [ "$rc" = 0 ] && exit 0
    echo "runner failed, expected it to pass"
    exit 1
fi
if [ "$rc" = 0 ]; then
    echo "runner passed, expected it to fail with: $want"
    exit 1
fi
case "$out" in
    *"$want"*) exit 0 ;;
esac
echo "runner failed without: $want"
exit 1
