#!/usr/bin/env bash
# A built-in function that refuses its arguments: its own message straight
# after what the script printed before, then the call's report; nothing
# after the call runs.
# usage: bad_calls.sh [--stress] TORVIN
. "$(dirname "$0")/../../table.sh" "$@"

LEN_COUNT='len(..) function only takes single argument'
COPY_COUNT='copy(...) takes a single argument'

# fails NAME LINE MESSAGE SOURCE [FRAME...]: the call on LINE fails with
# MESSAGE; FRAMEs as for report.
fails() {
    local name=$1 line=$2 msg=$3 src=$4
    shift 4
    want printf '%s' "$msg"
    want report "$line" 'Failed to call' "$@"
    check "$name" "$src"
}

# A wrong argument count ends the script, under any of the names.
want printf 'before\n'
fails len_none 2 "$LEN_COUNT" 'show("before\n")
len()
show("after\n")'
fails native_message 1 "$LEN_COUNT" 'show(len("ab", "cd"))'
fails len_two_in_function 2 "$LEN_COUNT" 'func f(s)
  return ayoton(s, s)
end
f("x")' '2 f()' '4 <script>'
fails copy_none 1 "$COPY_COUNT" 'copy()'
fails copy_two 2 "$COPY_COUNT" 'let a = [1]
let b = copy(a, a)'

# A copy whose outer container finds room on the value stack and whose
# inner one does not fails with the outer container's item error. Item k
# of a top-level array literal lands in slot k, 16319 being the last: the
# copy's callee is item 16317, its argument takes slot 16318 and the outer
# copy the last slot. A map's copy pushes its copied key as well.
nils() { printf 'nil, %.0s' $(seq "$1"); }
fails copy_inner_no_room 1 'copy(...) failed due to internal error : Failed to copy array items' \
    "let a = [$(nils 16316)copy([[1]])]"
fails copy_inner_map_no_room 1 'copy(...) failed due to internal error : Failed to copy hashmap items' \
    "let a = [$(nils 16315)copy({1: [1]})]"

finish
