#!/usr/bin/env bash
# Runs one golden script test and compares what it did, byte for byte.
#
# usage: run_script_test.sh [--stress] [--expect STEM] INTERPRETER path/to/case.trv
#
# Beside case.trv, or named STEM.out and so on when --expect gives a STEM
# (a script kept elsewhere, such as an example, with its expectations here):
#   case.out    exact standard output (required)
#   case.exit   expected exit status (absent: 0)
#   case.err    exact standard error (absent: not checked)
#   case.env    one environment change a line: NAME=value sets, -NAME unsets
#   case.args   the command-line arguments, one a line (an empty line is an
#               empty argument, an empty file is no argument at all), used
#               instead of the script path
#   case.mask   present: every 0x followed by hexadecimal digits in standard
#               output reads 0xADDR before the comparison, so traces that
#               show object addresses compare across runs
# The interpreter runs in the script's own folder, so a test can import the
# module files beside it. --stress adds TORVIN_STRESS=1 to the environment.
set -u

stress=0
if [ "${1-}" = "--stress" ]; then
    stress=1
    shift
fi
expect=
if [ "${1-}" = "--expect" ] && [ $# -ge 2 ]; then
    expect=$2
    shift 2
fi
if [ $# -ne 2 ]; then
    echo "usage: $0 [--stress] [--expect STEM] INTERPRETER CASE.trv" >&2
    exit 2
fi

interp=$1
script=$2
case "$interp" in
    /*) ;;
    */*) interp=$PWD/$interp ;;
esac
dir=$(cd "$(dirname "$script")" && pwd) || exit 2
stem=$dir/$(basename "$script" .trv)
if [ -n "$expect" ]; then
    stem=$(cd "$(dirname "$expect")" && pwd)/$(basename "$expect") || exit 2
fi

if [ ! -f "$stem.out" ]; then
    echo "FAIL: no expected stdout ($stem.out)"
    exit 1
fi

want_exit=0
if [ -f "$stem.exit" ]; then
    want_exit=$(tr -d ' \t\r\n' <"$stem.exit")
fi

args=("$(basename "$script")")
if [ -f "$stem.args" ]; then
    mapfile -t args <"$stem.args"
fi

# The interpreter's own switches come only from the case, never from the
# shell that runs the suite.
# env takes every -u before the first assignment.
unsets=(-u TORVIN_STRESS -u TORVIN_DEBUG_GC -u TORVIN_NO_GC)
sets=()
if [ "$stress" = 1 ]; then
    sets+=(TORVIN_STRESS=1)
fi
if [ -f "$stem.env" ]; then
    while IFS= read -r line || [ -n "$line" ]; do
        case "$line" in
            '' | '#'*) ;;
            -*) unsets+=(-u "${line#-}") ;;
            *=*) sets+=("$line") ;;
            *)
                echo "FAIL: bad line in $stem.env: $line"
                exit 1
                ;;
        esac
    done <"$stem.env"
fi

tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT

(cd "$dir" && exec env "${unsets[@]}" "${sets[@]}" "$interp" "${args[@]}" >"$tmp/out" 2>"$tmp/err" </dev/null)
got_exit=$?
if [ -f "$stem.mask" ]; then
    LC_ALL=C sed -E 's/0x[0-9a-f]+/0xADDR/g' "$tmp/out" >"$tmp/masked" && mv "$tmp/masked" "$tmp/out"
fi

failed=0
show() { # title, expected file, actual file
    echo "---- $1: diff -u expected actual"
    diff -u --label expected --label actual "$2" "$3" | head -n 200
    cmp "$2" "$3" | head -n 1
}
if ! cmp -s "$stem.out" "$tmp/out"; then
    echo "FAIL: stdout differs"
    show stdout "$stem.out" "$tmp/out"
    failed=1
fi
if [ -f "$stem.err" ] && ! cmp -s "$stem.err" "$tmp/err"; then
    echo "FAIL: stderr differs"
    show stderr "$stem.err" "$tmp/err"
    failed=1
fi
# The allocators report blocks still held at teardown on standard error
# without changing the exit status; unless the case expects that text, a
# report is a leak.
if [ ! -f "$stem.err" ] && grep -aq 'allocator: .* still held' "$tmp/err"; then
    echo "FAIL: leak reported on stderr"
    failed=1
fi
if [ "$got_exit" != "$want_exit" ]; then
    echo "FAIL: exit status $got_exit, expected $want_exit"
    failed=1
fi
if [ "$failed" = 1 ]; then
    if [ ! -f "$stem.err" ] && [ -s "$tmp/err" ]; then
        echo "---- stderr (not checked)"
        head -c 4000 "$tmp/err"
    fi
    exit 1
fi
exit 0
