#!/usr/bin/env bash
# Draws the main window, the settings window and the HTTP window offscreen with
# sample rooms and saves them as PNG files in docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
roombridge_install_packages

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target window-screenshots
mkdir -p docs
QT_QPA_PLATFORM=offscreen build/release/window-screenshots docs
