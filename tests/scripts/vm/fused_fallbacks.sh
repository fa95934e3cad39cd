#!/usr/bin/env bash
# Runs of instructions the machine executes in one handler must fail exactly
# as their instructions do one by one: the same report with the same line,
# whichever instruction of the run fails. Each case fails inside a function
# on line 1, with and without TORVIN_STRESS; the function's locals and
# constants make the runs the machine fuses.
# usage: fused_fallbacks.sh TORVIN
set -u
T=$1
case "$T" in
    /*) ;;
    *) T=$PWD/$T ;;
esac
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
failed=0

HEAD='1 নং লাইনে প্রোগ্রাম চলাকালীন গোলযোগ : '
SUB='1(সংখ্যা) এবং x(স্ট্রিং) এর মধ্যে বিয়োগ করা সম্ভব নয়!'
SUB2='s(স্ট্রিং) এবং 6(সংখ্যা) এর মধ্যে বিয়োগ করা সম্ভব নয়!'

# case_ SOURCE MESSAGE [KEY]: the report of a failure in f, called from the
# top, and the missing key printed after it when there is one.
case_() {
    printf '%s\n' "$1" >"$tmp/case.trv"
    {
        printf '%s\n%s\n%s\n%s\n' "$HEAD" "$2" '[1নং লাইনে] f()' '[1নং লাইনে] <script>'
        if [ $# -ge 3 ]; then printf '%s\n' "$3"; fi
    } >"$tmp/want"
    local stress rc
    for stress in 0 1; do
        local env=(-u TORVIN_STRESS)
        [ "$stress" = 1 ] && env=(TORVIN_STRESS=1)
        (cd "$tmp" && exec env -u TORVIN_DEBUG_GC -u TORVIN_NO_GC "${env[@]}" "$T" case.trv >got 2>err </dev/null)
        rc=$?
        if [ "$rc" != 1 ] || ! cmp -s "$tmp/want" "$tmp/got" || [ -s "$tmp/err" ]; then
            echo "FAIL (stress $stress): $1"
            echo "  exit status $rc, expected 1"
            echo "  expected:"; sed 's/^/    /' "$tmp/want"
            echo "  got:"; sed 's/^/    /' "$tmp/got"
            failed=1
        fi
    done
}

# local, local, ordering, conditional jump, pop
case_ 'func f(a, b) while a < b do a = a + 1 end end f(1, "x")' 'Failed to do binary lt'
case_ 'func f(a, b) if a <= b then show(1) end end f(nil, 2)' 'Failed to do binary lte'
# local, number constant, ordering, conditional jump, pop
case_ 'func f(a) if a >= 2 then show(1) end end f(nil)' 'Failed to do binary gte'
case_ 'func f(a) while a > 0 do a = a - 1 end end f("x")' 'Failed to do binary gt'
# local, local|constant, arithmetic; with a store into a local after it
case_ 'func f(a, b) let c = a * b return c end f(2, "x")' 'Failed to do binary mul'
case_ 'func f(a) return a / 2 end f("x")' 'Failed to do binary div'
case_ 'func f(a) a = a + 1 end f(true)' 'Failed to do binary add'
case_ 'func f(a) a = a % 3 end f([1])' 'Failed to binary mod'
case_ 'func f(a, b) a = a - b end f(1, "x")' "$SUB"
# local, local, number constant, multiplication, addition|subtraction
case_ 'func f(a, b) return a + b * 2 end f(1, nil)' 'Failed to do binary mul'
case_ 'func f(a, b) return a + b * 2 end f("x", 2)' 'Failed to do binary add'
case_ 'func f(a, b) a = a - b * 2 end f("s", 3)' "$SUB2"
# the value on top, a whole number constant, remainder
case_ 'func f(a) return a % 7 end f("x")' 'Failed to binary mod'
case_ 'func f(a) a = a % 7 end f(nil)' 'Failed to binary mod'
# the value on top, a local, arithmetic
case_ 'func f(a, b) return a[0] - b end f([1], "x")' "$SUB"
case_ 'func f(a, b) return a[0] + b end f([1], nil)' 'Failed to do binary add'
# the value on top, a number constant, arithmetic or a comparison and branch
case_ 'func f(a) return a[0] + 1 end f(["x"])' 'Failed to do binary add'
case_ 'func f(a) return a[0] % 2 end f([nil])' 'Failed to binary mod'
case_ 'func f(a) while a[0] < 3 do a[0] = 5 end end f(["x"])' 'Failed to do binary lt'
case_ 'func f(a) if a[0] >= 1 then show(1) end end f([true])' 'Failed to do binary gte'
# local, constant|local, index
case_ 'func f(a) return a[5] end f([1])' 'Index out of range'
case_ 'func f(a) return a[0] end f(5)' 'Indexing only works on arrays and strings'
case_ 'func f(a, i) return a[i] end f([1], 1.5)' 'Index must be non negetive integer'
case_ 'func f(a, i) return a[i] end f([1], "i")' 'Index must be number'
case_ 'func f(m) return m[0] end f({1: 2})' "Value couldn't be found for key : " 0
# a[k] = a[k] op ..., and an arithmetic result stored into an element
case_ 'func f(a) a[1] = a[1] + 1 end f([1])' 'Index out of range'
case_ 'func f(a, x) a[0] = a[0] * x end f([1], "s")' 'Failed to do binary mul'
case_ 'func f(a, x, y) a[5] = a[0] - x * y end f([1], 2, 3)' 'Index out of range'
case_ 'func f(a, x, y) a[0] = a[0] - x * y end f(["s"], 2, 3)' "$SUB2"
case_ 'func f(s, x, y) s[0] = s[0] - x * y end f("s", 2, 3)' "$SUB2"
case_ 'func f(s, x) s[0] = x end f("s", 2)' 'Subscript only works on arrays and hashmaps'
exit $failed
