#!/usr/bin/env bash
# The demonstration: lays out a program folder of its own (twelve named rooms on
# COM1, the cashier server at 127.0.0.1, six states with scenes and names), then
# starts the controller simulator behind FOLDER/COM1, the cashier simulator with
# rooms that change state by themselves every 3 seconds, and the program. The
# terminal shows each scene command the controllers receive and each room change.
# Ctrl-C (or SIGTERM) stops all of them.
#
#   scripts/demo.sh BUILD_DIR FOLDER [CASHIER_ADDRESS]
#
# BUILD_DIR holds roombridge, controller-sim, cashier-sim and demo-folder.
# ./run.sh --demo runs it with build/release and build/demo.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: scripts/demo.sh BUILD_DIR FOLDER [CASHIER_ADDRESS]" >&2
    exit 2
fi
build=$1
folder=$2
cashier=${3:-127.0.0.1}
change_every_s=3

mkdir -p "$folder"
cp "$build/roombridge" "$folder/roombridge"
"$build/demo-folder" "$folder" --cashier "$cashier"
# The demo's settings are the ones beside its own copy of the program.
unset ROOMBRIDGE_HOME

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display: the program runs offscreen (QT_QPA_PLATFORM=offscreen);" \
        "the lines below show it working."
    export QT_QPA_PLATFORM=offscreen
fi

pids=()
stop_all() {
    trap - EXIT
    kill "${pids[@]}" 2>/dev/null || true
    wait "${pids[@]}" 2>/dev/null || true
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$build/controller-sim" --link "$folder/COM1" > "$folder/controller-sim.log" &
controller=$!
"$build/cashier-sim" --address "$cashier" --rooms "$folder/rooms.txt" --demo "$change_every_s" \
    > "$folder/cashier-sim.log" &
cashier_sim=$!
pids+=("$controller" "$cashier_sim")

# Show what matters as it comes: the decoded frames the controllers receive and
# the room changes of the cashier simulator. Both logs keep everything.
tail -n +1 -F --pid="$controller" "$folder/controller-sim.log" 2>/dev/null |
    sed -u -n 's/^\([0-9:.]*\) rx .* | \(.*\)$/\1 controllers received: \2/p' &
pids+=($!)
tail -n +1 -F --pid="$cashier_sim" "$folder/cashier-sim.log" 2>/dev/null |
    sed -u -n 's/^\[[0-9.]*\] demo: \(.*\)$/cashier server: \1/p' &
pids+=($!)

"$folder/roombridge" &
program=$!
pids+=("$program")
echo "Demo running in $folder: roombridge, controller-sim behind COM1," \
    "cashier-sim on $cashier:9081. Ctrl-C stops all three."

# Whichever of the three ends first ends the demo.
status=0
wait -n "$program" "$controller" "$cashier_sim" || status=$?
echo "The demo stopped: one of its programs ended (status $status); see the logs in $folder." >&2
if ! kill -0 "$cashier_sim" 2>/dev/null && ! grep -q '] listening on ' "$folder/cashier-sim.log"; then
    echo "The cashier simulator could not listen on $cashier:9081 (another program has it):" \
        "start the demo on another address, e.g. ./run.sh --demo 127.0.0.2" >&2
fi
exit 1
