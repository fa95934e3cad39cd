#!/usr/bin/env bash
# The driver of the table tests: shell scripts under tests/scripts that hold
# many small cases as rows instead of one golden file set each. A table
# sources this file with its own arguments:
#
#   . "$(dirname "$0")/../../table.sh" "$@"      # [--stress] TORVIN
#
# Each row is one script run in a folder of its own: its exact standard
# output, its exit status and an empty standard error are checked, as the
# golden runner does. CTest runs every table twice, plainly and with
# --stress (TORVIN_STRESS=1), like the golden cases. The interpreter's own
# switches come only from the table, never from the shell that runs it.
#
# A row:   want COMMAND...      (appends what COMMAND prints to the expected
#                                standard output; as often as needed)
#          check NAME SOURCE [STATUS]
# SOURCE is written with a final newline; STATUS defaults to 1.
# TORVIN_TABLE_KEEP=DIR keeps every row's source, expected output and exit
# status there as NAME.trv, NAME.out and NAME.exit, to rerun a row by hand.
set -u

table_stress=0
if [ "${1-}" = "--stress" ]; then
    table_stress=1
    shift
fi
if [ $# -ne 1 ]; then
    echo "usage: $0 [--stress] TORVIN" >&2
    exit 2
fi
T=$1
case "$T" in
    /*) ;;
    *) T=$PWD/$T ;;
esac
table_tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$table_tmp"' EXIT
table_failed=0
table_rows=0
declare -A table_names=()
: >"$table_tmp/want"

# The head of every runtime report, for the line it names.
report_head() { printf '%s নং লাইনে প্রোগ্রাম চলাকালীন গোলযোগ : \n' "$1"; }

# frame LINE NAME: one line of a report's frame list.
frame() { printf '[%sনং লাইনে] %s\n' "$1" "$2"; }

# report LINE MESSAGE [FRAME...]: one runtime report. A FRAME is "LINE NAME"
# (a function's frame is "3 f()"), innermost first; without frames the
# report names the script's top level on LINE.
report() {
    local line=$1 msg=$2
    shift 2
    [ $# -gt 0 ] || set -- "$line <script>"
    report_head "$line"
    printf '%s\n' "$msg"
    local f
    for f in "$@"; do
        frame "${f%% *}" "${f#* }"
    done
}

# The type names and value texts that reports show, and the standard
# modules' import names.
NUM='সংখ্যা'
BOOL='বুলিয়ান'
NILT='নিল'
STR='স্ট্রিং'
NATIVE='সাধারন কাজ'
CLOSURE='ক্লোজার'
ARRAY='তালিকা'
HMAP='হ্যাশম্যাপ'
BIGINT='বড়সংখ্যা'
MODULE='মডিউল'
NIL='নিল'
TRUE='সত্যি'
FALSE='মিথ্যা'
INF='অসীম'
NAN='অসংজ্ঞাত'
MATH='গণিত'
BIG='বড়'
NEW='নতুন'

# The subtraction message: left text, its type name, right text, its type name.
sub() { printf '%s(%s) এবং %s(%s) এর মধ্যে বিয়োগ করা সম্ভব নয়!' "$1" "$2" "$3" "$4"; }

# want COMMAND...: what COMMAND prints is more of the next row's expected
# standard output.
want() { "$@" >>"$table_tmp/want"; }

# check NAME SOURCE [STATUS]: runs SOURCE against the expected standard
# output gathered by want since the last row.
check() {
    local name=$1 src=$2 want_status=${3-1}
    if [ -n "${table_names[$name]-}" ]; then
        echo "FAIL: row $name appears twice"
        table_failed=1
    fi
    table_names[$name]=1
    table_rows=$((table_rows + 1))
    printf '%s\n' "$src" >"$table_tmp/case.trv"
    if [ -n "${TORVIN_TABLE_KEEP-}" ]; then
        cp "$table_tmp/case.trv" "$TORVIN_TABLE_KEEP/$name.trv"
        cp "$table_tmp/want" "$TORVIN_TABLE_KEEP/$name.out"
        printf '%s\n' "$want_status" >"$TORVIN_TABLE_KEEP/$name.exit"
    fi
    local sets=()
    [ "$table_stress" = 1 ] && sets=(TORVIN_STRESS=1)
    (cd "$table_tmp" && exec env -u TORVIN_STRESS -u TORVIN_DEBUG_GC -u TORVIN_NO_GC "${sets[@]}" \
        "$T" case.trv >got 2>err </dev/null)
    local rc=$?
    if [ "$rc" != "$want_status" ] || ! cmp -s "$table_tmp/want" "$table_tmp/got" ||
        [ -s "$table_tmp/err" ]; then
        echo "FAIL: $name (exit status $rc, expected $want_status)"
        echo "  source:"
        head -c 400 "$table_tmp/case.trv" | sed 's/^/    /'
        echo "---- stdout: diff -u expected actual"
        diff -u --label expected --label actual "$table_tmp/want" "$table_tmp/got" | head -n 100
        cmp "$table_tmp/want" "$table_tmp/got" | head -n 1
        if [ -s "$table_tmp/err" ]; then
            echo "---- standard error (expected empty)"
            head -c 2000 "$table_tmp/err"
        fi
        table_failed=1
    fi
    : >"$table_tmp/want"
}

# refused NAME MODULE ALIAS CALL MESSAGE: a script that imports MODULE as
# ALIAS, prints "before", makes CALL and would then print "after". A member
# that refuses its arguments writes MESSAGE straight after "before", then the
# call's report for line 3 ends the run.
refused() {
    want printf 'before\n%s' "$5"
    want report 3 'Failed to call'
    check "$1" "import $3 \"$2\"
show(\"before\\n\")
$4
show(\"after\\n\")"
}

# finish: the table's verdict and exit status; the last line of a table.
finish() {
    local mode=plain
    [ "$table_stress" = 1 ] && mode=stress
    if [ "$table_rows" = 0 ]; then
        echo "FAIL: the table ran no row"
        exit 1
    fi
    if [ "$table_failed" = 0 ]; then
        echo "$(basename "$0"): all $table_rows rows passed ($mode)"
    fi
    exit "$table_failed"
}
