#!/usr/bin/env bash
# Runs every test program of build/ with its tests in random order, three times,
# for each seed given (default: 3 7 11), two programs at a time. A test that only
# passes after another one ran shows up here.
#
#   scripts/shuffle-tests.sh [seed ...]
set -uo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1
export ROOMBRIDGE_EXE="$PWD/build/roombridge" ROOMBRIDGE_BUILD_DIR="$PWD/build"
seeds=("${@:-3 7 11}")
failed=0
for seed in ${seeds[*]}; do
    # The 21-second time-out and the 300-kill crash test are slow and hold no
    # order of their own; they are left to ctest.
    find build/tests -name '*_test' -type f -perm -u+x |
        grep -v -e exchange_timeout -e params_crash -e package |
        xargs -P2 -I{} sh -c "timeout 900 {} --gtest_shuffle --gtest_repeat=3 \
            --gtest_random_seed=$seed >/dev/null 2>&1 || echo 'FAILED (seed $seed): {}'" |
        grep FAILED && failed=1
done
[ $failed -eq 0 ] && echo "every test program passes in shuffled order (seeds: ${seeds[*]})"
exit $failed
