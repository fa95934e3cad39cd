#!/usr/bin/env bash
# Exit statuses when the output streams are closed, full or a broken pipe:
# a failed write is ignored and never changes how the process ends.
# usage: streams.sh TORVIN
set -u
T=$1
case "$T" in
    /*) ;;
    *) T=$PWD/$T ;;
esac
cd "$(dirname "$0")" || exit 2
failed=0

check() { # want, description, command line (run by eval, T is torvin)
    eval "$3"
    local got=$?
    if [ "$got" != "$1" ]; then
        echo "FAIL: $2: exit status $got, expected $1"
        failed=1
    fi
}
# Runs torvin, stdout and stderr both into a pipe whose reader has gone.
broken_pipe() {
    local rcfile rc
    rcfile=$(mktemp)
    { sleep 0.3; "$T" "$@" 2>&1; echo $? >"$rcfile"; } | true
    rc=$(cat "$rcfile")
    rm -f "$rcfile"
    return "$rc"
}

hello=../../../examples/hello.trv
check 0 "-v, stderr closed" '"$T" -v 2>&-'
check 0 "-h, stderr full" '"$T" -h 2>/dev/full'
check 0 "no argument, stderr closed" '"$T" 2>&-'
check 1 "missing file, stderr closed" '"$T" no_such_file.trv 2>&-'
check 0 "-h into a broken pipe" 'broken_pipe -h'
check 1 "missing file into a broken pipe" 'broken_pipe no_such_file.trv'
check 0 "script output, stdout closed" '"$T" "$hello" >&-'
check 0 "script output, stdout full" '"$T" "$hello" >/dev/full'
check 0 "script output into a broken pipe" 'broken_pipe "$hello"'
check 1 "run-time error, stdout closed" '"$T" runtime_error.trv >&-'
check 1 "compile error, stdout full" '"$T" compile_error.trv >/dev/full'
check 1 "run-time error into a broken pipe" 'broken_pipe runtime_error.trv'
[ "$failed" = 0 ] && echo "all stream cases passed"
exit $failed
