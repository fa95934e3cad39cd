#!/usr/bin/env bash
# Scripts that fail on line 1 of their top level, one failure each: every
# one must print exactly its report (a missing map key then follows on a
# line of its own; a value that cannot be called comes before two reports),
# exit with status 1 and leave standard error empty. A run ends at its first
# failure, hence one script per case. Sources that fill the value stack are
# made here rather than kept, beside those that fill it exactly and run.
# usage: one_line_reports.sh [--stress] TORVIN
. "$(dirname "$0")/../../table.sh" "$@"

HEAD=$(report_head 1)
FRAME=$(frame 1 '<script>')

# case_ SOURCE MESSAGE [KEY]: one report with that message, and the missing
# key printed after it when there is one. A row is named by its line here.
case_() {
    want printf '%s\n%s\n%s\n' "$HEAD" "$2" "$FRAME"
    if [ $# -ge 3 ]; then want printf '%s\n' "$3"; fi
    check "line${BASH_LINENO[0]}" "$1"
}

# call_ SOURCE PRINTED: a call of a value that cannot be called prints the
# value, then writes two reports.
call_() {
    want printf '%s%s\n%s\n%s\n%s\n%s\n%s\n' "$2" "$HEAD" 'Can only call functions' "$FRAME" \
        "$HEAD" 'Failed to call' "$FRAME"
    check "line${BASH_LINENO[0]}" "$1"
}

# fits SOURCE OUTPUT: runs to the end and prints OUTPUT and a newline.
fits() {
    want printf '%s\n' "$2"
    check "line${BASH_LINENO[0]}" "$1" 0
}

# Subtraction shows both operands as text (strings bare, containers with a
# blank after the opening bracket and a separator after every item) and
# their type names, the left operand first.
case_ 'show({1: "x"} - 1)' "$(sub '{ 1: x, }' "$HMAP" 1 "$NUM")"
case_ 'show([] - {})' "$(sub '[ ]' "$ARRAY" '{ }' "$HMAP")"
case_ 'show(0.0000001 - [[1], "b"])' "$(sub 0.0000001 "$NUM" '[ [ 1, ], b, ]' "$ARRAY")"
case_ 'show(len - 1)' "$(sub '<native fn>' "$NATIVE" 1 "$NUM")"
case_ 'func f() return 1 end show(f - 1)' "$(sub '<closure>' "$CLOSURE" 1 "$NUM")"
case_ "import g \"$MATH\" show(g - 1)" "$(sub '<object : OBJ_MODULE>' "$MODULE" 1 "$NUM")"
case_ "import b \"$BIG\" show(b.$NEW(5) - 1)" "$(sub '<object : OBJ_BIGNUM>' "$BIGINT" 1 "$NUM")"
case_ 'show((1 / 0) - "x")' "$(sub "$INF" "$NUM" x "$STR")"
case_ 'show(-(1 / 0) - nil)' "$(sub "$INF" "$NUM" "$NIL" "$NILT")"
case_ 'show((0 / 0) - true)' "$(sub "$NAN" "$NUM" "$TRUE" "$BOOL")"
case_ 'show(-0 - false)' "$(sub -0 "$NUM" "$FALSE" "$BOOL")"
case_ 'show(nil - false)' "$(sub "$NIL" "$NILT" "$FALSE" "$BOOL")"
case_ 'show("a" - 1)' "$(sub a "$STR" 1 "$NUM")"
case_ 'show(10 ** 21 - "")' "$(sub 1000000000000000000000 "$NUM" '' "$STR")"
case_ 'show("বাংলা" - 2.5)' "$(sub বাংলা "$STR" 2.5 "$NUM")"

# The other operators have one message each, whatever the mix of kinds.
case_ 'show(nil + nil)' 'Failed to do binary add'
case_ 'show({} + {})' 'Failed to do binary add'
case_ 'show("ab" * 2)' 'Failed to do binary mul'
case_ 'show([] / 1)' 'Failed to do binary div'
case_ 'show(2 % nil)' 'Failed to binary mod'
case_ 'show(true ** 2)' 'Failed to do binary pow'
case_ 'show(1 < "2")' 'Failed to do binary lt'
case_ 'show(nil >= nil)' 'Failed to do binary gte'
case_ 'show(true > false)' 'Failed to do binary gt'
case_ 'show([] <= [])' 'Failed to do binary lte'
case_ 'let x = [1] + [2]' 'Failed to do binary add'
case_ 'show(1 + "a")' 'Failed to do binary add'
case_ 'show("a" * 2)' 'Failed to do binary mul'
case_ 'show(nil / 2)' 'Failed to do binary div'
case_ 'show(true % 2)' 'Failed to binary mod'
case_ 'show("2" ** 2)' 'Failed to do binary pow'
case_ 'show("a" < "b")' 'Failed to do binary lt'
case_ 'show(false <= 1)' 'Failed to do binary lte'
case_ 'show("a" > "b")' 'Failed to do binary gt'
case_ 'show(1 >= nil)' 'Failed to do binary gte'
case_ 'show(-nil)' 'Negative only works on numbers'
case_ 'show(-[])' 'Negative only works on numbers'

# Only arrays and strings can be indexed by position, only arrays and maps
# assigned into.
case_ 'show(len[0])' 'Indexing only works on arrays and strings'
case_ "import g \"$MATH\" show(g[0])" 'Indexing only works on arrays and strings'
case_ "import b \"$BIG\" show(b.$NEW(1)[0])" 'Indexing only works on arrays and strings'
case_ 'len[0] = 1' 'Subscript only works on arrays and hashmaps'
case_ 'func f() return 1 end f[0] = 1' 'Subscript only works on arrays and hashmaps'
case_ "import g \"$MATH\" g[0] = 1" 'Subscript only works on arrays and hashmaps'
case_ 'let a = [1] a[1 / 0] = 2' 'Index out of range'
case_ 'let a = [1] a[-1 / 0] = 2' 'index must be non negetive integer'
case_ 'show("ab"[1 / 0])' 'Index out of range'
case_ 'show("ab"[0 / 0])' 'Index must be non negetive integer'
case_ 'show("ab"[nil])' 'Index must be number'

# A missing key is printed as a value after the report: strings in quotes,
# -0 with its sign (0 and -0 are two keys).
case_ 'show({0: 1}[-0])' "Value couldn't be found for key : " '-0'
case_ 'show({}[nil])' "Value couldn't be found for key : " "$NIL"
case_ 'show({1: 2}[true])' "Value couldn't be found for key : " "$TRUE"
case_ 'show({"a": 1}[""])' "Value couldn't be found for key : " '""'
case_ 'show({"a": 1}["বাংলা"])' "Value couldn't be found for key : " '"বাংলা"'
case_ 'show({1: 2}[0 / 0])' "Value couldn't be found for key : " "$NAN"
case_ 'show({1: 2}[1.5])' "Value couldn't be found for key : " '1.5'

# Built-in names match exactly, and copy has its English name only.
case_ 'show(Len("a"))' 'Undefined variable -> Len'
case_ 'show(SHOW)' 'Undefined variable -> SHOW'
case_ 'show(Clock())' 'Undefined variable -> Clock'
case_ 'show(kopi([]))' 'Undefined variable -> kopi'
case_ 'show(কপি([]))' 'Undefined variable -> কপি'
case_ 'দেখাও(অজানা)' 'Undefined variable -> অজানা'
# Assigning a name never declared, a built-in's too, has no arrow.
case_ 'clock = 1' 'Undefined variable clock'

# The value that cannot be called is printed as printing writes it: strings
# and map keys in quotes, no blank inside brackets, big integers with their
# sign, a module by its import name.
call_ 'nil()' "$NIL"
call_ 'true(1)' "$TRUE"
call_ '(0 / 0)()' "$NAN"
call_ '(-1 / 0)()' "$INF"
call_ '(-0)()' '-0'
call_ '""()' '""'
call_ '"f"(1, 2)' '"f"'
call_ '[[1], "x", {"k": nil}](2, 3)' "[[1], \"x\", {\"k\": $NIL}]"
call_ "import g \"$MATH\" g()" '<oMod "g" >'
call_ "import b \"$BIG\" b.$NEW(-42)()" '-42'
call_ "import b \"$BIG\" b.$NEW(0)()" '+0'

# A push onto a value stack that already holds its 16320 values. Slot 0
# holds the script's closure, so item k of a top-level array literal lands in
# slot k and item 16320 is the first that does not fit; a block's first local
# takes slot 1, and a function called from the top level runs from slot 1.
items() { printf "$1, %.0s" $(seq "$2"); } # items WORD N: N times "WORD, "
nils() { items nil "$1"; }
# Each kind of value has its own push.
case_ "let a = [$(nils 16319)nil]" 'failed to push nil value'
case_ "let a = [$(items true 16319)true]" 'failed to push true value'
case_ "let a = [$(items false 16319)false]" 'failed to push false value'
case_ "let a = [$(nils 16319)7]" 'Failed to push constant to stack Because of error.StackOverflow'
# The array is pushed above its items before they are taken off: 16318
# items, the array and the script's closure fill the stack exactly, and one
# item more leaves no room for the array.
fits "let a = [$(nils 16317)7]
show(len(a), \" \", a[16317], \"\\n\")" '16318 7'
case_ "let a = [$(nils 16318)7]
show(len(a), \"\\n\")" 'Failed to push'
# So is a map above its pairs: the closure, 8159 pairs and the map fill the
# stack exactly; with one item more there is no room for the map.
fits "let m = {$(items 'nil: nil' 8158)true: false}
show(len(m), \" \", m[true], \"\\n\")" "2 $FALSE"
case_ "let m = [nil, {$(items 'nil: nil' 8158)nil: nil}]" 'Failed to push new obj to stack'
case_ "let g = 1 let a = [$(nils 16319)g]" 'failed to push value for get global'
case_ "let a = [$(nils 16319)len]" 'failed to push builtin function to stack'
case_ "{ let l = 1 let a = [$(nils 16318)l] }" 'failed to push value for get local'
script_frame=$FRAME
FRAME="$(frame 1 'inner()')
$script_frame"
case_ "func outer() let u = 1 func inner() return [$(nils 16318)u] end return inner end outer()()" \
    'Failed to push upvalue which getting it'
# g is called as the literal's item 16319, so its closure fills the stack.
FRAME="$(frame 1 'g()')
$script_frame"
case_ "func g() func h() return 1 end return h end let a = [$(nils 16318)g()]" \
    'Failed to push newly created closure'
FRAME=$script_frame

finish
