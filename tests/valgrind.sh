#!/usr/bin/env bash
# Runs every golden script test and every table of cases (tests/table.sh)
# under valgrind's memcheck: any invalid read or write, use of uninitialised
# memory or leaked block fails the case, on top of the case's own
# expectations. Slow; for developers, not CI.
#
# usage: tests/valgrind.sh TORVIN [JOBS] [FILTER]
#   TORVIN  an interpreter built without sanitizers (a Debug or Release build)
#   JOBS    cases run at once (default: the number of processors)
#   FILTER  only cases whose path contains this text
# Set STRESS=1 to run the cases with TORVIN_STRESS as well.
set -u
if [ $# -lt 1 ]; then
    echo "usage: $0 TORVIN [JOBS] [FILTER]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
torvin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
jobs=${2:-$(nproc)}
filter=${3:-}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
# The runner takes one interpreter program; this one is torvin under memcheck.
# Status 99 marks a memcheck finding, which no case expects.
cat >"$tmp/torvin-memcheck" <<WRAP
#!/bin/sh
exec valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \\
    --errors-for-leak-kinds=definite,indirect --track-origins=yes "$torvin" "\$@"
WRAP
chmod +x "$tmp/torvin-memcheck"

cases=$tmp/cases
find "$here/scripts" -name '*.trv' | sort | while IFS= read -r f; do
    [ -f "${f%.trv}.out" ] || continue
    case "$f" in *"$filter"*) echo "$f" ;; esac
done >"$cases"
grep -l '/table\.sh"' "$here"/scripts/*/*.sh | while IFS= read -r f; do
    case "$f" in *"$filter"*) echo "$f" ;; esac
done >>"$cases"

one() { # case path; prints one line per failing case, its log beside
    local stress=()
    if [ "${STRESS:-0}" = 1 ]; then
        # As in CTest: a case marked .nostress is too slow collecting at
        # every allocation.
        [ -f "${1%.trv}.nostress" ] && return 0
        stress=(--stress)
    fi
    local log run=("$here/run_script_test.sh" "${stress[@]}" "$tmp/torvin-memcheck" "$1")
    case "$1" in *.sh) run=("$1" "${stress[@]}" "$tmp/torvin-memcheck") ;; esac
    log=$(bash "${run[@]}" 2>&1) ||
        printf 'FAIL %s\n%s\n' "$1" "$(printf '%s\n' "$log" | head -n 40)"
}
export -f one
export here tmp
total=$(wc -l <"$cases")
xargs -d '\n' -P "$jobs" -I{} bash -c 'one "$1"' _ {} <"$cases" >"$tmp/report"
failures=$(grep -c '^FAIL ' "$tmp/report" || true)
cat "$tmp/report"
echo "memcheck: $total cases, $failures failing"
[ "$failures" = 0 ]
