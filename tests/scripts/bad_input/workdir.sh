#!/usr/bin/env bash
# Working directories the script cannot read or that no longer exist: the
# operating-system module answers, relative paths fail as unreadable files,
# and nothing crashes. Permissions do not bind root, so as root the cases
# without read access run as the unprivileged user 65534 (setpriv).
# usage: workdir.sh TORVIN
set -u
export LC_ALL=C
unset TORVIN_STRESS TORVIN_DEBUG_GC TORVIN_NO_GC
T=$1
case "$T" in /*) ;; *) T=$PWD/$T ;; esac
tmp=$(mktemp -d) || exit 2
trap 'chmod -R u+rwx "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
failed=0

check() { # title, want status, want stdout, got status, got stdout
    if [ "$2" != "$4" ] || [ "$3" != "$5" ]; then
        echo "FAIL: $1"
        printf 'expected status %s, stdout:\n%s\nactual status %s, stdout:\n%s\n' "$2" "$3" "$4" "$5"
        failed=1
    fi
}
import_failed() { # line
    printf '%s নং লাইনে প্রোগ্রাম চলাকালীন গোলযোগ : \nFailed to import module\n[%sনং লাইনে] <script>' "$1" "$1"
}

cat >"$tmp/cwd.trv" <<'TRV'
import o "ওএস"
show(o.বর্তমান(), "\n")
import m "here.mod"
show("not reached\n")
TRV
chmod 644 "$tmp/cwd.trv"

as_user=()
if [ "$(id -u)" = 0 ]; then
    if command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    else
        echo "skipped: running as root without setpriv, no unreadable directory possible"
        as_user=(skip)
    fi
fi

if [ "${as_user[0]-}" != skip ]; then
    # A working directory without any access: its path is still known, but
    # no file in it can be opened, neither a module nor the script itself.
    d=$tmp/locked
    mkdir "$d" && echo 'show("module ran\n")' >"$d/here.mod" && echo 'show(1)' >"$d/x.trv"
    chmod 644 "$d/here.mod" "$d/x.trv"
    chmod 000 "$d"
    got=$(cd "$d" && "${as_user[@]}" "$T" "$tmp/cwd.trv" 2>"$tmp/err")
    rc=$?
    check "unreadable working directory" 1 "$d
$(import_failed 3)" $rc "$got"
    [ -s "$tmp/err" ] && { echo "FAIL: unreadable working directory: stderr:"; cat "$tmp/err"; failed=1; }
    got=$(cd "$d" && "${as_user[@]}" "$T" x.trv 2>&1)
    rc=$?
    check "script in an unreadable working directory" 1 "[X] Failed to open file 'x.trv'" $rc "$got"
    chmod 755 "$d"
fi

# A working directory removed under the process: no path to report, and a
# relative module path names nothing.
mkdir "$tmp/gone"
got=$(cd "$tmp/gone" && rmdir "$tmp/gone" && "$T" "$tmp/cwd.trv" 2>"$tmp/err")
rc=$?
check "removed working directory" 1 "অজানা
$(import_failed 3)" $rc "$got"
[ -s "$tmp/err" ] && { echo "FAIL: removed working directory: stderr:"; cat "$tmp/err"; failed=1; }

[ "$failed" = 0 ] && echo "all working-directory cases passed"
exit $failed
