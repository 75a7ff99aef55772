#!/usr/bin/env bash
# fuzz.sh [seconds per target] [build dir]: builds the libFuzzer targets with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, runs each target for the given time (20 s by
# default) from the seed corpus in fuzz/corpus plus what earlier runs found (kept in the build
# dir), and reports executions and coverage per target. CI runs it briefly; a long run is e.g.
# scripts/fuzz.sh 3600. Fails when a target finds a crash, leak, undefined behaviour or broken
# check; the input that did it is left in the build dir.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-20}"
dir="${2:-build-fuzz}"
werror=()
[ "${CI:-}" = true ] && werror=(-DTAVO_WERROR=ON)

if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAVO_SANITIZE=address,undefined -DTAVO_BUILD_FUZZ=ON -DTAVO_BUILD_TESTS=OFF \
        -DTAVO_BUILD_BENCH=OFF -DTAVO_BUILD_FRONTEND=OFF "${werror[@]}"
fi
cmake --build "$dir" --target fuzz_all

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
printf '%-24s %12s %8s %8s\n' target executions coverage corpus
for seeds in fuzz/corpus/*/; do
    target="$(basename "$seeds")"
    corpus="$dir/fuzz-corpus/$target"
    artifacts="$dir/fuzz-artifacts/$target/"
    mkdir -p "$corpus" "$artifacts"
    log="$dir/fuzz-$target.log"
    if ! "$dir/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
        -rss_limit_mb=2048 -max_len=4096 -artifact_prefix="$artifacts" \
        "$corpus" "$seeds" >"$log" 2>&1; then
        echo "$target FAILED; the end of its log ($log):"
        tail -40 "$log"
        status=1
    fi
    execs="$(awk '/stat::number_of_executed_units/ {print $2}' "$log" | tail -1)"
    cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}')"
    printf '%-24s %12s %8s %8s\n' "$target" "${execs:-?}" "${cov:-?}" \
        "$(find "$corpus" -type f | wc -l)"
done
exit $status
