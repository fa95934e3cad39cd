#!/usr/bin/env bash
# Copies that run out of address space: a chain of arrays 400,000 deep and
# a map of 400,000 small arrays, copied under a soft limit that comes down in steps. At every
# limit the run either copies, or fails the copy with the copy error and
# status 1, or fails earlier while building; the copy never hands back a nil
# that the script takes for a result, and nothing crashes. Some limit in the
# range must meet the copy itself.
# usage: copy_memory.sh TORVIN
set -u
T=$1
case "$T" in
    /*) ;;
    *) T=$PWD/$T ;;
esac
# Exit 77 (skipped) under AddressSanitizer, whose shadow memory needs far
# more address space than any limit here leaves.
if [ -n "${TORVIN_SANITIZED:-}" ]; then
    echo "skipped: address-space limits do not work under AddressSanitizer"
    exit 77
fi
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
failed=0

cat >array.trv <<'TRV'
let a = []
let i = 0
while i < 400000 do
  a = [a, [i, "x"]]
  i = i + 1
end
show("built\n")
let c = copy(a)
show("copied ", len(c), "\n")
TRV
cat >map.trv <<'TRV'
let m = {}
let i = 0
while i < 400000 do
  m[i] = [i, "x"]
  i = i + 1
end
show("built\n")
let c = copy(m)
show("copied ", len(c), "\n")
TRV

report() { # error text, line
    printf 'built\ncopy(...) failed due to internal error : %s%s নং লাইনে প্রোগ্রাম চলাকালীন গোলযোগ : \nFailed to call\n[%sনং লাইনে] <script>\n' "$1" "$2" "$2"
}
# The outermost container reports its item error, or the error of its own
# step when that is what found no room.
report "Failed to copy array items" 8 >array.fail1
report "Failed to insert newly copied item to new array" 8 >array.fail2
report "Failed to copy hashmap items" 8 >map.fail1
report "Failed to insert newly copied key,value to new hashmap" 8 >map.fail2
printf 'built\ncopied 2\n' >array.ok
printf 'built\ncopied 400000\n' >map.ok

for shape in array map; do
    met=0
    for mb in 1024 768 512 384 320 256 224 192 160 128 112 96 80 64 48 32; do
        (ulimit -v $((mb * 1024)) && exec "$T" $shape.trv) >got 2>err </dev/null
        rc=$?
        if [ $rc = 0 ] && cmp -s got $shape.ok; then
            continue
        fi
        if [ $rc = 1 ] && { cmp -s got $shape.fail1 || cmp -s got $shape.fail2; }; then
            met=1
            continue
        fi
        # Building ran out first: a report of its own, and status 1.
        if [ $rc = 1 ] && ! grep -q '^built' got; then
            continue
        fi
        echo "FAIL: $shape under $mb MB: exit status $rc, output:"
        head -c 600 got
        head -c 600 err
        failed=1
    done
    if [ $met = 0 ]; then
        echo "FAIL: $shape: no limit failed the copy itself"
        failed=1
    fi
done
exit $failed
