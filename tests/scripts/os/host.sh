#!/usr/bin/env bash
# Facts a script test cannot arrange: the processor text of the build under
# test, and working directories around the 1024-byte limit of the
# current-directory member.
#
# usage: host.sh INTERPRETER
set -u
export LC_ALL=C
unset TORVIN_STRESS TORVIN_DEBUG_GC TORVIN_NO_GC
interp=$1
case "$interp" in /*) ;; *) interp=$PWD/$interp ;; esac

tmp=$(mktemp -d) || exit 2
trap 'chmod -R u+rwx "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
failed=0

expect() { # title, expected text, actual text
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1"
        printf 'expected: %s\nactual:   %s\n' "$2" "$3"
        failed=1
    fi
}

# The ELF class byte tells which build this is.
class=$(od -An -t x1 -j4 -N1 "$interp" | tr -d ' \n')
case "$class" in
    01) want_arch='এক্স86' ;;
    02) want_arch='এক্স86_64' ;;
    *) echo "FAIL: cannot tell the build of $interp"; exit 1 ;;
esac
cat >"$tmp/arch.trv" <<'TRV'
import o "ওএস"
show(o.আর্চ())
TRV
expect "processor text" "$want_arch" "$(cd "$tmp" && "$interp" arch.trv)"

cat >"$tmp/cwd.trv" <<'TRV'
import o "ওএস"
show(o.বর্তমান())
TRV

# A directory whose absolute path is exactly n bytes long, made under base.
deep_dir() { # base, n
    local d=$1 n=$2 part
    while [ $((n - ${#d} - 1)) -gt 200 ]; do
        d=$d/$(printf 'd%.0s' $(seq 1 150))
    done
    part=$((n - ${#d} - 1))
    d=$d/$(printf 'e%.0s' $(seq 1 "$part"))
    mkdir -p "$d" && printf '%s' "$d"
}
base=$(cd "$tmp" && pwd -P)
for n in 1023 1024 1500; do
    d=$(deep_dir "$base" "$n") || exit 2
    [ ${#d} -eq "$n" ] || { echo "FAIL: made a path of ${#d} bytes, wanted $n"; exit 1; }
    got=$(cd "$d" && "$interp" "$tmp/cwd.trv")
    if [ "$n" -lt 1024 ]; then
        expect "working directory of $n bytes" "$d" "$got"
    else
        expect "working directory of $n bytes" "অজানা" "$got"
    fi
done

# A working directory that no longer exists.
mkdir "$tmp/gone"
got=$(cd "$tmp/gone" && rmdir "$tmp/gone" && "$interp" "$tmp/cwd.trv")
expect "removed working directory" "অজানা" "$got"

exit $failed
