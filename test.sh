#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Exit status = the tests' result.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
roombridge_install_packages
scripts/check-format.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DROOMBRIDGE_SANITIZE=ON -DROOMBRIDGE_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
