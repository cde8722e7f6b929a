#!/usr/bin/env bash
# Starts roombridge offscreen in a temporary program folder, lets it idle, and
# prints its CPU use (% of one core) and its peak memory.
#   bench/idle_cpu.sh [build-dir] [seconds]     (defaults: build, 30)
set -euo pipefail
build=${1:-build}
seconds=${2:-30}
exe="$build/roombridge"
[ -x "$exe" ] || { echo "no $exe: build first (./run.sh builds it)" >&2; exit 1; }

folder=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$folder"' EXIT
cp "$exe" "$folder/"
[ -n "${ROOMBRIDGE_BENCH_SETUP:-}" ] && "$ROOMBRIDGE_BENCH_SETUP" "$folder"

QT_QPA_PLATFORM=offscreen "$folder/roombridge" >/dev/null 2>&1 &
pid=$!
sleep 3 # start-up is not part of the idle figure

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks)
end=$(date +%s.%N)
peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")

awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" -v peak="$peak" 'BEGIN {
    printf "idle CPU: %.2f %% of one core over %.1f s\n", 100 * t / hz / (e - s), e - s
    printf "peak memory (VmHWM): %.1f MiB\n", peak / 1024
}'
