#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (build/libfuzzer/) and runs each for the given time, one
# after the other. Each run starts from the seeds in fuzz/corpus/<target>/ and
# grows its own corpus in build/libfuzzer/corpus/<target>/. Then it prints, per
# target: executions, rate, crashes, leaks, time-outs, and the slowest input of
# the grown corpus (inputs slower than 100 ms are counted as slow).
#
#   scripts/fuzz.sh [seconds per target] [target ...]     (default 60, all targets)
#   scripts/fuzz.sh --runs N [target ...]                 (N executions per target)
#
# The memory limit is raised above libFuzzer's 2 GB: a run of ten million inputs
# keeps a large corpus in memory, and the sanitizers' allocator holds freed memory.
#
# A failing input is kept as build/libfuzzer/artifacts/<target>/crash-… (or leak-…,
# timeout-…); replay it with build/libfuzzer/fuzz/<target> <file>, and copy it into
# fuzz/corpus/<target>/ once fixed so that ./test.sh keeps trying it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
roombridge_install_packages
roombridge_install_packages "${roombridge_fuzz_packages[@]}"

limit=(-max_total_time="${1:-60}")
if [ "${1:-}" = --runs ]; then
    limit=(-runs="$2")
    shift
fi
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(fuzz_frame_scan fuzz_cashier_answer fuzz_parameter_file fuzz_settings_file
             fuzz_conversions)
fi
slow_ms=100

out=build/libfuzzer
CC=clang CXX=clang++ cmake -S . -B $out -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DROOMBRIDGE_FUZZ=ON >/dev/null
nice -n 10 cmake --build $out --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

summary=()
for target in "${targets[@]}"; do
    fuzzer=$out/fuzz/$target
    corpus=$out/corpus/$target
    artifacts=$out/artifacts/$target
    log=$out/$target.log
    mkdir -p "$corpus" "$artifacts"
    echo "== $target: fuzzing (${limit[*]})"
    status=0
    started=$SECONDS
    "$fuzzer" "$corpus" "fuzz/corpus/$target" "${limit[@]}" \
        -timeout=10 -rss_limit_mb=6144 -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1 ||
        status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    runs=${runs:-0}
    seconds=$((SECONDS - started > 0 ? SECONDS - started : 1))
    count() { find "$artifacts" -name "$1-*" | wc -l; }
    crashes=$(($(count crash) + $(count oom)))
    leaks=$(count leak)
    timeouts=$(count timeout)
    # Each input of the grown corpus run once more by the target itself, timed.
    times=$(find "$corpus" -type f -print0 |
        xargs -0 -r -n 200 "$fuzzer" 2>&1 |
        sed -n 's/^Executed .* in \([0-9]*\) ms$/\1/p' | sort -n)
    slowest=$(tail -1 <<<"$times")
    slow=$(awk -v limit=$slow_ms '$1 > limit { n++ } END { print n + 0 }' <<<"$times")
    [ "$status" -ne 0 ] && echo "   $target stopped with status $status; see $log"
    summary+=("$(printf '%-22s %12s executions %9s/s  crashes %s  leaks %s  time-outs %s  slowest input %s ms  slow (>%s ms) %s  corpus %s' \
        "$target" "$runs" "$((runs / seconds))" "$crashes" "$leaks" "$timeouts" "${slowest:-0}" \
        "$slow_ms" "$slow" "$(find "$corpus" -type f | wc -l)")")
done
echo
printf '%s\n' "${summary[@]}"
