#!/usr/bin/env bash
# Sources too large or too deep to keep in the tree, made at test time: a
# 100 MB source in three shapes, and expressions, blocks and statements
# nested 100,000 deep. Each must end with its own clear outcome (its output,
# or one compile-error report and status 1), never a crash, and with no leak
# report on standard error.
# usage: generated.sh TORVIN
set -u
T=$1
case "$T" in
    /*) ;;
    *) T=$PWD/$T ;;
esac
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
failed=0

# run NAME WANT_EXIT WANT_STDOUT_FILE: runs NAME.trv, compares status and
# stdout, and wants standard error empty.
run() {
    "$T" "$1.trv" >"$1.got" 2>"$1.err" </dev/null
    local rc=$?
    if [ "$rc" != "$2" ]; then
        echo "FAIL: $1: exit status $rc, expected $2"
        failed=1
    fi
    if ! cmp -s "$3" "$1.got"; then
        echo "FAIL: $1: stdout differs"
        head -c 600 "$1.got"
        echo
        failed=1
    fi
    if [ -s "$1.err" ]; then
        echo "FAIL: $1: standard error not empty:"
        head -c 2000 "$1.err"
        failed=1
    fi
    rm -f "$1.trv" "$1.got" "$1.err"
}

MB100=100000000
# A 100 MB comment, then one statement.
{ printf '#'; head -c $MB100 /dev/zero | tr '\0' 'x'; printf '\nshow("end\\n")\n'; } >big_comment.trv
printf 'end\n' >want
run big_comment 0 want

# One string literal of 100 MB: its byte count comes back exactly.
{ printf 'let s = "'; head -c $MB100 /dev/zero | tr '\0' 'a'; printf '"\nshow(len(s), "\\n")\n'; } >big_string.trv
printf '100000000\n' >want
run big_string 0 want

# 100 MB of line feeds before a run-time error: the report names the line.
{ head -c $MB100 /dev/zero | tr '\0' '\n'; printf 'show(no_such_name)\n'; } >big_lines.trv
printf '100000001 নং লাইনে প্রোগ্রাম চলাকালীন গোলযোগ : \nUndefined variable -> no_such_name\n[100000001নং লাইনে] <script>\n' >want
run big_lines 1 want

# Nested 100,000 deep: refused with one compile-error report on line 1, at
# the token where the nesting became too deep, and nothing runs.
python3 - <<'PY'
n = 100000
cases = {
    "deep_parens": "show(" + "(" * n + "1" + ")" * n + ")\n",
    "deep_unary": "show(" + "-" * n + "1)\n",
    "deep_not": "show(" + "!" * n + "true)\n",
    "deep_arrays": "show(" + "[" * n + "]" * n + ")\n",
    "deep_maps": "show(" + '{"k": ' * n + "1" + "}" * n + ")\n",
    "deep_calls": "show(" + "show(" * n + "1" + ")" * n + ")\n",
    "deep_index": "let a = [0]\nshow(a[" + "a[" * n + "0" + "]" * n + "])\n",
    "deep_blocks": "{" * n + "show(1)" + "}" * n + "\n",
    "deep_ifs": "if true then " * n + "show(1)" + " end" * n + "\n",
    "deep_whiles": "while false do " * n + "end " * n + "\n",
    "deep_funcs": "func f() " * n + "end " * n + "\n",
}
for name, src in cases.items():
    open(name + ".trv", "w").write(src)
PY
for f in deep_*.trv; do
    name=${f%.trv}
    if [ "$name" = deep_index ]; then line=2; else line=1; fi
    "$T" "$f" >"$name.got" 2>"$name.err" </dev/null
    rc=$?
    # "[{line}নং লাইনে] গোলযোগ" opens every compile-error report.
    if [ "$rc" != 1 ] || [ "$(wc -l <"$name.got")" != 1 ] ||
        ! grep -aq "^\[${line}নং লাইনে\] গোলযোগ " "$name.got" || [ -s "$name.err" ]; then
        echo "FAIL: $name: exit status $rc, stdout and stderr:"
        head -c 600 "$name.got"
        head -c 2000 "$name.err"
        failed=1
    fi
    rm -f "$f" "$name.got" "$name.err"
done

[ "$failed" = 0 ] && echo "all generated cases passed"
exit $failed
