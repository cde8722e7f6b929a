#!/usr/bin/env bash
# Installs what is missing, builds without sanitizers, and starts roombridge from
# a program folder of its own (build/run/). Settings files there are kept.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
roombridge_install_packages

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target roombridge
mkdir -p build/run
cp build/release/roombridge build/run/roombridge

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: running offscreen (QT_QPA_PLATFORM=offscreen)."
    export QT_QPA_PLATFORM=offscreen
fi
exec build/run/roombridge
