#!/usr/bin/env bash
# Runs of instructions the machine executes in one handler must fail exactly
# as their instructions do one by one: the same report with the same line,
# whichever instruction of the run fails. Each case fails inside a function
# on line 1; the function's locals and constants make the runs the machine
# fuses. The table runs plainly and with TORVIN_STRESS.
# usage: fused_fallbacks.sh [--stress] TORVIN
. "$(dirname "$0")/../../table.sh" "$@"

# fails NAME SOURCE MESSAGE [KEY]: the report of a failure in f, called from
# the top, and the missing key printed after it when there is one.
fails() {
    want report 1 "$3" "1 f()" "1 <script>"
    [ $# -ge 4 ] && want printf '%s\n' "$4"
    check "$1" "$2"
}

# local, local, ordering, conditional jump, pop
fails r01 'func f(a, b) while a < b do a = a + 1 end end f(1, "x")' 'Failed to do binary lt'
fails r02 'func f(a, b) if a <= b then show(1) end end f(nil, 2)' 'Failed to do binary lte'
# local, number constant, ordering, conditional jump, pop
fails r03 'func f(a) if a >= 2 then show(1) end end f(nil)' 'Failed to do binary gte'
fails r04 'func f(a) while a > 0 do a = a - 1 end end f("x")' 'Failed to do binary gt'
# local, local|constant, arithmetic; with a store into a local after it
fails r05 'func f(a, b) let c = a * b return c end f(2, "x")' 'Failed to do binary mul'
fails r06 'func f(a) return a / 2 end f("x")' 'Failed to do binary div'
fails r07 'func f(a) a = a + 1 end f(true)' 'Failed to do binary add'
fails r08 'func f(a) a = a % 3 end f([1])' 'Failed to binary mod'
fails r09 'func f(a, b) a = a - b end f(1, "x")' "$(sub 1 "$NUM" x "$STR")"
# local, local, number constant, multiplication, addition|subtraction
fails r10 'func f(a, b) return a + b * 2 end f(1, nil)' 'Failed to do binary mul'
fails r11 'func f(a, b) return a + b * 2 end f("x", 2)' 'Failed to do binary add'
fails r12 'func f(a, b) a = a - b * 2 end f("s", 3)' "$(sub s "$STR" 6 "$NUM")"
# the value on top, a whole number constant, remainder
fails r13 'func f(a) return a % 7 end f("x")' 'Failed to binary mod'
fails r14 'func f(a) a = a % 7 end f(nil)' 'Failed to binary mod'
# the value on top, a local, arithmetic
fails r15 'func f(a, b) return a[0] - b end f([1], "x")' "$(sub 1 "$NUM" x "$STR")"
fails r16 'func f(a, b) return a[0] + b end f([1], nil)' 'Failed to do binary add'
# the value on top, a number constant, arithmetic or a comparison and branch
fails r17 'func f(a) return a[0] + 1 end f(["x"])' 'Failed to do binary add'
fails r18 'func f(a) return a[0] % 2 end f([nil])' 'Failed to binary mod'
fails r19 'func f(a) while a[0] < 3 do a[0] = 5 end end f(["x"])' 'Failed to do binary lt'
fails r20 'func f(a) if a[0] >= 1 then show(1) end end f([true])' 'Failed to do binary gte'
# local, constant|local, index
fails r21 'func f(a) return a[5] end f([1])' 'Index out of range'
fails r22 'func f(a) return a[0] end f(5)' 'Indexing only works on arrays and strings'
fails r23 'func f(a, i) return a[i] end f([1], 1.5)' 'Index must be non negetive integer'
fails r24 'func f(a, i) return a[i] end f([1], "i")' 'Index must be number'
fails r25 'func f(m) return m[0] end f({1: 2})' "Value couldn't be found for key : " 0
# a[k] = a[k] op ..., and an arithmetic result stored into an element
fails r26 'func f(a) a[1] = a[1] + 1 end f([1])' 'Index out of range'
fails r27 'func f(a, x) a[0] = a[0] * x end f([1], "s")' 'Failed to do binary mul'
fails r28 'func f(a, x, y) a[5] = a[0] - x * y end f([1], 2, 3)' 'Index out of range'
fails r29 'func f(a, x, y) a[0] = a[0] - x * y end f(["s"], 2, 3)' "$(sub s "$STR" 6 "$NUM")"
fails r30 'func f(s, x, y) s[0] = s[0] - x * y end f("s", 2, 3)' "$(sub s "$STR" 6 "$NUM")"
fails r31 'func f(s, x) s[0] = x end f("s", 2)' 'Subscript only works on arrays and hashmaps'
# local, return: the stack full at the read. 62 frames of g hold 262
# slots each (g, n and the array so far), h and its 74 locals the rest.
gs=()
for _ in $(seq 62); do gs+=('2 g()'); done
nils=$(printf 'nil, %.0s' $(seq 260))
lets=$(printf 'let x%s = nil ' $(seq 74))
want report 1 'failed to push value for get local' '1 h()' "${gs[@]}" '3 <script>'
check r32 "func h() $lets return x1 end
func g(n) if n == 0 then return [${nils}h()] end return [${nils}g(n - 1)] end
g(61)"
# a[k] = a[k] op x * y
fails r33 'func f(a, x, y) a[0] = a[0] + x * y end f([1], "s", 3)' 'Failed to do binary mul'
fails r34 'func f(a, x, y) a[0] = a[0] - x * y end f([1], 2, nil)' 'Failed to do binary mul'
fails r35 'func f(a, x, y) a[2] = a[2] + x * y end f([1], 2, 3)' 'Index out of range'
fails r36 'func f(a, x, y) a[0] = a[0] + x * y end f(["s"], 2, 3)' 'Failed to do binary add'
fails r37 'func f(m, x, y) m[1] = m[1] - x * y end f({}, 2, 3)' "Value couldn't be found for key : " 1
# The same with the stack short of the run's five pushes: h's locals leave
# room for four (the last read fails) or for one (the first constant).
elem() {
    check "$1" "func h(a, x, y) $(printf 'let x%s = nil ' $(seq "$2")) a[0] = a[0] + x * y return a end
func g(n) if n == 0 then return [${nils}h([1], 2, 3)] end return [${nils}g(n - 1)] end
g(61)"
}
want report 1 'failed to push value for get local' '1 h()' "${gs[@]}" '3 <script>'
elem r38 67
want report 1 'Failed to push constant to stack Because of error.StackOverflow' '1 h()' "${gs[@]}" '3 <script>'
elem r39 70
# a[j] - b[k]
fails r40 'func f(a, b) return a[0] - b[0] end f([1], ["s"])' "$(sub 1 "$NUM" s "$STR")"
fails r41 'func f(a, b) return a[0] - b[3] end f([1], [2])' 'Index out of range'
fails r42 'func f(a, b) return a[2] - b[0] end f([1], [2])' 'Index out of range'
fails r43 'func f(a, b) return a[0] - b[0] end f([1], 5)' 'Indexing only works on arrays and strings'
fails r44 'func f(a, b) return a[0] - b[0] end f([nil], [1])' "$(sub "$NIL" "$NILT" 1 "$NUM")"
# local, local, index on a map: a missing key, and the stack full at the
# first read (72 locals) or the second (71)
fails r45 'func f(m, k) return m[k] end f({1: 2}, 3)' "Value couldn't be found for key : " 3
fails r46 'func f(m, k) return m[k] end f({1: 2}, nil)' "Value couldn't be found for key : " নিল
mapat() {
    check "$1" "func h(m, k) $(printf 'let x%s = nil ' $(seq "$2")) return m[k] end
func g(n) if n == 0 then return [${nils}h({1: 2}, 1)] end return [${nils}g(n - 1)] end
g(61)"
}
want report 1 'failed to push value for get local' '1 h()' "${gs[@]}" '3 <script>'
mapat r47 72
want report 1 'failed to push value for get local' '1 h()' "${gs[@]}" '3 <script>'
mapat r48 71
finish
