#!/usr/bin/env bash
# Scripts of a few lines whose run ends in a runtime report: the line each
# report names, the frames it lists innermost first, what was printed before
# and that nothing runs after it. One row per script.
# usage: reports.sh [--stress] TORVIN
. "$(dirname "$0")/../../table.sh" "$@"

ARITY='Function Expected Arg != Got'

# A call with the wrong argument count: two reports, the second one the
# call's own.
want printf 'before\n'
want report 5 "$ARITY"
want report 5 'Failed to call'
check arity 'func f(a, b)
  return a
end
show("before\n")
f(1)'
want report 3 "$ARITY" '3 f()' '5 <script>'
want report 3 'Failed to call' '3 f()' '5 <script>'
check arity_inner 'func g() return 1 end
func f()
  return g(1, 2)
end
f()'

# A value that cannot be called is printed first, a cycle elided.
want printf '5'
want report 2 'Can only call functions'
want report 2 'Failed to call'
check call_number 'let n = 5
n()'
want printf '[[...]]'
want report 3 'Can only call functions'
want report 3 'Failed to call'
check call_self_array 'let a = [1]
a[0] = a
a()'

# A failure deep in calls stops every caller.
want report 1 'Failed to do binary lt' '1 c()' '2 b()' '3 a()' '4 <script>'
check deep_stop 'func c() return [] < 1 end
func b() c() show("no b\n") end
func a() b() show("no a\n") end
a()
show("no script\n")'
want report 2 'Failed to do binary add' '2 inner()' '5 outer()' '9 <script>'
check frames_nested 'func inner()
  return nil + 1
end
func outer()
  let r = inner()
  show("not reached\n")
  return r
end
outer()
show("not reached\n")'
# 64 frames at most: the script's and 63 of down(); the call that would
# make the 65th fails.
downs=()
for _ in $(seq 63); do downs+=('3 down()'); done
want report 3 'Call stack overflow: a module has at most 64 call frames' "${downs[@]}" '5 <script>'
want report 3 'Failed to call' "${downs[@]}" '5 <script>'
check frames_65 'func down(n)
  if n == 0 then return "bottom" end
  return down(n - 1)
end
show(down(63), "\n")'

# Code spanning lines carries the line of the token consumed last when each
# instruction was made: the addition fails on the line of its right operand,
# and the caller's frame shows the line of the call's closing parenthesis.
want report 3 'Failed to do binary add' '3 f()' '7 <script>'
check lines_of_multiline_code 'func f(x)
  return x +
    nil
end
f(
  1
)'
# Blank lines count.
want report 3 "$(sub 2.5 "$NUM" "[ $NIL, $TRUE, ]" "$ARRAY")"
check sub_kinds '

let x = 2.5 - [nil, true]'

# Subtraction shows the texts and type names of both operands: a big
# integer converts to its kind, not its digits; nested strings lose their
# quotes.
want report 2 "$(sub '<object : OBJ_BIGNUM>' "$BIGINT" '[ x, { }, ]' "$ARRAY")"
check sub_bigint_array "import b \"$BIG\"
show(b.$NEW(42) - [\"x\", {}])"
want report 2 "$(sub '<closure>' "$CLOSURE" '<native fn>' "$NATIVE")"
check sub_closure_native 'func f() return 1 end
show(f - len)'
want report 2 "$(sub '{ k: [ 1, v, ], }' "$HMAP" '<object : OBJ_MODULE>' "$MODULE")"
check sub_map_module "import s \"$STR\"
show({\"k\": [1, \"v\"]} - s)"

want printf 'ok\n'
want report 2 'Negative only works on numbers'
check neg_string 'show("ok\n")
show(-"a")
show("not reached\n")'

# Reading a name never declared has an arrow, assigning one has none.
want report 2 'Undefined variable -> b'
check undefined_read 'let a = 1
show(a + b)'
want report 2 'Undefined variable b'
check undefined_write 'let a = 1
b = 2'

finish
