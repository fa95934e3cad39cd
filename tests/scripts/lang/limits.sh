#!/usr/bin/env bash
# Every per-function limit, exactly at the limit and one past it: local
# slots, captured variables, call arguments, constants, jump distances and
# the items of literals. At the limit the script must run and print what its
# values say; one past, it must print exactly its compile report, at its
# token and line, and exit with status 1 without running. Each source runs with and without
# TORVIN_STRESS and must leave standard error empty. The sources are made
# here rather than kept, as most are tens of kilobytes.
# usage: limits.sh TORVIN
set -u
T=$1
case "$T" in
    /*) ;;
    *) T=$PWD/$T ;;
esac
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
failed=0

NIL='নিল'
TRUE='সত্যি'
FALSE='মিথ্যা'
BLOCK_NOT_CLOSED='কোড ব্লকের শেষে একটি '"'"'}'"'"' পাওয়া উচিত ছিল'
# The report line: its line, then at a token or at the end.
AT_LINE='নং লাইনে] গোলযোগ এখানে '
AT_END_LINE='নং লাইনে] গোলযোগ একেবারে শেষে'
TOO_MANY_LOCALS='অনেক বেশি স্থানীয় চলরাশি প্রাপ্ত হয়েছে'
TOO_MANY_UPVALUES='অনেক বেশি ক্লোজার চলরাশি প্রাপ্ত হয়েছে'
TOO_MANY_ARGS='২৫৫টির বেশি আর্গুমেন্ট দেওয়া হয়েছে। '
TOO_MANY_CONSTS='অনেক বেশি ধ্রুবক রাশি প্রাপ্ত হয়েছে'
JUMP_TOO_BIG='লুপের ভেতর অনেক কোড থাকায় কাজ করতে সফল হওয়া গেল না'
LOOP_TOO_BIG='লুপটি অতিরিক্ত বড়'
TOO_MANY_ITEMS='তালিকাতে অনেক বেশি রাশি দেওয়া হয়েছে'
TOO_MANY_PAIRS='অনেক অনেক বেশি ম্যাপের রাশি দেওয়া হয়েছে'

# check NAME STATUS: $tmp/case.trv against $tmp/case.out, the status and an
# empty standard error, through the golden-test runner.
RUNNER=$(cd "$(dirname "$0")/../.." && pwd)/run_script_test.sh
check() {
    printf '%s\n' "$2" >"$tmp/case.exit"
    : >"$tmp/case.err"
    local stress
    for stress in "" --stress; do
        if ! bash "$RUNNER" $stress "$T" "$tmp/case.trv" >"$tmp/report"; then
            echo "FAIL ${stress:-(no stress)}: $1"
            head -c 2000 "$tmp/report"
            failed=1
        fi
    done
}

# runs NAME SOURCE OUTPUT: the source runs and prints OUTPUT.
runs() {
    printf '%s\n' "$2" >"$tmp/case.trv"
    printf '%s' "$3" >"$tmp/case.out"
    check "$1" 0
}

# refused NAME SOURCE LINE LEXEME MESSAGE: one report at that token.
refused() {
    printf '%s\n' "$2" >"$tmp/case.trv"
    printf "[%s%s''%s' : %s\n" "$3" "$AT_LINE" "$4" "$5" >"$tmp/case.out"
    check "$1" 1
}

# seqf FORMAT FIRST LAST: FORMAT (with %d) for each number in order.
seqf() { local i; for ((i = $2; i <= $3; i++)); do printf "$1" "$i"; done; }
# n copies of a text.
times() { local i; for ((i = 0; i < $2; i++)); do printf '%s' "$1"; done; }

# ------------------------------------------------------------ local slots
# Slot 0 is reserved, so a block holds 254 named locals. The last one reads
# and writes through slot 254; a following `if` is where recovery resumes, so
# the too-many case gives one report only.
runs "254 locals in a block" \
    "{ $(seqf 'let a%d = nil ' 1 253)let a254 = 254 show(a254, \" \", a1, \"\\n\") a1 = a254 a254 = \"set\" show(a1, \" \", a254, \"\\n\") }" \
    "254 $NIL
254 set
"
refused "255 locals in a block" \
    "{ $(seqf 'let a%d = nil ' 1 254)let a255 = nil if true then end }" 1 a255 "$TOO_MANY_LOCALS"
# A block's slots are free again after its end.
runs "two blocks of 254 locals one after the other" \
    "{ $(seqf 'let a%d = nil ' 1 254)} { $(seqf 'let b%d = nil ' 1 253)let b254 = \"second\" show(b254, \"\\n\") }" \
    "second
"
# Parameters and the body's locals share the 254 slots.
runs "100 parameters and 154 locals" \
    "func f($(seqf 'p%d, ' 1 99)p100) $(seqf 'let l%d = p1 ' 1 153)let l154 = p100 return l154 + l1 end
{ let o = 3 let t = 4 show(f(o, $(times 'nil, ' 98)t), \"\\n\") }" \
    "7
"
refused "100 parameters and 155 locals" \
    "func f($(seqf 'p%d, ' 1 99)p100)
$(seqf 'let l%d = nil ' 1 154)let l155 = nil if true then end
end" 2 l155 "$TOO_MANY_LOCALS"
runs "254 parameters and as many arguments" \
    "func f($(seqf 'p%d, ' 1 253)p254) return p254 - p1 end
{ let o = 3 let t = 10 show(f(o, $(times 'nil, ' 252)t), \"\\n\") }" \
    "7
"
# A local function in slot 254 captures its own slot and a local in slot 253.
runs "a closure over slots 253 and 254" \
    "let g = nil
{ $(seqf 'let a%d = nil ' 1 252)let a253 = \"kept\" func f(n) if n then return f(nil) end return a253 end g = f }
show(g(true), \"\\n\")" \
    "kept
"

# ------------------------------------------------------------ captured variables
# inner captures 200 locals of outer and k of middle; middle passes the 200
# on as its own captures. The sum reads every capture, and the assignment
# writes the last one.
captures() {
    local i
    printf 'func outer()\n'
    for ((i = 1; i <= 200; i++)); do printf 'let a%d = %d\n' "$i" "$i"; done
    printf 'func middle()\n'
    seqf 'let b%d = 1000\n' 1 "$1"
    printf 'func inner()\nlet s = a1'
    seqf ' + a%d' 2 200
    seqf ' + b%d' 1 "$1"
    printf '\nb%d = a2\nreturn s\nend\nshow(inner(), " ", b%d, "\\n")\nend\nmiddle()\nend\nouter()\n' "$1" "$1"
}
# 1 + ... + 200 = 20100, and 55 times 1000.
runs "255 captured variables" "$(captures 55)" "75100 2
"
# inner's "let s" stands on line 1 + 200 + 1 + 56 + 1 + 1.
refused "256 captured variables" "$(captures 56)" 260 b56 "$TOO_MANY_UPVALUES"

# ------------------------------------------------------------ arguments
runs "255 arguments to a built-in" \
    "{ let o = 1 show($(times 'o, ' 254)\"\\n\") }" \
    "$(times 1 254)
"
# Reported at the last token of the 256th argument; recovery then skips the
# block's closing brace, so the block's report follows at the end.
printf '{ let o = 1\nshow(%s(o))\n}\n' "$(times 'o, ' 255)" >"$tmp/case.trv"
printf "[2%s'')' : %s\n[4%s: %s\n" "$AT_LINE" "$TOO_MANY_ARGS" "$AT_END_LINE" "$BLOCK_NOT_CLOSED" >"$tmp/case.out"
check "256 arguments" 1

# ------------------------------------------------------------ constants
# The name "show" and 255 numbers fill the pool; the 257th is refused at the
# token that needed it, whatever kind of constant it is.
runs "256 constants" "show([$(seqf '%d, ' 0 253)254])" "[$(seqf '%d, ' 0 253)254]"
refused "257 constants" "show([$(seqf '%d, ' 0 254)255])" 1 255 "$TOO_MANY_CONSTS"
fill() { printf '{ let z = [%s%d] }' "$(seqf '%d, ' 0 $(($1 - 2)))" $(($1 - 1)); }
runs "a function as the 256th constant" "$(fill 254)
func f() return \"f\" end" ""
refused "a function as the 257th constant" "$(fill 255)
func f() return 1 end" 2 end "$TOO_MANY_CONSTS"
refused "a global's name as the 257th constant" "$(fill 256)
x = 1" 2 x "$TOO_MANY_CONSTS"
refused "an import path as the 257th constant" "$(fill 255)
import m \"গণিত\"" 2 '"গণিত"' "$TOO_MANY_CONSTS"
refused "a member name as the 257th constant" "$(fill 253)
import m \"গণিত\"
m.pi" 3 pi "$TOO_MANY_CONSTS"
# A nested function has a pool of its own.
runs "256 constants in a function inside a full script" "$(fill 251)
func f() return len([$(seqf '%d, ' 0 253)254]) end
show(f(), \"\\n\")" "255
"

# ------------------------------------------------------------ jumps
# Each "nil" statement is two bytes (Op_Nil, Op_Pop), reading the global c
# three (Op_GetGlob, its constant, Op_Pop).
body() {
    if [ $(($1 % 2)) = 1 ]; then printf 'c '; times 'nil ' $((($1 - 3) / 2))
    else times 'nil ' $(($1 / 2)); fi
}
for c in true false; do
    if [ $c = true ]; then shown='then '; else shown=''; fi
    # The then-jump skips Op_Pop, the body and the else-jump: body + 4.
    runs "if $c with the then-jump at 65535" \
        "let c = $c
if c then $(body 65531)end
show(\"ok\")" "ok"
    runs "if $c with the else-jump at 65535" \
        "let c = $c
if c then show(\"then \") else $(body 65534)end
show(\"ok\")" "${shown}ok"
done
# The then-jump is patched before the "end" is read.
refused "if with the then-jump at 65536" "let c = true
if c then $(body 65532)end" 2 nil "$JUMP_TOO_BIG"
refused "if with the else-jump at 65536" "let c = true
if c then else $(body 65535)end" 2 end "$JUMP_TOO_BIG"
# The right operand of and/or: its items, Op_Array and its two bytes, and
# the Op_Pop before them.
# The left operand decides, so the array is never built.
for op in and or; do
    if [ $op = and ]; then c=false; shown=$FALSE; else c=true; shown=$TRUE; fi
    runs "$op with its jump at 65535" "let c = $c
show(c $op [$(times 'nil, ' 65530)nil], \"\\n\")" "$shown
"
    refused "$op with its jump at 65536" "let c = $c
show(c $op [$(times 'nil, ' 65531)nil])" 2 "]" "$JUMP_TOO_BIG"
done
# The loop's distance covers the condition (2), the exit jump (3), Op_Pop,
# the body and Op_Loop with its operand (3): body + 9. The body's first
# statement "c = false" takes 4 bytes.
runs "while with its loop at 65535" "let c = true
while c do c = false $(body 65522)end
show(\"ok\")" "ok"
refused "while with its loop at 65536" "let c = true
while c do c = false $(body 65523)end" 2 end "$LOOP_TOO_BIG"
# Three passes through a loop at the limit: the condition "i < 3" is 5
# bytes, "i = i + 1" 8, so 65515 bytes remain.
runs "three passes through a loop at 65535" "let i = 0
let c = nil
while i < 3 do i = i + 1 $(body 65515)end
show(i, \"\\n\")" "3
"
# Breaks from nested blocks all land after the loop. The loop's distance:
# condition and exit 5, "let a = n" 2, "n = n + 1" 8, the block 24, the
# second if 17, the filler, the pop of a 1 and Op_Loop 3: filler + 60.
breaks() {
    printf 'let c = 0\nlet n = 0\nwhile true do\n  let a = n\n  n = n + 1\n'
    printf '  { let b = a if a == 0 then { let d = b } else break end }\n'
    printf '  if n == 9 then break end\n  %s\nend\nshow(n, "\\n")\n' "$(body "$1")"
}
runs "breaks in a loop at 65535" "$(breaks 65475)" "2
"
refused "breaks in a loop at 65536" "$(breaks 65476)" 9 end "$LOOP_TOO_BIG"

# ------------------------------------------------------------ literals
# The 65536th array item and the comma after the 65535th map pair.
refused "65536 array items" "let a = [$(times 'nil, ' 65535)(nil)]" 1 ")" "$TOO_MANY_ITEMS"
refused "65536 map pairs" "let a = {$(times 'nil: nil, ' 65535)(nil): nil}" 1 "," "$TOO_MANY_PAIRS"

[ "$failed" = 0 ] && echo "all limit cases passed"
exit $failed
