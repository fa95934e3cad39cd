#!/usr/bin/env bash
# Builds the libFuzzer targets (clang) and runs each for the given seconds,
# the corpora seeded from the script tests, then replays every corpus once.
# A crash, a leak or a slow input stops the run with a non-zero status and
# leaves the input as crash-*, leak-* or timeout-* in the target's folder.
#
# usage: tests/fuzz/run.sh SECONDS [JOBS]
#   JOBS  parallel worker processes per campaign (default 4, libFuzzer's fork
#         mode: a finding is saved and fuzzing goes on); fuzz_run gets three
#         more campaigns of the same length: one under TORVIN_STRESS, where
#         every allocation collects, to catch values the collector cannot
#         see, one under TORVIN_FUZZ_OOM, where an allocation picked by
#         the input fails, with every one after it (fuzz_support.h), and one
#         under TORVIN_FUZZ_OOM=once, where that allocation alone fails.
# Environment: FUZZ_BUILD (build folder, default build-fuzz),
#   FUZZ_CORPUS (corpus root, default $FUZZ_BUILD/corpus).
set -euo pipefail

secs=${1:?usage: run.sh SECONDS [JOBS]}
jobs=${2:-4}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
corpus=${FUZZ_CORPUS:-$build/corpus}
dict=$root/tests/fuzz/torvin.dict

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVIN_FUZZ=ON -DTORVIN_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_compile fuzz_run

# Seeds: every script test and module, each at most 64 KiB.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
i=0
while IFS= read -r -d '' f; do
    if [ "$(stat -c %s "$f")" -le 65536 ]; then
        cp "$f" "$seeds/$i.trv"
        i=$((i + 1))
    fi
done < <(find "$root/tests/scripts" -name '*.trv' -print0)
# And every row of the tables of cases: the driver writes a row's source
# before it runs it, so a stand-in for the interpreter serves here.
rows=$build/rows
for t in $(grep -l '/table\.sh"' "$root"/tests/scripts/*/*.sh); do
    rm -rf "$rows"
    mkdir -p "$rows"
    TORVIN_TABLE_KEEP=$rows bash "$t" /bin/true >/dev/null 2>&1 || true
    for f in "$rows"/*.trv; do
        [ -f "$f" ] && [ "$(stat -c %s "$f")" -le 65536 ] || continue
        cp "$f" "$seeds/$i.trv"
        i=$((i + 1))
    done
done
rm -rf "$rows"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
unset TORVIN_STRESS TORVIN_DEBUG_GC TORVIN_NO_GC

status=0
pids=()
names=()
# campaign NAME TARGET [env assignment]
campaign() {
    local name=$1 target=$2
    shift 2
    local dir=$build/out/$name
    mkdir -p "$corpus/$target" "$dir"
    # The seeds import the module files beside them by relative path: put
    # those in the folder the campaign runs in, so script imports get fuzzed.
    find "$root/tests/scripts" -name '*.mod' -exec cp {} "$dir/" \;
    (cd "$dir" && exec env "$@" "$build/tests/fuzz/$target" -dict="$dict" \
        -max_total_time="$secs" -timeout=10 -rss_limit_mb=3072 -max_len=65536 \
        -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -artifact_prefix="$dir/" "$corpus/$target" "$seeds" >"$dir/log" 2>&1) &
    pids+=($!)
    names+=("$name")
}
campaign compile fuzz_compile
campaign run fuzz_run
campaign run_stress fuzz_run TORVIN_STRESS=1
campaign run_oom fuzz_run TORVIN_FUZZ_OOM=1
campaign run_oom_once fuzz_run TORVIN_FUZZ_OOM=once
for k in "${!pids[@]}"; do
    wait "${pids[$k]}" || true
    dir=$build/out/${names[$k]}
    found=$(find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | wc -l)
    # fork mode's status lines: "#RUNS: cov: N ft: N corp: N exec/s: N ..."
    echo "${names[$k]}: $(grep -a '^#[0-9]*: cov:' "$dir/log" | tail -n 1 |
        awk '{print substr($1, 2, length($1) - 2) " executions, coverage " $3 " edges, " $5 " features"}'), $found finding(s)"
    if [ "$found" != 0 ]; then
        find "$dir" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
            -o -name 'oom-*' \) -printf '  %p\n'
        status=1
    fi
done

# The corpus replayed in one process per target: every input must still run
# clean (what CI checks after a short campaign).
for target in fuzz_compile fuzz_run; do
    echo "replaying $target corpus ($(find "$corpus/$target" -type f | wc -l) inputs)"
    if ! (cd "$build/out/run" && exec "$build/tests/fuzz/$target" -runs=0 -timeout=10 \
        -rss_limit_mb=3072 "$corpus/$target" "$seeds" >"$build/out/replay-$target.log" 2>&1); then
        echo "FAIL: $target corpus replay (see $build/out/replay-$target.log)"
        tail -n 30 "$build/out/replay-$target.log"
        status=1
    fi
done
exit $status
