#!/usr/bin/env bash
# Indexing and assigning by position or key, with a value that cannot be
# indexed, an index of the wrong kind, or one out of range: one report each
# (a missing map key then follows on a line of its own), after whatever the
# script printed before.
# usage: bad_subscripts.sh [--stress] TORVIN
. "$(dirname "$0")/../../table.sh" "$@"

RANGE='Index out of range'
NOT_INTEGER='Index must be non negetive integer'
NOT_NUMBER='Index must be number'
NO_INDEXING='Indexing only works on arrays and strings'
# Assignment spells two of its messages its own way.
NOT_INTEGER_SET='index must be non negetive integer'
NOT_NUMBER_SET='Index must be a number'
NO_SUBSCRIPT='Subscript only works on arrays and hashmaps'

# fails NAME LINE MESSAGE SOURCE: one report for the top level's LINE.
fails() {
    want report "$2" "$3"
    check "$1" "$4"
}

# missing NAME KEY LINE SOURCE [FRAME...]: the key is not in the map; the
# report, then the key printed as a value.
missing() {
    local name=$1 key=$2 line=$3 source=$4
    shift 4
    want report "$line" "Value couldn't be found for key : " "$@"
    want printf '%s\n' "$key"
    check "$name" "$source"
}

# Reading by position: only arrays and strings, by a whole number in range.
# A string's positions are its code points.
fails index_nil 1 "$NO_INDEXING" 'show(nil[0])'
fails index_bool 1 "$NO_INDEXING" 'show(true[0])'
fails index_number 2 "$NO_INDEXING" 'let n = 5
show(n[0])'
fails index_function 2 "$NO_INDEXING" 'func f() end
show(f[0])'
fails index_string_key 2 "$NOT_NUMBER" 'let a = [1, 2]
show(a["0"])'
fails index_string_by_string 1 "$NOT_NUMBER" 'show("abc"["a"])'
fails index_negative 2 "$NOT_INTEGER" 'let a = [1, 2]
show(a[-1])'
fails index_fraction 2 "$NOT_INTEGER" 'let a = [1, 2]
show(a[1.5])'
fails index_nan 2 "$NOT_INTEGER" 'let a = [1, 2]
show(a[0 / 0])'
fails index_string_fraction 1 "$NOT_INTEGER" 'show("abc"[0.5])'
fails index_at_count 2 "$RANGE" 'let a = [1, 2]
show(a[2])'
fails index_huge 2 "$RANGE" 'let a = [1, 2]
show(a[10 ** 300])'
fails index_infinity 2 "$RANGE" 'let a = []
show(a[1 / 0])'
fails index_string_range 2 "$RANGE" 'let s = "বড়"
show(s[2])'
# A joined string counts its code points like a literal: three Bengali
# letters are 9 bytes and 3 code points, and index 3 is past the end.
want printf '%s\n' '9 কখগ'
fails joined_string_index 3 "$RANGE" 'let j = "ক" + "খগ"
show(len(j), " ", j[0], j[1], j[2], "\n")
show(j[3])'

# Assigning by position: only into arrays and maps.
fails assign_nil 1 "$NO_SUBSCRIPT" 'nil[0] = 2'
fails assign_number 2 "$NO_SUBSCRIPT" 'let n = 1
n[0] = 2'
fails assign_string 2 "$NO_SUBSCRIPT" 'let s = "abc"
s[0] = "x"'
fails assign_string_index 2 "$NOT_NUMBER_SET" 'let a = [1, 2]
a["0"] = 1'
fails assign_negative 2 "$NOT_INTEGER_SET" 'let a = [1, 2]
a[-1] = 1'
fails assign_fraction 2 "$NOT_INTEGER_SET" 'let a = [1, 2]
a[0.5] = 1'
fails assign_nan 2 "$NOT_INTEGER_SET" 'let a = [1, 2]
a[0 / 0] = 1'
fails assign_at_count 2 "$RANGE" 'let a = [1, 2]
a[2] = 3'
fails assign_huge 2 "$RANGE" 'let a = [1, 2]
a[10 ** 300] = 3'

# A missing key is printed as printing writes it, inside a function too.
missing map_missing_number 1.5 2 'let m = {1: 2}
show(m[1.5])'
want printf '1\n'
missing map_missing_string '"b"' 3 'let m = {"a": 1}
show(m["a"], "\n")
show(m["b"])'
missing map_missing_nested '[1, "x"]' 3 'let m = {}
func get(k)
  return m[k]
end
get([1, "x"])' '3 get()' '5 <script>'

finish
