#!/usr/bin/env bash
# Installs what is missing, builds without sanitizers, and starts roombridge from
# a program folder of its own (build/run/). Settings files there are kept.
#
#   ./run.sh                  the program alone
#   ./run.sh --demo [ADDRESS] the demonstration (scripts/demo.sh) in build/demo/: twelve
#                             rooms that change state by themselves, the controller and
#                             cashier simulators; Ctrl-C stops everything. The cashier
#                             simulator listens on ADDRESS:9081 (default 127.0.0.1; give
#                             another loopback address, e.g. 127.0.0.2, when that is taken)
#   ./run.sh --simulators     also the controller simulator behind build/run/COM1 and
#                             the cashier simulator on 127.0.0.1:9081, serving the rooms
#                             of build/run/rooms.txt (edit it to change room states).
#                             In the settings window (press 房态 eleven times, password
#                             3629) choose port 1 and server 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
roombridge_install_packages

usage() { echo "usage: ./run.sh [--demo [ADDRESS] | --simulators]" >&2; exit 2; }
simulators=false
demo=false
demo_address=127.0.0.1
case "${1:-}" in
--simulators) [ $# -eq 1 ] || usage; simulators=true ;;
--demo) [ $# -le 2 ] || usage; demo=true; demo_address=${2:-$demo_address} ;;
"") ;;
*) usage ;;
esac

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target roombridge controller-sim cashier-sim demo-folder
if $demo; then
    exec scripts/demo.sh build/release build/demo "$demo_address"
fi
mkdir -p build/run
cp build/release/roombridge build/run/roombridge

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: running offscreen (QT_QPA_PLATFORM=offscreen)."
    export QT_QPA_PLATFORM=offscreen
fi

if $simulators; then
    [ -f build/run/rooms.txt ] || printf '101 1\n102 3\n103 0\n' > build/run/rooms.txt
    build/release/controller-sim --link "$PWD/build/run/COM1" > build/run/controller-sim.log &
    controller=$!
    build/release/cashier-sim --address 127.0.0.1 --rooms build/run/rooms.txt \
        > build/run/cashier-sim.log &
    cashier=$!
    build/run/roombridge &
    program=$!
    # Whatever ends this script ends the three programs with it.
    trap 'kill $program $controller $cashier 2>/dev/null || true' EXIT
    trap 'exit 143' INT TERM
    echo "Simulators running; their output is in build/run/controller-sim.log and cashier-sim.log."
    wait $program
else
    exec build/run/roombridge
fi
