#!/usr/bin/env bash
# Script imports nested far deeper than any frame stack: a chain of 1,000
# distinct modules, each importing the next, runs to its end and hands every
# value back up; a failure at the bottom of the chain is reported with the
# frames of the module that failed; a module that imports itself, directly or
# through another, goes round until the shared value stack is full and then
# ends with that report. The modules are made here rather than kept, in the
# folder the rows run in. Every row runs with a native stack of 256 KiB,
# which any recursion per level of import would overflow long before the end.
# usage: long_chains.sh [--stress] TORVIN
. "$(dirname "$0")/../../table.sh" "$@"
ulimit -s 256 || exit 2

N=1000

# chain LAST: modules m1.mod .. m$N.mod, each but the last importing the next
# under a name of its own and summing its depth onto the sum of the module
# below it, read as a member after the import; each module's function reads
# its own globals. LAST is the code of the last module after its first line.
chain() {
    local k
    rm -f "$table_tmp"/*.mod
    for ((k = 1; k < N; k++)); do
        cat >"$table_tmp/m$k.mod" <<EOF
show("enter $k\n")
let depth = $k
func own()
  return depth
end
import n$((k + 1)) "m$((k + 1)).mod"
let sum = n$((k + 1)).sum + own()
show("leave $k\n")
EOF
    done
    printf 'show("enter %s\\n")\n%s\n' "$N" "$1" >"$table_tmp/m$N.mod"
}
entered() {
    local k
    for ((k = 1; k <= N; k++)); do
        printf 'enter %s\n' "$k"
    done
}
left() {
    local k
    for ((k = N; k >= 1; k--)); do
        printf 'leave %s\n' "$k"
    done
}
MAIN='import n1 "m1.mod"
show(n1.sum, " ", n1.own(), "\n")
show("main goes on\n")'

chain "let depth = $N
func own()
  return depth
end
let sum = own()
show(\"leave $N\n\")"
want entered
want left
want printf '%s 1\nmain goes on\n' $((N * (N + 1) / 2))
check chain_of_distinct_modules "$MAIN" 0

# A run-time error at the bottom lists that module's frames alone.
chain 'func f()
  let a = [1]
  return a[5]
end
f()'
want entered
want report 4 'Index out of range' '4 f()' '6 <script>'
check runtime_error_at_the_bottom "$MAIN"

# A failed import at the bottom is reported with the importer's frame.
chain 'import gone "missing.mod"'
want entered
want report 2 'Failed to import module'
check unreadable_import_at_the_bottom "$MAIN"

# Cycles. The value stack has 16320 slots and each running import holds two
# of them (its path and its module object) above the main script's closure;
# the import of level L needs three more slots for the module object, its
# name and then its function, so level 8159 finds no room for the function:
# 8158 modules run, and the import made by the 8158th fails.
LEVELS=8158
# cycled NAME...: what the levels of a cycle print, one NAME a level in turn.
cycled() {
    local k
    for ((k = 0; k < LEVELS; k++)); do
        printf '%s\n' "${@:k % $# + 1:1}"
    done
}
cycle_end() {
    report 2 'failed to push new source function to stack'
    report 2 'Failed to import module'
}
rm -f "$table_tmp"/*.mod
printf 'show("self\\n")\nimport again "self.mod"\n' >"$table_tmp/self.mod"
want cycled self
want cycle_end
check module_imports_itself 'import s "self.mod"
show("not reached\n")'

# The same path through two files; under stress, where every allocation
# collects the whole heap, the cycle above stands for both.
if [ "$table_stress" = 0 ]; then
    printf 'show("a\\n")\nimport b "b.mod"\n' >"$table_tmp/a.mod"
    printf 'show("b\\n")\nimport a "a.mod"\n' >"$table_tmp/b.mod"
    want cycled a b
    want cycle_end
    check two_modules_import_each_other 'import a "a.mod"
show("not reached\n")'
fi

finish
