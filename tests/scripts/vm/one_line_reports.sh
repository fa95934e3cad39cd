#!/usr/bin/env bash
# Scripts that fail on line 1 of their top level, one failure each: every
# one must print exactly its report (a missing map key then follows on a
# line of its own; a value that cannot be called comes before two reports),
# exit with status 1 and leave standard error empty, with and without
# TORVIN_STRESS. A run ends at its first failure, hence one script per case.
# Sources that fill the value stack are made here rather than kept.
# usage: one_line_reports.sh TORVIN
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
FRAME='[1নং লাইনে] <script>'

# run SOURCE: runs the one-line script, with and without TORVIN_STRESS,
# against the standard output in $tmp/want.
run() {
    printf '%s\n' "$1" >"$tmp/case.trv"
    local stress rc
    for stress in 0 1; do
        if [ "$stress" = 1 ]; then
            (cd "$tmp" && exec env -u TORVIN_DEBUG_GC -u TORVIN_NO_GC TORVIN_STRESS=1 \
                "$T" case.trv >got 2>err </dev/null)
        else
            (cd "$tmp" && exec env -u TORVIN_DEBUG_GC -u TORVIN_NO_GC -u TORVIN_STRESS \
                "$T" case.trv >got 2>err </dev/null)
        fi
        rc=$?
        if [ "$rc" != 1 ] || ! cmp -s "$tmp/want" "$tmp/got" || [ -s "$tmp/err" ]; then
            echo "FAIL (stress $stress): ${1:0:200}"
            echo "  exit status $rc, expected 1"
            echo "  expected:"; sed 's/^/    /' "$tmp/want"
            echo "  got:"; sed 's/^/    /' "$tmp/got"
            if [ -s "$tmp/err" ]; then echo "  standard error:"; sed 's/^/    /' "$tmp/err"; fi
            failed=1
        fi
    done
}

# case_ SOURCE MESSAGE [KEY]: one report with that message, and the missing
# key printed after it when there is one.
case_() {
    {
        printf '%s\n%s\n%s\n' "$HEAD" "$2" "$FRAME"
        if [ $# -ge 3 ]; then printf '%s\n' "$3"; fi
    } >"$tmp/want"
    run "$1"
}

# call_ SOURCE PRINTED: a call of a value that cannot be called prints the
# value, then writes two reports.
call_() {
    printf '%s%s\n%s\n%s\n%s\n%s\n%s\n' "$2" "$HEAD" 'Can only call functions' "$FRAME" \
        "$HEAD" 'Failed to call' "$FRAME" >"$tmp/want"
    run "$1"
}

# The subtraction message: left text, its type name, right text, its type name.
sub() { printf '%s(%s) এবং %s(%s) এর মধ্যে বিয়োগ করা সম্ভব নয়!' "$1" "$2" "$3" "$4"; }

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

# The value that cannot be called is printed as printing writes it: strings
# and map keys in quotes, no blank inside brackets, big integers with their
# sign, a module by its import name.
call_ 'nil()' "$NIL"
call_ 'true(1)' "$TRUE"
call_ '(0 / 0)()' "$NAN"
call_ '(-1 / 0)()' "$INF"
call_ '(-0)()' '-0'
call_ '""()' '""'
call_ '[[1], "x", {"k": nil}](2, 3)' "[[1], \"x\", {\"k\": $NIL}]"
call_ "import g \"$MATH\" g()" '<oMod "g" >'
call_ "import b \"$BIG\" b.$NEW(-42)()" '-42'
call_ "import b \"$BIG\" b.$NEW(0)()" '+0'

# A push onto a value stack that already holds its 16320 values. Slot 0
# holds the script's closure, so item k of a top-level array literal lands in
# slot k and item 16320 is the first that does not fit; a block's first local
# takes slot 1, and a function called from the top level runs from slot 1.
nils() { printf 'nil, %.0s' $(seq "$1"); }
case_ "let g = 1 let a = [$(nils 16319)g]" 'failed to push value for get global'
case_ "let a = [$(nils 16319)len]" 'failed to push builtin function to stack'
case_ "{ let l = 1 let a = [$(nils 16318)l] }" 'failed to push value for get local'
script_frame=$FRAME
FRAME="[1নং লাইনে] inner()
$script_frame"
case_ "func outer() let u = 1 func inner() return [$(nils 16318)u] end return inner end outer()()" \
    'Failed to push upvalue which getting it'
# g is called as the literal's item 16319, so its closure fills the stack.
FRAME="[1নং লাইনে] g()
$script_frame"
case_ "func g() func h() return 1 end return h end let a = [$(nils 16318)g()]" \
    'Failed to push newly created closure'
FRAME=$script_frame

[ "$failed" = 0 ] && echo "all one-line report cases passed"
exit $failed
