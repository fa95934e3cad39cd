#!/usr/bin/env bash
# Containers nested a million deep, a chain of arrays and one of maps, with
# a cycle closed at the bottom of a third: printed, converted to text,
# copied and the copy walked to its bottom. Only memory bounds the depth, so
# all of it comes out whole, with a marker only where the cycle closes. The
# same runs again with a collection at every allocation, at a depth that
# keeps that run short. The texts are too large to keep in the tree.
# usage: deep_nesting.sh TORVIN
set -u
T=$1
case "$T" in
    /*) ;;
    *) T=$PWD/$T ;;
esac
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2
failed=0

# make DEPTH: deep.trv for that depth and want, its exact output.
make() {
    sed "s/DEPTH/$1/" >deep.trv <<'TRV'
import s "স্ট্রিং"
let n = DEPTH
let a = []
let m = {}
let bottom = [nil]
let r = bottom
let i = 1
while i < n do
  a = [a]
  m = {"k": m}
  if i < n - 1 then r = [r] end
  i = i + 1
end
r = [r, "top"]
bottom[0] = r
show(a, "\n", m, "\n", r, "\n")
show(s.স্ট্রিং(a), "\n", s.স্ট্রিং(m), "\n", s.স্ট্রিং(r), "\n")
let ca = copy(a)
let cm = copy(m)
let cr = copy(r)
let d = 1
while len(ca) > 0 do
  ca = ca[0]
  d = d + 1
end
let e = 1
while len(cm) > 0 do
  cm = cm["k"]
  e = e + 1
end
# The copy of the cycle ends where it refers back to the source's top.
r[1] = "source"
let f = 0
while true do
  if len(cr) == 2 and cr[1] == "source" then break end
  cr = cr[0]
  f = f + 1
end
show(d, " ", e, " ", f, "\n")
TRV
    python3 - "$1" <<'PY' >want
import sys
n = int(sys.argv[1])
out = sys.stdout
out.write("[" * n + "]" * n + "\n")
out.write('{"k": ' * (n - 1) + "{}" + "}" * (n - 1) + "\n")
out.write("[" * n + "[...]" + "]" * (n - 1) + ', "top"]\n')
out.write("[ " * n + "]" + ", ]" * (n - 1) + "\n")
out.write("{ k: " * (n - 1) + "{ }" + ", }" * (n - 1) + "\n")
out.write("[ " * n + "[...], ]" + ", ]" * (n - 2) + ", top, ]\n")
out.write("%d %d %d\n" % (n, n, n))
PY
}

# run TITLE ENV...: runs deep.trv with the environment changes and wants
# exactly want, status 0 and an empty standard error.
run() {
    local title=$1
    shift
    env -u TORVIN_STRESS -u TORVIN_DEBUG_GC -u TORVIN_NO_GC "$@" "$T" deep.trv >got 2>err </dev/null
    local rc=$?
    if [ $rc != 0 ]; then
        echo "FAIL: $title: exit status $rc"
        failed=1
    fi
    if ! cmp -s want got; then
        echo "FAIL: $title: stdout differs"
        cmp want got | head -n 1
        failed=1
    fi
    if [ -s err ]; then
        echo "FAIL: $title: standard error not empty:"
        head -c 2000 err
        failed=1
    fi
}

make 1000000
run "a million deep"
make 3000
run "3000 deep, collecting at every allocation" TORVIN_STRESS=1
exit $failed
